// Painting of XYGraphWidget: layout, labels, grid and the selected-range
// overlay.
#include "xygraphwidget.h"

#include "xygraphwidget_p.h"

#include "utils.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <functional>

using vossig::equalDouble;
using vossig::toPixel;

namespace {

struct AxisLabel
{
    double value;
    int pos;
    QString text;
    QRect rect;
};

// Adds the range ends to a tick list: in front unless the first tick is the
// minimum, behind unless the last is the maximum. A list without ticks (no
// multiple of the step inside the range) still gets both ends.
void addRangeEnds(QList<double> &values, double min, double max)
{
    if (values.isEmpty()) {
        values << min << max;
        return;
    }
    if (!equalDouble(min, values.first()))
        values.prepend(min);
    if (!equalDouble(max, values.last()))
        values.append(max);
}

const QColor gridColor(64, 64, 64);

// Room left of the plot for a Y label: the text as drawn, plus the tick and
// the gap beside it. Digits are wider than the font's average character, so
// a count of characters would cut the first digit of long labels.
int yLabelRoom(const QFontMetrics &fm, const QString &text)
{
    return fm.horizontalAdvance(text) + 10;
}

// The ticks of a logarithmic Y axis: the minimum, every power of ten inside
// the range, the maximum. Decades go by an integer exponent, bounded to the
// finite doubles, so an infinite or NaN end cannot keep this running.
QList<double> logTicks(double minY, double maxY)
{
    QList<double> values { minY };
    int k = 0;
    if (minY > 0 && std::isfinite(minY))
        k = static_cast<int>(std::ceil(std::log10(minY)));
    for (; k <= 308; ++k) {
        const double power = std::pow(10.0, k);
        if (!(power < maxY))
            break;
        values << power;
    }
    values << maxY;
    return values;
}

// Places the X labels under the plot: the tick position, and a box of the
// text plus two characters centred on it.
void placeXLabels(QList<AxisLabel> &labels, const QRect &P, double minX, double spanX, int cw)
{
    const int pw = P.right() - P.left() + 1;
    for (AxisLabel &l : labels) {
        l.pos = toPixel(pw * (l.value - minX) / spanX + P.left());
        const int w = (static_cast<int>(l.text.length()) + 2) * cw;
        l.rect = QRect(QPoint(l.pos - w / 2, P.bottom() + 5), QPoint(l.pos - w / 2 + w - 1, P.bottom() + 19));
    }
}

// Places the Y labels left of the plot, from left to 6 pixels before it,
// one line high around the tick; linear or logarithmic, all on the bottom
// line when the range has no height.
void placeYLabels(QList<AxisLabel> &labels, const QRect &P, int left, double minY, double maxY, bool logY,
                  int ch)
{
    const int ph = P.bottom() - P.top() + 1;
    const bool flatY = equalDouble(minY, maxY);
    const double spanY = maxY - minY;
    const double logMinY = XYGraphWidget::LOG10(minY);
    const double logSpanY = XYGraphWidget::LOG10(maxY) - logMinY;
    for (AxisLabel &l : labels) {
        if (flatY) {
            l.pos = P.bottom();
        } else {
            const double d = logY ? ph * (XYGraphWidget::LOG10(l.value) - logMinY) / logSpanY
                                  : (l.value - minY) * ph / spanY;
            l.pos = toPixel(P.bottom() - d);
        }
        l.rect = QRect(QPoint(left, l.pos - ch / 2), QPoint(P.left() - 6, l.pos - ch / 2 + ch - 1));
    }
}

// Draws the labels in list order with their ticks; a label that overlaps one
// drawn before it is left out. tick draws the tick mark at a label's position.
void drawLabels(QPainter &painter, QList<AxisLabel> labels, int flags, const std::function<void(int)> &tick)
{
    for (int i = 0; i < labels.size(); ++i) {
        const AxisLabel &l = labels[i];
        tick(l.pos);
        if (l.text.isEmpty())
            continue;
        painter.drawText(l.rect, flags, l.text);
        for (int j = i + 1; j < labels.size(); ++j) {
            if (labels[j].rect.intersects(l.rect))
                labels[j].text.clear();
        }
    }
}

// The grid: a line at each inner tick and half a step on either side of it
// (before the first one too), inside the plot only. halfX and halfY are half
// a step in pixels.
void drawGrid(QPainter &painter, const QRect &P, const QList<AxisLabel> &xAxis, const QList<AxisLabel> &yAxis,
              double halfX, double halfY)
{
    const QPen gridPen(gridColor, 1, Qt::SolidLine);
    auto vertical = [&](double x) {
        const int ix = toPixel(x);
        if (ix > P.left() && ix < P.right())
            painter.drawLine(ix, P.top(), ix, P.bottom());
    };
    auto horizontal = [&](double y) {
        const int iy = toPixel(y);
        if (iy > P.top() && iy < P.bottom())
            painter.drawLine(P.left(), iy, P.right(), iy);
    };
    for (int i = 1; i + 1 < xAxis.size(); ++i) {
        painter.setPen(gridPen);
        const double x = xAxis[i].pos;
        vertical(x);
        vertical(x + halfX);
        if (i == 1)
            vertical(x - halfX);
        painter.setPen(Qt::black);
    }
    for (int i = 1; i + 1 < yAxis.size(); ++i) {
        painter.setPen(gridPen);
        const double y = yAxis[i].pos;
        horizontal(y);
        horizontal(y - halfY);
        if (i == 1)
            horizontal(y + halfY);
        painter.setPen(Qt::black);
    }
}

// Draws both axes' labels with their ticks. The range ends go first so they
// win every overlap.
void drawAxisLabels(QPainter &painter, const QRect &P, QList<AxisLabel> xLabels, QList<AxisLabel> yLabels)
{
    xLabels.prepend(xLabels.takeLast());
    yLabels.prepend(yLabels.takeLast());
    drawLabels(painter, xLabels, Qt::AlignTop | Qt::AlignHCenter,
               [&](int x) { painter.drawLine(x, P.bottom(), x, P.bottom() + 3); });
    drawLabels(painter, yLabels, Qt::AlignRight | Qt::AlignVCenter,
               [&](int y) { painter.drawLine(P.left() - 3, y, P.left(), y); });
}

} // namespace

void XYGraphWidget::getCharSize(int &width, int &height)
{
    const QFontMetrics fm(font());
    width = fm.averageCharWidth();
    height = fm.height();
}

void XYGraphWidget::getMargin(QSize &topLeft, QSize &bottomRight)
{
    int cw = 0, ch = 0;
    getCharSize(cw, ch);
    const QFontMetrics fm(font());
    topLeft.setWidth(std::max(yLabelRoom(fm, numStr(m_maxY)), yLabelRoom(fm, numStr(m_minY))));
    topLeft.setHeight(m_nameY.isEmpty() ? ch : 2 * ch);
    bottomRight.setWidth(cw * numStr(m_maxX).length() / 2 + 5);
    bottomRight.setHeight(2 * ch + 5);
}

void XYGraphWidget::paint(QPainter &painter, QRect *rect)
{
    const QRect D = rect ? *rect : painter.viewport();
    painter.fillRect(D, QColor(Qt::lightGray));
    const QRect A = D.marginsRemoved(m_margins);

    QList<double> xValues, yValues;
    double stepX = 0, stepY = 0;
    tickValues(xValues, stepX, yValues, stepY);

    int cw = 0, ch = 0;
    getCharSize(cw, ch);

    QList<AxisLabel> xLabels, yLabels;
    for (double v : xValues)
        xLabels.append({ v, 0, numStr(v), QRect() });
    const QFontMetrics fm(font());
    int widthY = 0;
    for (double v : yValues) {
        yLabels.append({ v, 0, numStr(v), QRect() });
        widthY = std::max(widthY, yLabelRoom(fm, yLabels.last().text));
    }

    // Plot rectangle
    QSize topLeft, bottomRight;
    getMargin(topLeft, bottomRight);
    const QRect P(QPoint(A.left() + std::max(widthY, topLeft.width()), A.top() + topLeft.height()),
                  QPoint(A.right() - bottomRight.width(), A.bottom() - bottomRight.height()));
    const int pw = P.right() - P.left() + 1;
    const int ph = P.bottom() - P.top() + 1;
    const double spanX = m_maxX - m_minX;
    const double spanY = m_maxY - m_minY;

    placeXLabels(xLabels, P, m_minX, spanX, cw);
    placeYLabels(yLabels, P, A.left(), m_minY, m_maxY, m_logScaleY, ch);

    storeLabelRects(xLabels.first().rect, xLabels.last().rect, yLabels.first().rect, yLabels.last().rect,
                    A.bottom() - A.top() + 1);

    painter.setBrush(QBrush(m_backGroundColor, Qt::SolidPattern));
    painter.drawRect(P);
    m_graphRect = P;

    painter.setPen(Qt::black);
    painter.drawText(QRect(QPoint(P.left(), P.bottom()), QPoint(P.right(), A.bottom() - 1)),
                     Qt::AlignBottom | Qt::AlignHCenter, m_nameX);
    painter.drawText(QRect(P.left() - 10, A.top() + 2, P.right(), P.top()), Qt::AlignTop | Qt::AlignLeft,
                     m_nameY);

    drawAxisLabels(painter, P, xLabels, yLabels);

    if (!m_notes.isEmpty()) {
        const QRect band(QPoint(P.left(), A.top()), QPoint(P.right(), P.top() - 1));
        painter.setClipRect(band);
        painter.drawText(band, Qt::AlignRight | Qt::AlignVCenter, m_notes);
    }

    painter.setClipRect(P, Qt::ReplaceClip);

    auto grid = [&]() {
        if (m_showGrid)
            drawGrid(painter, P, xLabels, yLabels, 0.5 * stepX * pw / spanX,
                     m_logScaleY ? 0.0 : 0.5 * stepY * ph / spanY);
    };

    if (!m_paintGridLineOnGraph) {
        grid();
        onPaint(painter, P);
    } else {
        onPaint(painter, P);
        grid();
    }
}

void XYGraphWidget::tickValues(QList<double> &xValues, double &stepX, QList<double> &yValues, double &stepY)
{
    // X values: ticks chosen in the tick unit, then converted back to data.
    m_tickDecimalX = m_decimalX;
    xValues = calcTicks(m_funcX2Tick(m_minX, m_funcData), m_funcX2Tick(m_maxX, m_funcData), m_tickDecimalX);
    for (double &v : xValues)
        v = m_funcTick2X(v, m_funcData);
    stepX = xValues.size() >= 2 ? xValues[1] - xValues[0] : 0;
    addRangeEnds(xValues, m_minX, m_maxX);

    m_tickDecimalY = m_decimalY;
    stepY = 0;
    if (!m_logScaleY) {
        yValues = calcTicks(m_minY, m_maxY, m_tickDecimalY);
        stepY = yValues.size() >= 2 ? yValues[1] - yValues[0] : 0;
        addRangeEnds(yValues, m_minY, m_maxY);
    } else {
        yValues = logTicks(m_minY, m_maxY);
    }
}

void XYGraphWidget::storeLabelRects(const QRect &minX, const QRect &maxX, const QRect &minY, const QRect &maxY,
                                    int height)
{
    m_minXLabelRect = minX;
    m_maxXLabelRect = maxX;
    m_minYLabelRect = minY;
    m_maxYLabelRect = maxY;
    if (equalDouble(m_rotation, 90.0)) {
        // Label rectangles are clicked in widget pixels; turn them back.
        for (QRect *r : { &m_minXLabelRect, &m_maxXLabelRect, &m_minYLabelRect, &m_maxYLabelRect })
            *r = QRect(QPoint(height - r->bottom(), r->left()), QPoint(height - r->top(), r->right()));
    }
}

void XYGraphWidget::onPaint(QPainter &, const QRect &) { }

void XYGraphWidget::paintEvent(QPaintEvent *event)
{
    DoubleBufferedWidget::paintEvent(event);
    QPainter painter(this);
    paintSelectedRect(painter);
}

void XYGraphWidget::paintSelectedRect(QPainter &painter)
{
    painter.setClipRect(m_graphRect);
    if (!equalDouble(m_xRangeMin, m_xRangeMax)) {
        painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
        for (double end : { m_xRangeMin, m_xRangeMax }) {
            const double x = calcWidgetPointF(QPointF(end, 0)).x();
            if (std::isfinite(x))
                painter.drawLine(QPointF(x, m_graphRect.top()), QPointF(x, m_graphRect.bottom()));
        }
    }
    painter.setClipping(false);
}
