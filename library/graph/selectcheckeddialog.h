#ifndef SELECTCHECKEDDIALOG_H
#define SELECTCHECKEDDIALOG_H

#include "vossigglobal.h"

#include <QDialog>

class QTableWidget;

namespace Ui {
class SelectCheckedDialog;
}

// A table of checkable cells that the owner fills and reads back on Apply.
class VOSSIG_EXPORT SelectCheckedDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SelectCheckedDialog(QWidget *parent = nullptr);
    ~SelectCheckedDialog() override;

    QTableWidget *getTable();

signals:
    void onApply();

protected:
    void changeEvent(QEvent *e) override;

private slots:
    void onSelectAll();
    void onUnselectAll();
    void onReverse();

private:
    Ui::SelectCheckedDialog *ui;
};

#endif // SELECTCHECKEDDIALOG_H
