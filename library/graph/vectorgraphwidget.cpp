#include "vectorgraphwidget.h"

#include "graphcommon_p.h"
#include "peaksearchdialog.h"
#include "utils.h"
#include "xygraphwidget_p.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QSaveFile>
#include <QStringConverter>
#include <QTextStream>

#include <algorithm>
#include <cmath>

using vossig::equalDouble;
using vossig::toPixel;

VectorGraphWidget::VectorGraphWidget(QWidget *parent) : XYGraphWidget(parent), m_maxValue(0)
{
    QAction *saveCsv = new QAction(tr("Save CSV..."), this);
    connect(saveCsv, SIGNAL(triggered()), this, SLOT(onSaveCsv()));
    addAction(saveCsv);
}

// The open peak-search dialog is a child and goes with the graph.
VectorGraphWidget::~VectorGraphWidget() = default;

void VectorGraphWidget::setData(const QList<double> &data)
{
    m_data = data;
    if (m_autoScaleX) {
        m_minX = m_initMinX;
        adjustAxisX(m_data.size());
    }
}

void VectorGraphWidget::setIndex(const QList<double> &x)
{
    m_index = x;
}

void VectorGraphWidget::setMaxValue(double max)
{
    // A maximum that is not a number would leave the axis without a range;
    // the series' own largest value stands in for it.
    if (!std::isfinite(max)) {
        double dataMax = 0;
        max = vossig::finiteMax(m_data, dataMax) ? dataMax : 0.0;
    }
    m_maxValue = max;
    if (m_autoScaleY) {
        m_minY = m_initMinY;
        adjustAxisY(m_maxValue * (10.0 / 9.0));
    }
}

void VectorGraphWidget::setLogScaleY(bool logScale)
{
    m_logScaleY = logScale;
    if (m_autoScaleY)
        adjustAxisY(m_maxValue * (10.0 / 9.0));
    refreshPixmap();
}

void VectorGraphWidget::onAutoScaleX(bool checked)
{
    XYGraphWidget::onAutoScaleX(checked);
    if (!checked)
        return;
    m_minX = m_initMinX;
    if (m_data.isEmpty())
        m_maxX = m_initMaxX;
    else
        adjustAxisX(m_autoXFromData ? m_data.size() : m_initMaxX);
    refreshPixmap();
}

void VectorGraphWidget::onAutoScaleY(bool checked)
{
    XYGraphWidget::onAutoScaleY(checked);
    if (!checked)
        return;
    m_minY = m_initMinY;
    adjustAxisY(m_maxValue * (10.0 / 9.0));
    refreshPixmap();
}

void VectorGraphWidget::showPeak(const PeakSearch::Gaussian &g)
{
    m_peaks = { g };
    refreshPixmap();
}

void VectorGraphWidget::onPaint(QPainter &painter, const QRect &R)
{
    const double width = R.width();
    const double height = R.height();
    double sx = width / (m_maxX - m_minX);
    double sy = m_maxY - m_minY > 0 ? height / (m_maxY - m_minY) : 0;
    if (m_logScaleY)
        sy = m_maxY - m_minY > 1 ? height / (LOG10(m_maxY) - LOG10(m_minY)) : 0;

    const int n = static_cast<int>(m_data.size());
    const vossig::VisibleRange range
        = vossig::visibleRange(n, m_minX, m_maxX, m_manualX, m_initMinX, m_initMaxX);
    const double xmin = range.from;
    if (m_manualX)
        sx = sx * (m_initMaxX - m_initMinX) / n;

    painter.setPen(Qt::white);
    const double logMinY = LOG10(m_minY);
    bool havePrevious = false;
    int px = 0, py = 0;
    double pv = 0;
    for (int i = range.start; i < range.end; ++i) {
        const double v = m_data[i];
        // A value that is not a number breaks the line.
        if (!std::isfinite(v)) {
            havePrevious = false;
            continue;
        }
        const int x = toPixel((i + 0.5 - xmin) * sx + R.left());
        int y;
        if (!m_logScaleY)
            y = toPixel(R.bottom() - (v - m_minY) * sy);
        else
            y = v - m_minY <= 1 ? R.bottom() : toPixel(R.bottom() - (LOG10(v) - logMinY) * sy);
        if (havePrevious && !(equalDouble(pv, 0) && equalDouble(v, 0)) && !(px == x && py == y))
            painter.drawLine(px, py, x, y);
        px = x;
        py = y;
        pv = v;
        havePrevious = true;
    }

    if (m_peaks.isEmpty())
        return;
    painter.setPen(Qt::red);
    const int x0 = std::isfinite(sx) ? toPixel(R.left() + sx * 0.5) : R.left();
    // Every Gaussian of the overlay: one from showPeak, or all a search found.
    for (const PeakSearch::Gaussian &g : std::as_const(m_peaks))
        paintPeak(painter, g, sy, x0, R.bottom());
}

void VectorGraphWidget::paintPeak(QPainter &p, const PeakSearch::Gaussian &g, double scaleY, int x0, int y0)
{
    // Through the Y axis as onPaint maps the data, logarithmic included.
    const double logMinY = LOG10(m_minY);
    auto yPixel = [&](double v) {
        if (!m_logScaleY)
            return toPixel(y0 - (v - m_minY) * scaleY);
        return v - m_minY <= 1 ? y0 : toPixel(y0 - (LOG10(v) - logMinY) * scaleY);
    };
    const double k = m_graphRect.width() / (m_maxX - m_minX);
    const QPolygon line = vossig::gaussianPolyline(g, m_minX, m_maxX, k, x0, m_graphRect.width(), yPixel);
    for (int i = 1; i < line.size(); ++i)
        p.drawLine(line[i - 1], line[i]);
}

void VectorGraphWidget::onPeakSearch()
{
    if (m_peakDialogs.showIfExists(this))
        return;
    PeakSearchDialog *dialog = new PeakSearchDialog(this);
    connect(dialog, SIGNAL(search(int, int, bool)), this, SLOT(peakSearch(int, int, bool)));
    m_peakDialogs.add(this, dialog);
}

void VectorGraphWidget::peakSearch(int threshold, int width, bool peak)
{
    // The visible part of the series, in index space as the painting maps it.
    const int n = static_cast<int>(m_data.size());
    const vossig::VisibleRange range
        = vossig::visibleRange(n, m_minX, m_maxX, m_manualX, m_initMinX, m_initMaxX);
    const double t = 0.01 * m_maxValue * threshold;

    QList<PeakSearch::Gaussian> found = PeakSearch(m_data, range.start, range.end, t, width, peak).exec();
    vossig::peaksToAxisUnits(found, n, m_manualX, m_initMinX, m_initMaxX);
    m_peaks = found;
    refreshPixmap();
    if (auto *dialog = qobject_cast<PeakSearchDialog *>(m_peakDialogs.m_widgets.value(this, nullptr)))
        dialog->appendResults(m_peaks);
}

bool VectorGraphWidget::writeCsv(const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    setSaveFilePath(path);

    QString text;
    const bool withIndex = m_index.size() == m_data.size();
    for (qsizetype i = 0; i < m_data.size(); ++i) {
        if (withIndex)
            text += vossig::numberText(m_index[i]) + QLatin1Char(',') + vossig::numberText(m_data[i])
                + QLatin1Char('\n');
        else
            text += vossig::numberText(m_data[i]) + QLatin1Char('\n');
    }
    return vossig::commitText(file, text);
}

void VectorGraphWidget::onSaveCsv()
{
    vossig::saveCsvWithDialog(this, [this](const QString &path) { return writeCsv(path); });
}
