/*
 * Declares a dialog whose items are addressed by their row index, in the order they were added,
 * each holding a text and a checked flag.
 */
#ifndef DIALOGCHECKLIST_H
#define DIALOGCHECKLIST_H

#include "vossigglobal.h"

#include <QDialog>

namespace Ui {
class DialogCheckList;
}

// Modal list of checkable texts with an optional description.
class VOSSIG_EXPORT DialogCheckList : public QDialog
{
    Q_OBJECT
public:
    explicit DialogCheckList(const QString &title = QString(), QWidget *parent = nullptr);
    ~DialogCheckList() override;

    void setDescription(const QString &text);
    void addItem(const QString &text, bool checked);
    int count() const;
    void getItem(int index, QString &text, bool &checked) const;
    void setChecked(int index, bool checked);

private slots:
    // Named so that the form's setup connects them to the buttons by name.
    void on_buttonCheckAll_clicked();
    void on_buttonUncheckAll_clicked();
    void on_buttonInvert_clicked();

private:
    // The generated form, owned and deleted by this dialog.
    Ui::DialogCheckList *ui;
};

#endif // DIALOGCHECKLIST_H
