#ifndef NAMEVALUELISTDIALOG_H
#define NAMEVALUELISTDIALOG_H

#include "vossigglobal.h"

#include <QDialog>
#include <QList>
#include <QString>

class QAbstractButton;
class QTableWidget;

namespace Ui {
class NameValueListDialog;
}

struct NameValue
{
    QString name;
    QString value;
};

struct NameValues
{
    QString name;
    QList<QString> values; // one per column after the name
};

// Lists keep each name once (compared exactly). A known name takes the new
// value in place; an unknown one is appended.
VOSSIG_EXPORT void nvUpdate(QList<NameValue> &list, const NameValue &nv);
// A known name gets the first of the new values appended to its row.
VOSSIG_EXPORT void nvUpdate(QList<NameValues> &list, const NameValues &nv);
// Empties every row's values and keeps the names.
VOSSIG_EXPORT void nvClear(QList<NameValues> &list);

// A read-only table of named values, one value or a row of values per name,
// that can be saved as CSV. It shows itself when constructed and Close only
// hides it.
class VOSSIG_EXPORT NameValueListDialog : public QDialog
{
    Q_OBJECT
public:
    NameValueListDialog(const QList<NameValue> &list, QWidget *parent, const QString &nameHeader);
    NameValueListDialog(const QList<NameValues> &list, const QList<QString> &headers, QWidget *parent);
    ~NameValueListDialog() override;

    void updateList(const QList<NameValue> &list);
    void updateList(const QList<NameValues> &list, const QList<QString> *headers);
    QTableWidget *table();

protected slots:
    void onButtonClicked(QAbstractButton *button);
    void onSave();

protected:
    void changeEvent(QEvent *event) override;

private:
    void setUp();

    Ui::NameValueListDialog *ui;
};

#endif // NAMEVALUELISTDIALOG_H
