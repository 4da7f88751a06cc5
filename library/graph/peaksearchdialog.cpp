/*
 * A dialog that reads a threshold and a minimum width, checks them, and emits search. The owner
 * runs the search and passes the peaks to appendResults, which fills a three-column table. Moving
 * the current cell emits selectedChange with the row, and the point-display check box is forwarded
 * as toggledDisplayPoints.
 */
#include "peaksearchdialog.h"
#include "ui_peaksearchdialog.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {
// Text that is no decimal int counts as 0.
int intOf(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}
} // namespace

PeakSearchDialog::PeakSearchDialog(QWidget *parent) : QDialog(parent), ui(new Ui::PeakSearchDialog)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Starting values for threshold and width.
    ui->lineEditThreshold->setText(QStringLiteral("20"));
    ui->lineEditWidth->setText(QStringLiteral("15"));
    ui->resultTableWidget->setColumnCount(3);
    ui->resultTableWidget->setHorizontalHeaderLabels(
        { QStringLiteral("Position"), QStringLiteral("Amplitude"), QStringLiteral("FWHM") });

    connect(ui->pushButtonSearch, SIGNAL(clicked()), this, SLOT(onSearch()));
    connect(ui->resultTableWidget, SIGNAL(currentCellChanged(int, int, int, int)), this,
            SLOT(currentCellChanged(int, int, int, int)));
    // Signal to signal: a toggle reaches the owner without passing through a slot here.
    connect(ui->displayPointsCheckBox, SIGNAL(toggled(bool)), this, SIGNAL(toggledDisplayPoints(bool)));
}

PeakSearchDialog::~PeakSearchDialog()
{
    delete ui;
}

void PeakSearchDialog::appendResults(QList<PeakSearch::Gaussian> const &peaks)
{
    QTableWidget *table = ui->resultTableWidget;
    // Shrinking to 0 first drops every old item before the table takes the new row count.
    table->setRowCount(0);
    table->setRowCount(int(peaks.size()));
    int row = 0;
    for (const PeakSearch::Gaussian &g : peaks) {
        // Position, height and FWHM (2.35482 * sigma), each shown with one decimal.
        const double cells[3] = { g.center, g.N, 2.35482 * g.sigma };
        for (int column = 0; column < 3; ++column) {
            auto *item = new QTableWidgetItem(QString::number(cells[column], 'f', 1));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(row, column, item);
        }
        ++row;
    }
}

void PeakSearchDialog::onSearch()
{
    const int threshold = intOf(ui->lineEditThreshold->text());
    // The threshold must lie within 0..100. Text that is not a number reads as 0 and is accepted.
    if (threshold < 0 || threshold > 100) {
        QMessageBox::warning(this, QCoreApplication::applicationName(), tr("Invalid threshold."));
        return;
    }
    const int width = intOf(ui->lineEditWidth->text());
    // The width must exceed 2; text that is not a number reads as 0 and is refused.
    if (width <= 2) {
        QMessageBox::warning(this, QCoreApplication::applicationName(), tr("Invalid width."));
        return;
    }
    // The dialog always asks for peaks, never valleys.
    emit search(threshold, width, true);
}

void PeakSearchDialog::currentCellChanged(int currentRow, int, int, int)
{
    emit selectedChange(currentRow);
}

void PeakSearchDialog::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    // Retranslates the form's texts when the language changes.
    if (e->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
