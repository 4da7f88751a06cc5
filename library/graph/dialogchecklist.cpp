/*
 * Wraps a generated form whose list widget holds the items; every accessor reaches an item by row
 * index and does nothing for a row that does not exist. The three button slots are connected to
 * the form's buttons by name when setupUi runs (Qt's on_<object>_<signal> convention). Each of
 * them walks every row and changes it through setChecked, so all three share its handling of
 * missing rows.
 */
#include "dialogchecklist.h"
#include "ui_dialogchecklist.h"

DialogCheckList::DialogCheckList(const QString &title, QWidget *parent)
    : QDialog(parent), ui(new Ui::DialogCheckList)
{
    ui->setupUi(this);
    // Empty text hides the description label, so the label stays hidden until a caller sets a
    // description.
    setDescription(QString());
    if (!title.isEmpty())
        setWindowTitle(title);
}

DialogCheckList::~DialogCheckList()
{
    // ui was created with new in the constructor and belongs only to this dialog.
    delete ui;
}

void DialogCheckList::setDescription(const QString &text)
{
    ui->labelDescription->setText(text);
    ui->labelDescription->setVisible(!text.isEmpty());
}

void DialogCheckList::addItem(const QString &text, bool checked)
{
    // Passing the list widget as parent appends the item at the end and makes the list its owner.
    auto *item = new QListWidgetItem(text, ui->listWidget);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

int DialogCheckList::count() const
{
    return ui->listWidget->count();
}

// Out-of-range indexes leave the outputs as they are.
void DialogCheckList::getItem(int index, QString &text, bool &checked) const
{
    const QListWidgetItem *item = ui->listWidget->item(index);
    if (!item)
        return;
    text = item->text();
    // A partially checked item reads as unchecked.
    checked = item->checkState() == Qt::Checked;
}

void DialogCheckList::setChecked(int index, bool checked)
{
    if (QListWidgetItem *item = ui->listWidget->item(index))
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void DialogCheckList::on_buttonCheckAll_clicked()
{
    for (int i = 0; i < count(); ++i)
        setChecked(i, true);
}

void DialogCheckList::on_buttonUncheckAll_clicked()
{
    for (int i = 0; i < count(); ++i)
        setChecked(i, false);
}

void DialogCheckList::on_buttonInvert_clicked()
{
    for (int i = 0; i < count(); ++i) {
        QString text;
        bool checked = false;
        getItem(i, text, checked);
        // Reading through getItem means a partially checked item turns fully checked.
        setChecked(i, !checked);
    }
}
