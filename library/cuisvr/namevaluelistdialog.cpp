/*
 * Shows named values in a table and saves the table as CSV, with helpers that keep a name list
 * unique. The single-value constructor sets two columns and splits most of the table width 60/40.
 * The multi-value constructor takes its columns from headers and widens the dialog to fit them.
 * Both rebuild rows through updateList and end in setUp, which shows the dialog at once. Save
 * writes the header row, then every row, in UTF-8.
 */
#include "namevaluelistdialog.h"
#include "ui_namevaluelistdialog.h"

#include "cuisvrgui.h"
#include "utils.h"

#include <QFileDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QStringConverter>
#include <QTextStream>

#include <cmath>

// A linear scan, so the first entry with an equal name is the one updated.
void nvUpdate(QList<NameValue> &list, const NameValue &nv)
{
    for (NameValue &item : list) {
        if (item.name == nv.name) {
            item.value = nv.value;
            return;
        }
    }
    list.append(nv);
}

void nvUpdate(QList<NameValues> &list, const NameValues &nv)
{
    for (NameValues &item : list) {
        if (item.name == nv.name) {
            if (!nv.values.isEmpty())
                item.values.append(nv.values.first());
            return;
        }
    }
    list.append(nv);
}

void nvClear(QList<NameValues> &list)
{
    for (NameValues &item : list)
        item.values.clear();
}

namespace {
QTableWidgetItem *cell(const QString &text, Qt::Alignment horizontal)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(horizontal | Qt::AlignVCenter);
    return item;
}

int roundedWidth(double w)
{
    return static_cast<int>(std::lround(w));
}
} // namespace

NameValueListDialog::NameValueListDialog(const QList<NameValue> &list, QWidget *parent,
                                         const QString &nameHeader)
    : QDialog(parent), ui(new Ui::NameValueListDialog)
{
    ui->setupUi(this);
    ui->tableWidget->setColumnCount(2);
    ui->tableWidget->setHorizontalHeaderLabels({ nameHeader, QStringLiteral("Value") });
    updateList(list);
    setUp();

    // A 400-pixel table gives a total of 372, so the columns get 223 (from 223.2) and 149 (from
    // 148.8).
    const int total = roundedWidth(ui->tableWidget->width() * 0.93);
    ui->tableWidget->setColumnWidth(0, roundedWidth(0.6 * total));
    ui->tableWidget->setColumnWidth(1, roundedWidth(0.4 * total));
}

NameValueListDialog::NameValueListDialog(const QList<NameValues> &list, const QList<QString> &headers,
                                         QWidget *parent)
    : QDialog(parent), ui(new Ui::NameValueListDialog)
{
    ui->setupUi(this);
    updateList(list, &headers);
    setUp();

    int columns = 0;
    for (int c = 0; c < ui->tableWidget->columnCount(); ++c)
        columns += ui->tableWidget->columnWidth(c);
    // Adds twice the margin between dialog and table to the columns' sum. Columns of 300 in a
    // 320-wide dialog holding a 300-wide table give 340; the height is kept.
    resize(columns + 2 * (width() - ui->tableWidget->width()), height());
}

NameValueListDialog::~NameValueListDialog()
{
    delete ui;
}

void NameValueListDialog::setUp()
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(ui->buttonBox, &QDialogButtonBox::clicked, this, &NameValueListDialog::onButtonClicked);
    // Constructing the dialog is enough to display it, without a modal exec.
    show();
}

void NameValueListDialog::updateList(const QList<NameValue> &list)
{
    QTableWidget *table = ui->tableWidget;
    // Rows beyond the new list are removed, and the remaining cells are replaced, so repeated
    // updates can shrink the table.
    table->setRowCount(int(list.size()));
    for (int r = 0; r < list.size(); ++r) {
        table->setItem(r, 0, cell(list[r].name, Qt::AlignLeft));
        table->setItem(r, 1, cell(list[r].value, Qt::AlignRight));
    }
}

void NameValueListDialog::updateList(const QList<NameValues> &list, const QList<QString> *headers)
{
    QTableWidget *table = ui->tableWidget;
    // A null headers pointer keeps the current columns, so later updates fit into the layout the
    // constructor made.
    if (headers) {
        table->setColumnCount(int(headers->size()));
        table->setHorizontalHeaderLabels(*headers);
    }
    table->setRowCount(int(list.size()));
    for (int r = 0; r < list.size(); ++r) {
        table->setItem(r, 0, cell(list[r].name, Qt::AlignLeft));
        const QList<QString> &values = list[r].values;
        // Values with no column left are not shown; with three columns, the name and the first two
        // values appear.
        for (int j = 0; j < values.size() && j + 1 < table->columnCount(); ++j)
            table->setItem(r, j + 1, cell(values[j], Qt::AlignRight));
    }
}

QTableWidget *NameValueListDialog::table()
{
    return ui->tableWidget;
}

void NameValueListDialog::onButtonClicked(QAbstractButton *button)
{
    // Only Save is acted on here.
    if (button == ui->buttonBox->button(QDialogButtonBox::Save))
        onSave();
}

void NameValueListDialog::onSave()
{
    const QString path
        = QFileDialog::getSaveFileName(this, tr("Save"), getSaveDir(), tr("CSV Files (*.csv *.txt)"));
    if (path.isEmpty())
        return;
    // Written through a temporary file: a failed save keeps the earlier file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        cuisvr::plainBox(QMessageBox::Warning, this, tr("Save %1 failed.").arg(path));
        return;
    }
    // The folder is remembered once the file opens, even if the write later fails.
    setSaveFilePath(path);

    const QTableWidget *table = ui->tableWidget;
    auto textOf = [](const QTableWidgetItem *item) {
        // Missing cells and headers give empty fields, and every field is written as it stands
        // between commas.
        return item ? item->data(Qt::DisplayRole).toString() : QString();
    };
    QString text;
    QStringList fields;
    for (int c = 0; c < table->columnCount(); ++c)
        fields << textOf(table->horizontalHeaderItem(c));
    text += fields.join(QLatin1Char(',')) + QLatin1Char('\n');
    for (int r = 0; r < table->rowCount(); ++r) {
        fields.clear();
        for (int c = 0; c < table->columnCount(); ++c)
            fields << textOf(table->item(r, c));
        text += fields.join(QLatin1Char(',')) + QLatin1Char('\n');
    }

    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    out.setGenerateByteOrderMark(false);
    out << text;
    out.flush();
    // The temporary file replaces the target only when commit succeeds. A stream error gives the
    // same warning as a failed open.
    if (out.status() != QTextStream::Ok || !file.commit())
        cuisvr::plainBox(QMessageBox::Warning, this, tr("Save %1 failed.").arg(path));
}

void NameValueListDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        setWindowTitle(QCoreApplication::translate("NameValueListDialog", "Dialog"));
}
