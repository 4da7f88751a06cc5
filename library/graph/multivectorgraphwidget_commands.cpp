// Peak search and the visible-series dialog of MultiVectorGraphWidget.
#include "multivectorgraphwidget.h"

#include "multivectorgraphwidget_p.h"
#include "peaksearchdialog.h"
#include "selectcheckeddialog.h"
#include "utils.h"
#include "xygraphwidget_p.h"

#include <QHeaderView>
#include <QTableWidget>

#include <algorithm>
#include <cmath>


// ---------------------------------------------------------------- peaks

void MultiVectorGraphWidget::onPeakSearch()
{
    // One peak dialog per widget: an open one is raised instead and keeps its results.
    if (m_peakDialogs.showIfExists(this))
        return;
    // A new dialog starts without peaks and with point display off.
    m_peaks.clear();
    m_displayPoints = false;

    PeakSearchDialog *dialog = new PeakSearchDialog(this);
    connect(dialog, SIGNAL(search(int, int, bool)), this, SLOT(peakSearch(int, int, bool)));
    connect(dialog, SIGNAL(selectedChange(int)), this, SLOT(peakSelected(int)));
    connect(dialog, SIGNAL(toggledDisplayPoints(bool)), this, SLOT(peakToggledDisplayPoints(bool)));
    // The manager sets delete-on-close, so closing the dialog destroys it, and that destruction
    // clears the peaks from the plot.
    connect(dialog, SIGNAL(destroyed()), this, SLOT(peakClear()));
    // Registering lets showIfExists and peakSearch find the dialog under this widget's key; add
    // also shows it.
    m_peakDialogs.add(this, dialog);
}

// The data a search runs on and the label naming it, by mode. False when
// nothing visible can be searched.
bool MultiVectorGraphWidget::selectSearchData(QList<double> &data, QString &label)
{
    const int S = groupSize();
    const int n = static_cast<int>(m_series.size());
    // Each mode searches its first visible item in order; in AddNone with S 8, series 11 is
    // labelled group 1, channel 3.
    switch (m_addType) {
    case AddNone:
        for (int s = 0; s < n; ++s) {
            if (!m_series[s].enabled)
                continue;
            data = m_series[s].values;
            label = QStringLiteral("%1 %2 - %3 %4")
                        .arg(m_groupLabel, QString::number(s / S), m_channelLabel, QString::number(s % S));
            return true;
        }
        return false;
    case AddGroup: {
        // A group sum counts as visible when its first series is enabled, as groupSums sets it.
        const QList<Data> sums = vossig::groupSums(m_series, S);
        for (int g = 0; g < sums.size(); ++g) {
            if (!sums[g].enabled)
                continue;
            data = sums[g].values;
            label = QStringLiteral("%1 %2").arg(m_groupLabel, QString::number(g));
            return true;
        }
        return false;
    }
    case AddChannel: {
        // A channel counts as visible when its series in group 0 is enabled.
        const QList<Data> sums = vossig::channelSums(m_series, S);
        for (int c = 0; c < sums.size(); ++c) {
            if (!sums[c].enabled)
                continue;
            data = sums[c].values;
            label = QStringLiteral("%1 %2").arg(m_channelLabel, QString::number(c));
            return true;
        }
        return false;
    }
    default:
        // What the painting shows: the sum of the visible series only.
        if (std::none_of(m_series.cbegin(), m_series.cend(), [](const Data &d) { return d.enabled; }))
            return false;
        data = vossig::visibleSum(m_series).values;
        label = QStringLiteral("All");
        return true;
    }
}

void MultiVectorGraphWidget::peakSearch(int threshold, int width, bool peak)
{
    QList<double> data;
    QString label;
    if (!selectSearchData(data, label))
        return;

    double largest = 0;
    // The threshold is a percentage of the largest finite value, never below 0: largest 500 and
    // threshold 10 give 50, and data without a finite value gives 0.
    if (vossig::finiteMax(data, largest))
        largest = std::max(0.0, largest);
    const double t = largest * 0.01 * threshold;

    const int m = static_cast<int>(data.size());
    // The search covers only the index range currently in view.
    const vossig::VisibleRange range
        = vossig::visibleRange(m, m_minX, m_maxX, m_manualX, m_initMinX, m_initMaxX);
    m_peaks = PeakSearch(data, range.start, range.end, t, width, peak).exec();
    m_selectedPeak = -1;
    m_peakThreshold = t;
    refreshPixmap();
    // The stored peaks are turned from index positions into axis units before they reach the
    // dialog.
    vossig::peaksToAxisUnits(m_peaks, m, m_manualX, m_initMinX, m_initMaxX);

    if (auto *dialog = qobject_cast<PeakSearchDialog *>(m_peakDialogs.m_widgets.value(this, nullptr))) {
        dialog->appendResults(m_peaks);
        // The title names the searched data, such as "Peak Search [All]".
        dialog->setWindowTitle(QStringLiteral("Peak Search [%1]").arg(label));
    }
}

void MultiVectorGraphWidget::peakSelected(int index)
{
    // Reselecting the same peak returns without a repaint.
    if (index == m_selectedPeak)
        return;
    m_selectedPeak = index;
    refreshPixmap();
}

void MultiVectorGraphWidget::peakToggledDisplayPoints(bool checked)
{
    m_displayPoints = checked;
    refreshPixmap();
}

void MultiVectorGraphWidget::peakClear()
{
    GRAPH_TRACE << "peakClear";
    m_peaks.clear();
    refreshPixmap();
}

void MultiVectorGraphWidget::showPeak(const PeakSearch::Gaussian &peak)
{
    // Replaces any search results with the single peak given.
    m_peaks = { peak };
    refreshPixmap();
}

// ---------------------------------------------------------------- visible series

void MultiVectorGraphWidget::onSelectVisibles()
{
    if (m_selectDialogs.showIfExists(this))
        return;

    SelectCheckedDialog *dialog = new SelectCheckedDialog(this);
    // Registered before the table is filled, so onDlgSelectCheckedApply finds it under this
    // widget's key.
    m_selectDialogs.add(this, dialog);
    dialog->setWindowTitle(tr("Select Visible Items"));

    QTableWidget *table = dialog->getTable();
    table->horizontalHeader()->setVisible(true);
    table->verticalHeader()->setVisible(true);
    table->verticalHeader()->setDefaultSectionSize(18);

    const int S = groupSize();
    const int n = static_cast<int>(m_series.size());
    auto checkable = [&](int series) {
        QTableWidgetItem *item = new QTableWidgetItem(QString());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(m_series[series].enabled ? Qt::Checked : Qt::Unchecked);
        return item;
    };
    auto groupHeaders = [&](int rows) {
        QStringList headers;
        for (int r = 0; r < rows; ++r)
            headers << QStringLiteral("%1 %2").arg(m_groupLabel, QString::number(qint64(m_groupOffset) + r));
        return headers;
    };

    switch (m_addType) {
    case AddGroup: {
        const int withValues = getValidDataCount();
        // Rows are counted from series that have values, rounded up: 10 such series with S 4 give
        // 3 rows.
        const int rows = (withValues + S - 1) / S;
        table->setColumnCount(2);
        table->setRowCount(rows);
        table->setHorizontalHeaderLabels(
            { QStringLiteral("%1 *").arg(m_channelLabel), QStringLiteral("  ") });
        table->setVerticalHeaderLabels(groupHeaders(rows));
        for (int r = 0; r < rows; ++r) {
            // Column 0 switches the group's first series, the one groupSums takes visibility from;
            // column 1 only shows the group colour, defaultColors[r % 8], as groupSums assigns it.
            if (qint64(r) * S < n)
                table->setItem(r, 0, checkable(r * S));
            QTableWidgetItem *colour = new QTableWidgetItem();
            colour->setFlags(Qt::NoItemFlags);
            colour->setData(Qt::BackgroundRole, QBrush(defaultColors[r % 8], Qt::SolidPattern));
            table->setItem(r, 1, colour);
        }
        break;
    }
    case AddChannel: {
        // One row of S cells; cell j switches series j, the group-0 member that channelSums takes
        // a channel's visibility from.
        table->setColumnCount(S);
        table->setRowCount(1);
        QStringList headers;
        for (int j = 0; j < S; ++j)
            headers << QStringLiteral("%1 %2").arg(m_channelLabel, QString::number(j));
        table->setHorizontalHeaderLabels(headers);
        table->setVerticalHeaderLabels({ QStringLiteral("%1 *").arg(m_groupLabel) });
        // Channels beyond the series list have nothing to switch.
        for (int j = 0; j < std::min(S, n); ++j)
            table->setItem(0, j, checkable(j));
        break;
    }
    default: {
        // Groups as rows and channels as columns: series s sits at row s / S, column s % S, so 10
        // series with S 4 fill 3 rows, the last one half empty.
        const int rows = (n + S - 1) / S;
        table->setColumnCount(S);
        table->setRowCount(rows);
        QStringList headers;
        // With groups of one the single column is labelled with an asterisk rather than channel 0.
        if (S == 1) {
            headers << QStringLiteral("%1 *").arg(m_channelLabel);
        } else {
            for (int j = 0; j < S; ++j)
                headers << QStringLiteral("%1 %2").arg(m_channelLabel, QString::number(j));
        }
        table->setHorizontalHeaderLabels(headers);
        table->setVerticalHeaderLabels(groupHeaders(rows));
        for (int s = 0; s < n; ++s)
            table->setItem(s / S, s % S, checkable(s));
        break;
    }
    }

    table->resizeColumnsToContents();
    // Apply is connected only after the table has been filled.
    connect(dialog, SIGNAL(onApply()), this, SLOT(onDlgSelectCheckedApply()));
    dialog->show();
}

void MultiVectorGraphWidget::onDlgSelectCheckedApply()
{
    auto *dialog = qobject_cast<SelectCheckedDialog *>(m_selectDialogs.m_widgets.value(this, nullptr));
    if (!dialog)
        return;
    QTableWidget *table = dialog->getTable();
    // Read as 64 bits so r * S cannot overflow.
    const qint64 S = groupSize();
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int j = 0; j < table->columnCount(); ++j) {
            const QTableWidgetItem *item = table->item(r, j);
            // Cells without a check box, such as the colour column, are skipped.
            if (!item || !(item->flags() & Qt::ItemIsUserCheckable))
                continue;
            // Cell (r, j) maps back to series r * S + j, the inverse of each layout above: with S
            // 8, cell (2, 3) is series 19; AddGroup column 0 gives r * S and the AddChannel row
            // gives j.
            const qint64 s = r * S + j;
            // Indices past the end of the series list are ignored.
            if (s < m_series.size())
                m_series[s].enabled = item->checkState() == Qt::Checked;
        }
    }
    refreshPixmap();
}
