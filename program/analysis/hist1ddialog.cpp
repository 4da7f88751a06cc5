// Data, scaling, labels, automatic updating and out-of-range counts of
// Hist1DDialog; the Series tab is in hist1ddialog_series.cpp.
#include "hist1ddialog.h"

#include "ui_hist1ddialog.h"

#include <cmath>
#include <limits>

namespace {

// Eight channels: seriesValues and the two out-of-range lists are sized to it, and the index
// checks below use it.
constexpr int seriesCount = 8;

} // namespace

Hist1DDialog::Hist1DDialog(QWidget *parent)
    : AbstractGraphDialog(parent), ui(new Ui::Hist1DDialog), underflowCounts(seriesCount, 0.0),
      overflowCounts(seriesCount, 0.0)
{
    ui->setupUi(this);
    connectGeneralWidgets();

    setTitleLineEdit(ui->lineEdit_graphTitle);
    setXAxisWidgets(ui->lineEdit_xLabel, ui->label_unitX, ui->comboBox_xUnitCoe);
    setYAxisWidgets(ui->lineEdit_yLabel, ui->label_unitY, ui->comboBox_yUnitCoe);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // The palette must be filled before initSeriesWidgets, which looks up each default colour in
    // it to choose a colour box index.
    fillPalette();
    // One empty list per channel, so setSeriesData accepts indices 0 to 7 from the start.
    seriesValues = QList<QList<double>>(seriesCount);

    initSeriesWidgets();
    // Each update slot pushes the tab's current state to the graph and writes it back to the
    // shared defaults, which at this point still hold the same values.
    updateSeriesVisible();
    updateSeriesOption();
    updateSeriesLabel();
    updateSeriesColor();
    updateSeriesStyle();

    updateGraphTitle();
    updateAutoUpdating();
}

Hist1DDialog::~Hist1DDialog()
{
    delete ui;
}

void Hist1DDialog::connectGeneralWidgets()
{
    connect(ui->lineEdit_graphTitle, &QLineEdit::textChanged, this, &Hist1DDialog::updateGraphTitle);
    connect(ui->checkBox_autoUpdating, &QCheckBox::toggled, this, &Hist1DDialog::updateAutoUpdating);
    // A new interval also goes through updateAutoUpdating, which starts a checked timer again with
    // it.
    connect(ui->spinBox_updatingInterval, &QSpinBox::valueChanged, this, &Hist1DDialog::updateAutoUpdating);
    connect(ui->comboBox_xUnitCoe, &QComboBox::currentIndexChanged, this, &Hist1DDialog::updateUnitCoe);
    connect(ui->comboBox_yUnitCoe, &QComboBox::currentIndexChanged, this, &Hist1DDialog::updateUnitCoe);
    connect(ui->lineEdit_xLabel, &QLineEdit::textChanged, this, &Hist1DDialog::updateAxisLabel);
    connect(ui->lineEdit_yLabel, &QLineEdit::textChanged, this, &Hist1DDialog::updateAxisLabel);
    connect(ui->comboBox_outOfRange, &QComboBox::currentIndexChanged, this,
            &Hist1DDialog::updateOutOfRangeTextBox);
    // When the graph's background colour dialog closes, this window is brought back to the front.
    connect(ui->widget_graph, &Hist1DWidget::colorDialogClosed, this, &AbstractGraphDialog::raiseAndActivate);
}

// ---------------------------------------------------------------- data

void Hist1DDialog::setBinning(double min, double max, double width)
{
    // Kept in analyser units; the graph sees them only at the next updateSeriesData.
    binMin = min;
    binMax = max;
    binWidth = width;
}

void Hist1DDialog::setSeriesData(int series_index, QList<double> y_value)
{
    // An index outside 0 to 7 is dropped silently, and the graph is not touched here, so new
    // values appear only at the next updateSeriesData.
    if (series_index < 0 || series_index >= seriesValues.size())
        return;
    seriesValues[series_index] = y_value;
}

double Hist1DDialog::unitCoefficient(int prefixIndex)
{
    // Index 2 gives 1e3, so 2500 analyser units are shown as 2.5; index 3 leaves values as they
    // are.
    static const double coefficients[] = { 1e9, 1e6, 1e3, 1.0, 1e-3, 1e-6, 1e-9, 1e-12 };
    if (prefixIndex < 0 || prefixIndex >= static_cast<int>(std::size(coefficients)))
        return 0.0;
    return coefficients[prefixIndex];
}

void Hist1DDialog::updateSeriesData()
{
    const double xc = unitCoefficient(ui->comboBox_xUnitCoe->currentIndex());
    ui->widget_graph->setInitXRange(binMin / xc, binMax / xc);
    ui->widget_graph->setBinWidth(binWidth / xc);

    const double yc = unitCoefficient(ui->comboBox_yUnitCoe->currentIndex());
    // If every series is empty, the loop leaves these at the largest and the most negative double,
    // and that pair becomes the Y range.
    double lowest = std::numeric_limits<double>::max();
    double highest = -std::numeric_limits<double>::max();
    // Scaling works on a copy, so seriesValues stays in analyser units for the next prefix change.
    QList<QList<double>> scaled = seriesValues;
    QList<double> highestSoFar;
    for (QList<double> &values : scaled) {
        for (double &v : values) {
            v /= yc;
            if (v < lowest)
                lowest = v;
            if (v > highest)
                highest = v;
        }
        // highest is not reset per series, so each entry is the maximum over this and all earlier
        // series: values {2, 5} then {3} give 5 and 5.
        highestSoFar.append(highest);
    }
    // Once shown, the view is fixed to the reset range, and the graph's
    // auto-scaling fits Y to it as it takes each series: the range of these
    // contents goes in first, or the view lags one update behind.
    ui->widget_graph->setInitYRange(lowest, highest);
    for (int i = 0; i < scaled.size(); ++i)
        ui->widget_graph->setData(i, scaled[i], highestSoFar[i]);
    ui->widget_graph->update();
}

void Hist1DDialog::resetRanges()
{
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    // The reset ranges are the ones updateSeriesData sets, so this must follow it to show the
    // current bins and values.
    ui->widget_graph->getInitMinMaxX(minX, maxX);
    ui->widget_graph->getInitMinMaxY(minY, maxY);
    // Setting the manual range to the reset range puts the view back on the full data extent.
    ui->widget_graph->initManualX(minX, maxX);
    ui->widget_graph->initManualY(minY, maxY);
    ui->widget_graph->update();
}

// ---------------------------------------------------------------- labels

void Hist1DDialog::updateAxisLabel()
{
    // The prefix symbol is the item's first character: "p (e-12)" gives p,
    // "  (e+0)" gives nothing.
    auto label = [](const QLineEdit *name, const QLabel *unit, const QComboBox *prefix) {
        const QString symbol = prefix->currentText().left(1).trimmed();
        QString text = name->text();
        // Brackets are added only for a unit or a prefix: name Time, unit s and prefix m (e-3)
        // give Time[ms]; no unit and a blank prefix give just Time.
        if (!unit->text().isEmpty() || !symbol.isEmpty())
            text += QStringLiteral("[%1%2]").arg(symbol, unit->text());
        return text;
    };
    ui->widget_graph->setNameX(label(ui->lineEdit_xLabel, ui->label_unitX, ui->comboBox_xUnitCoe));
    ui->widget_graph->setNameY(label(ui->lineEdit_yLabel, ui->label_unitY, ui->comboBox_yUnitCoe));
    ui->widget_graph->update();
}

void Hist1DDialog::updateGraphTitle()
{
    ui->widget_graph->setTitle(ui->lineEdit_graphTitle->text());
    ui->widget_graph->update();
}

void Hist1DDialog::updateUnitCoe()
{
    // Order matters: the data pass sets the reset ranges in the new units, and resetRanges then
    // reads them.
    updateAxisLabel();
    updateSeriesData();
    resetRanges();
}

// ---------------------------------------------------------------- updating

void Hist1DDialog::setAutoUpdateInterval(int ms)
{
    ui->spinBox_updatingInterval->setValue(ms);
}

void Hist1DDialog::enableAutoUpdating(bool on)
{
    // Unchecking fires toggled, so updateAutoUpdating stops the timer; while disabled, the user
    // cannot turn it back on.
    ui->checkBox_autoUpdating->setChecked(on);
    ui->checkBox_autoUpdating->setEnabled(on);
    ui->spinBox_updatingInterval->setEnabled(on);
}

void Hist1DDialog::enableAutoScaling(bool on)
{
    ui->widget_graph->enableAutoScaling(on);
}

void Hist1DDialog::updateAutoUpdating()
{
    // The interval is set before start so that the timer runs at the spin box's current value.
    updateTimer.setInterval(ui->spinBox_updatingInterval->value());
    if (ui->checkBox_autoUpdating->isChecked())
        updateTimer.start();
    else
        updateTimer.stop();
}

void Hist1DDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ui->spinBox_updatingInterval->setSuffix(QStringLiteral(" ms"));
    ui->spinBox_lineOpacity->setSuffix(QStringLiteral(" %"));
}

// ---------------------------------------------------------------- out of range

void Hist1DDialog::setOutOfRangeVisible(bool visible)
{
    ui->widget_outOfRange->setHidden(!visible);
}

void Hist1DDialog::setOutOfRange(int ch, double under, double over)
{
    if (ch < 0 || ch >= seriesCount)
        return;
    underflowCounts[ch] = under;
    overflowCounts[ch] = over;
    // Counts for other channels are only stored; they are shown when the combo box selects that
    // channel.
    if (ch == ui->comboBox_outOfRange->currentIndex())
        updateOutOfRangeTextBox();
}

void Hist1DDialog::updateOutOfRangeTextBox()
{
    const int i = ui->comboBox_outOfRange->currentIndex();
    // currentIndex is -1 when the combo box has no items.
    if (i < 0 || i >= seriesCount)
        return;
    // A count that was never recorded shows the box's minimum, whose special
    // text reads "old format".
    auto show = [](QDoubleSpinBox *box, double count) {
        box->setValue(std::isnan(count) ? box->minimum() : count);
    };
    show(ui->doubleSpinBox_min, underflowCounts[i]);
    show(ui->doubleSpinBox_max, overflowCounts[i]);
}
