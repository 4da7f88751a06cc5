/*
 * Collects the parameters for a peak search over eight series and shows the peaks that are found.
 * For each series it stores a threshold range and a largest width, and it applies the range of the
 * series chosen in the combo box to the threshold and width spin boxes. This happens when that
 * series is selected or when new limits arrive for it. The search button emits the chosen series,
 * threshold and width. setPeaks fills the table with centre, N and FWHM, and selecting a row
 * reports that row's index.
 */
#include "multiseriespeaksearchdialog.h"

#include "ui_multiseriespeaksearchdialog.h"

#include <QHeaderView>
#include <QTableWidgetItem>

#include <algorithm>

namespace {

constexpr int seriesCount = 8;
// This is 2·sqrt(2·ln 2). A sigma of 2.0 is shown as a FWHM of 4.7.
constexpr double fwhmPerSigma = 2.35482;
// The narrowest peak a search may ask for; a shorter series offers its own
// length instead.
constexpr int minimumPeakWidth = 3;

QTableWidgetItem *numberItem(double value)
{
    // Shows one decimal place, so 12.34 is shown as "12.3".
    auto *item = new QTableWidgetItem(QString::number(value, 'f', 1));
    item->setData(Qt::TextAlignmentRole, QVariant(Qt::AlignRight | Qt::AlignVCenter));
    return item;
}

} // namespace

// All three lists start at zero for every series, so the spin boxes allow only 0 until
// setSeriesRange supplies limits.
MultiSeriesPeakSearchDialog::MultiSeriesPeakSearchDialog(QString unit, QWidget *parent)
    : QDialog(parent), ui(new Ui::MultiSeriesPeakSearchDialog), m_minValues(seriesCount, 0.0),
      m_maxValues(seriesCount, 0.0), m_maxWidths(seriesCount, 0)
{
    ui->setupUi(this);
    connect(ui->pushButton_close, SIGNAL(clicked()), this, SLOT(accept()));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui->tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->label_unit->setText(QStringLiteral("(%1)").arg(unit));
}

MultiSeriesPeakSearchDialog::~MultiSeriesPeakSearchDialog()
{
    delete ui;
}

void MultiSeriesPeakSearchDialog::setSeriesRange(int series, double min, double max, int maxWidth)
{
    // Limits for a series that is not selected are stored and applied when the combo box switches
    // to it.
    if (series < 0 || series >= seriesCount)
        return;
    m_minValues[series] = min;
    m_maxValues[series] = max;
    m_maxWidths[series] = maxWidth;
    if (series == ui->comboBox_series->currentIndex())
        updateRanges();
}

void MultiSeriesPeakSearchDialog::updateRanges()
{
    const int i = ui->comboBox_series->currentIndex();
    if (i < 0 || i >= seriesCount)
        return;
    ui->doubleSpinBox_threshold->setRange(m_minValues[i], m_maxValues[i]);
    // Both ends at once: a maximum alone below the minimum would drag the
    // minimum down with it, and it would stay down for longer series.
    ui->spinBox_width->setRange(std::min(minimumPeakWidth, m_maxWidths[i]), m_maxWidths[i]);
}

void MultiSeriesPeakSearchDialog::setPeaks(QList<PeakSearch::Gaussian> peaks)
{
    // Setting the row count to zero first removes every old row and its items before the table is
    // resized.
    ui->tableWidget->setRowCount(0);
    ui->tableWidget->setRowCount(static_cast<int>(peaks.size()));
    for (int r = 0; r < peaks.size(); ++r) {
        const PeakSearch::Gaussian &g = peaks[r];
        ui->tableWidget->setItem(r, 0, numberItem(g.center));
        ui->tableWidget->setItem(r, 1, numberItem(g.N));
        ui->tableWidget->setItem(r, 2, numberItem(fwhmPerSigma * g.sigma));
    }
}

void MultiSeriesPeakSearchDialog::on_pushButton_search_clicked()
{
    emit searchInfoSended(ui->comboBox_series->currentIndex(), ui->doubleSpinBox_threshold->value(),
                          ui->spinBox_width->value());
}

void MultiSeriesPeakSearchDialog::on_tableWidget_itemSelectionChanged()
{
    const QList<QTableWidgetItem *> selected = ui->tableWidget->selectedItems();
    // Emits nothing when the selection becomes empty, for example after setPeaks clears the table.
    if (selected.isEmpty())
        return;
    emit selectedPeakChanged(selected.first()->row());
}

void MultiSeriesPeakSearchDialog::on_checkBox_display_toggled(bool checked)
{
    emit displayPointsToggled(checked);
}

// setupUi connects this slot by its name, so the ranges follow every change of the series
// selection.
void MultiSeriesPeakSearchDialog::on_comboBox_series_currentIndexChanged(int)
{
    updateRanges();
}
