/*
 * A table dialog whose buttons check, uncheck or flip the check state of the selected cells only.
 * The caller fills the table through getTable. The apply button is connected to onApply as a
 * signal, so a click is passed on to whoever listens.
 */
#include "selectcheckeddialog.h"
#include "ui_selectcheckeddialog.h"

#include <functional>

namespace {
// Visits the selected cells that hold an item, row by row.
void forSelectedItems(QTableWidget *table, const std::function<void(QTableWidgetItem *)> &visit)
{
    // Every cell is visited, top to bottom, and empty cells are skipped, so it costs rows times
    // columns on each press.
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            QTableWidgetItem *item = table->item(row, column);
            if (item && item->isSelected())
                visit(item);
        }
    }
}
} // namespace

SelectCheckedDialog::SelectCheckedDialog(QWidget *parent) : QDialog(parent), ui(new Ui::SelectCheckedDialog)
{
    ui->setupUi(this);
    connect(ui->selectAllPushButton, SIGNAL(clicked()), this, SLOT(onSelectAll()));
    connect(ui->unselectAllPushButton, SIGNAL(clicked()), this, SLOT(onUnselectAll()));
    connect(ui->reversePushButton, SIGNAL(clicked()), this, SLOT(onReverse()));
    connect(ui->applyPushButton, SIGNAL(clicked()), this, SIGNAL(onApply()));
}

SelectCheckedDialog::~SelectCheckedDialog()
{
    delete ui;
}

QTableWidget *SelectCheckedDialog::getTable()
{
    return ui->tableWidget;
}

void SelectCheckedDialog::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    if (e->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

void SelectCheckedDialog::onSelectAll()
{
    // Only selected cells are checked; unselected cells keep their state.
    forSelectedItems(ui->tableWidget, [](QTableWidgetItem *item) { item->setCheckState(Qt::Checked); });
}

void SelectCheckedDialog::onUnselectAll()
{
    forSelectedItems(ui->tableWidget, [](QTableWidgetItem *item) { item->setCheckState(Qt::Unchecked); });
}

void SelectCheckedDialog::onReverse()
{
    forSelectedItems(ui->tableWidget, [](QTableWidgetItem *item) {
        // Any state other than Unchecked, partial included, becomes Unchecked.
        item->setCheckState(item->checkState() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
    });
}
