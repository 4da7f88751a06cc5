/*
 * Shows one channel's 2-D histogram as an intensity map and keeps the map in step with the
 * dialog's controls. setHistogram stores a copy of the bin limits and counts. updateWidgetData
 * divides the limits and widths by the chosen X and Y unit coefficients and passes the stored rows
 * to the map. The title, label and prefix widgets call back into the dialog, which redraws after
 * each change. A timer, controlled by the auto-update check box and interval spin box, emits
 * updatingRequired with the channel number so the owner can push fresh data.
 */
#include "hist2ddialog.h"
#include "ui_hist2ddialog.h"

#include "histogram2d.h"

#include <QEvent>

#include <limits>

Hist2DDialog::Hist2DDialog(int ch, QWidget *parent)
    : AbstractGraphDialog(parent), ui(new Ui::Hist2DDialog), ch(ch)
{
    ui->setupUi(this);
    connect(ui->lineEdit_graphTitle, &QLineEdit::textChanged, this, &Hist2DDialog::updateGraphTitle);
    connect(ui->checkBox_autoUpdating, &QCheckBox::toggled, this, &Hist2DDialog::updateAutoUpdating);
    connect(ui->spinBox_updatingInterval, &QSpinBox::valueChanged, this, &Hist2DDialog::updateAutoUpdating);
    connect(ui->comboBox_xUnitCoe, &QComboBox::currentIndexChanged, this, &Hist2DDialog::updateUnitCoe);
    connect(ui->comboBox_yUnitCoe, &QComboBox::currentIndexChanged, this, &Hist2DDialog::updateUnitCoe);
    connect(ui->lineEdit_xLabel, &QLineEdit::textChanged, this, &Hist2DDialog::updateAxisLabel);
    connect(ui->lineEdit_yLabel, &QLineEdit::textChanged, this, &Hist2DDialog::updateAxisLabel);
    connect(ui->pushButton_close, &QPushButton::clicked, this, &QWidget::close);

    setTitleLineEdit(ui->lineEdit_graphTitle);
    setXAxisWidgets(ui->lineEdit_xLabel, ui->label_unitX, ui->comboBox_xUnitCoe);
    setYAxisWidgets(ui->lineEdit_yLabel, ui->label_unitY, ui->comboBox_yUnitCoe);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // Applies the title, timer interval and checked state that setupUi loaded, because the signals
    // connected above fire only on later changes.
    updateGraphTitle();
    updateAutoUpdating();
    connect(&updateTimer, &QTimer::timeout, this, &Hist2DDialog::requireUpdating);
}

Hist2DDialog::~Hist2DDialog()
{
    delete ui;
}

void Hist2DDialog::setHistogram(const Histogram2D &h)
{
    // Every value is cleared and copied, so a histogram with fewer bins fully replaces the
    // previous one.
    xMin = h.xMin();
    xMax = h.xMax();
    xWidth = h.xWidth();
    yMin = h.yMin();
    yMax = h.yMax();
    yWidth = h.yWidth();
    rows.clear();
    const int nx = h.xCount();
    const int ny = h.yCount();
    rows.reserve(ny);
    for (int j = 0; j < ny; ++j) {
        // Row j holds the counts of Y bin j along X: rows[j][i] = value(i, j).
        QList<double> row(nx);
        for (int i = 0; i < nx; ++i)
            row[i] = h.value(i, j);
        rows.append(row);
    }
}

void Hist2DDialog::updateWidgetData()
{
    Hist2DWidget *graph = ui->widget_graph;
    const double xc = unitCoefficient(ui->comboBox_xUnitCoe->currentIndex());
    // Dividing converts to the prefixed unit: xMax = 2e-9 with coefficient 1e-9 becomes 2.
    graph->setInitXRange(xMin / xc, xMax / xc);
    graph->setStepX(xWidth / xc);
    const double yc = unitCoefficient(ui->comboBox_yUnitCoe->currentIndex());
    graph->setInitYRange(yMin / yc, yMax / yc);
    graph->setStepY(yWidth / yc);

    const int n = int(rows.size());
    // The map only ever grows its lines: after a new binning with fewer Y
    // bins the old lines would stay on screen.
    if (n == 0 || n != graph->rowCount())
        graph->clearData();
    if (n == 0) {
        graph->refreshPixmap();
        return;
    }
    for (int r = 0; r < n; ++r) {
        // Starting from lowest() lets a row of negative values still report its own maximum. A row
        // with no values keeps lowest().
        double m = std::numeric_limits<double>::lowest();
        for (double v : std::as_const(rows[r])) {
            if (v > m)
                m = v;
        }
        // The last argument is true only for the final row.
        graph->setData(r, rows[r], m, r == n - 1);
    }
    graph->refreshPixmap();
}

void Hist2DDialog::setAutoUpdateInterval(int ms)
{
    ui->spinBox_updatingInterval->setValue(ms);
}

void Hist2DDialog::enableAutoUpdating(bool on)
{
    // Setting the check box emits toggled, which starts or stops the timer through
    // updateAutoUpdating. Turning it off also disables the controls, so the user cannot turn it
    // back on.
    ui->checkBox_autoUpdating->setChecked(on);
    ui->checkBox_autoUpdating->setEnabled(on);
    ui->spinBox_updatingInterval->setEnabled(on);
}

void Hist2DDialog::resetRanges()
{
    Hist2DWidget *graph = ui->widget_graph;
    double x0, x1, y0, y1;
    graph->getInitMinMaxX(x0, x1);
    graph->getInitMinMaxY(y0, y1);
    // Reads back the initial ranges that updateWidgetData stored, so it must run after that call.
    graph->initManualX(x0, x1);
    graph->initManualY(y0, y1);
}

double Hist2DDialog::unitCoefficient(int prefixIndex) const
{
    // The index into this table is the prefix combo box's row. An index outside the table gives
    // 0.0.
    static const double coefficients[] = { 1e9, 1e6, 1e3, 1.0, 1e-3, 1e-6, 1e-9, 1e-12 };
    if (prefixIndex < 0 || prefixIndex >= int(std::size(coefficients)))
        return 0.0;
    return coefficients[prefixIndex];
}

namespace {

// "[pC]", "[m]" or nothing: the prefix box's symbol and the unit.
QString axisLabelWithUnit(const QLineEdit *name, const QLabel *unit, const QComboBox *prefix)
{
    // Uses the first character of the prefix entry, trimmed, so an entry that starts with a space
    // adds no symbol. For example, name "Q", symbol "p" and unit "C" give "Q[pC]".
    const QString symbol = prefix->currentText().left(1).trimmed();
    QString text = name->text();
    if (!unit->text().isEmpty() || !symbol.isEmpty())
        text += QStringLiteral("[%1%2]").arg(symbol, unit->text());
    return text;
}

} // namespace

void Hist2DDialog::updateAxisLabel()
{
    Hist2DWidget *graph = ui->widget_graph;
    graph->setNameX(axisLabelWithUnit(ui->lineEdit_xLabel, ui->label_unitX, ui->comboBox_xUnitCoe));
    graph->setNameY(axisLabelWithUnit(ui->lineEdit_yLabel, ui->label_unitY, ui->comboBox_yUnitCoe));
    graph->refreshPixmap();
}

void Hist2DDialog::updateGraphTitle()
{
    ui->widget_graph->setTitle(ui->lineEdit_graphTitle->text());
    ui->widget_graph->refreshPixmap();
}

void Hist2DDialog::updateAutoUpdating()
{
    // The interval is set on every call, so an interval change takes effect even while the timer
    // runs.
    updateTimer.setInterval(ui->spinBox_updatingInterval->value());
    if (ui->checkBox_autoUpdating->isChecked())
        updateTimer.start();
    else
        updateTimer.stop();
}

void Hist2DDialog::updateUnitCoe()
{
    // The order matters: relabel, then rescale the data, which resets the initial ranges, then
    // reset the zoom to those new ranges.
    updateAxisLabel();
    updateWidgetData();
    resetRanges();
}

void Hist2DDialog::requireUpdating()
{
    emit updatingRequired(this, ch);
}

void Hist2DDialog::moveEvent(QMoveEvent *event)
{
    AbstractGraphDialog::moveEvent(event);
    ui->widget_graph->onParentMoved();
}

void Hist2DDialog::changeEvent(QEvent *event)
{
    AbstractGraphDialog::changeEvent(event);
    // Reacts only when the window gains activation, not when it loses it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        ui->widget_graph->onParentActivate();
}
