/*
 * Draws a vertical gradient bar with tick labels spanning m_min to m_max, on a linear or log
 * scale, with gradient stops set through updatePos. paint records the max and min label areas, and
 * mouseReleaseEvent uses them: when autoscale is off, clicking one opens a number editor. Pressing
 * Enter in the editor stores the value, repaints and emits the change. paint also emits
 * sizeChanging when the labels are wider than the space beside the bar.
 */
#include "colorbarwidget.h"

#include "graphcommon_p.h"
#include "xygraphwidget_p.h"

#include "utils.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

using vossig::equalDouble;

ColorBarWidget::ColorBarWidget(QWidget *parent)
    : DoubleBufferedWidget(parent), m_ticks(10), m_logScale(false), m_autoScale(true), m_min(0), m_max(100),
      m_editLine(nullptr)
{
}

ColorBarWidget::~ColorBarWidget() = default;

// Counts below 1 are ignored; like setLogScale and setAutoScale, this does not repaint.
void ColorBarWidget::setTicks(int n)
{
    if (n >= 1 && n != m_ticks)
        m_ticks = n;
}

void ColorBarWidget::setLogScale(bool logScale)
{
    m_logScale = logScale;
}

void ColorBarWidget::setAutoScale(bool autoScale)
{
    m_autoScale = autoScale;
}

bool ColorBarWidget::isAutoScale() const
{
    return m_autoScale;
}

void ColorBarWidget::setMin(double min)
{
    // A value equal per equalDouble skips the repaint.
    if (equalDouble(min, m_min))
        return;
    m_min = min;
    refreshPixmap();
}

void ColorBarWidget::setMax(double max)
{
    if (equalDouble(max, m_max))
        return;
    m_max = max;
    refreshPixmap();
}

// A stop at an equal position is recoloured, otherwise one is appended; m_positions and m_colors
// stay parallel and of equal length.
void ColorBarWidget::updatePos(double pos, QColor color)
{
    for (int i = 0; i < m_positions.size(); ++i) {
        if (equalDouble(m_positions[i], pos)) {
            m_colors[i] = color;
            return;
        }
    }
    m_positions.append(pos);
    m_colors.append(color);
}

// Renders the bar at widget size onto the window colour; the null rect makes paint use the
// painter's viewport.
QPixmap ColorBarWidget::getPixmap()
{
    QPixmap pixmap(size());
    pixmap.fill(palette().color(QPalette::Window));
    QPainter painter(&pixmap);
    initPainter(&painter);
    paint(painter, nullptr);
    painter.end();
    return pixmap;
}

bool ColorBarWidget::isEditing()
{
    return m_editLine && m_editLine->hasFocus();
}

void ColorBarWidget::deleteEditLine()
{
    if (!m_editLine)
        return;
    // The pointer is cleared at once so isEditing and the entry slots see no editor.
    m_editLine->deleteLater();
    m_editLine = nullptr;
    emit EditLineDeleted();
}

// ---------------------------------------------------------------- painting

void ColorBarWidget::paint(QPainter &painter, QRect *rect)
{
    const QRect R = rect ? *rect : painter.viewport();
    const QFontMetrics fm(font());
    const int cw = fm.averageCharWidth();
    const int h = fm.height();

    painter.fillRect(R, QBrush(Qt::lightGray, Qt::SolidPattern));

    // The bar is 12 pixels wide and leaves one line height above and below for the end labels.
    const QRect bar(QPoint(R.left(), R.top() + h), QPoint(R.left() + 12, R.bottom() - h));
    const int barHeight = R.height() - 2 * h;

    // The gradient runs from the bottom (position 0) to the top (position 1).
    QLinearGradient gradient(0, R.height(), 0, 0);
    for (int i = 0; i < m_positions.size(); ++i) {
        // Qt refuses stops outside 0..1 with a warning; such a stop cannot be
        // shown anyway.
        if (m_positions[i] >= 0 && m_positions[i] <= 1)
            gradient.setColorAt(m_positions[i], m_colors[i]);
    }
    painter.setBrush(gradient);
    painter.drawRect(bar);
    painter.setPen(Qt::black);

    // Hit areas for editing max and min, each two lines high beside the top and bottom of the bar;
    // they are empty until the first paint.
    m_maxRect = QRect(QPoint(bar.right() + cw, 0), QPoint(R.right() - 1, 2 * h - 1));
    m_minRect = QRect(QPoint(bar.right() + cw, R.bottom() - 2 * h), QPoint(R.right() - 1, R.bottom() - 1));

    int n = m_ticks;
    // Ticks are dropped until each gap is at least one line high: barHeight 100, h 15 and 10 ticks
    // give n = 6.
    while (n > 1 && barHeight < n * h)
        --n;

    int widest = 0;
    // With equal bounds no ticks or labels are drawn.
    if (!equalDouble(m_min, m_max)) {
        // Non-positive bounds count as log 0, i.e. 1. With min 1, max 1000 and n 3 on a log scale
        // the labels read 1000, 100, 10 and 1 from the top; linear with min 0, max 100 and n 10
        // gives 100, 90 … 0.
        const double lmin = m_min > 0 ? std::log10(m_min) : 0;
        const double lmax = m_max > 0 ? std::log10(m_max) : 0;
        const int labelWidth = R.width() - 13 - cw;
        for (int i = 0; i <= n; ++i) {
            const double y = bar.top() + static_cast<double>(i) * barHeight / n;
            painter.drawLine(QPointF(bar.right() + 1, y), QPointF(bar.right() + 1 + cw / 2, y));
            const double v = m_logScale ? std::pow(10.0, (n - i) * (lmax - lmin) / n + lmin)
                                        : (n - i) * (m_max - m_min) / n + m_min;
            const QString text = numStr(v);
            painter.drawText(QRectF(bar.right() + 1 + cw, y - h / 2, labelWidth, h),
                             Qt::AlignLeft | Qt::AlignVCenter, text);
            widest = std::max(widest, fm.horizontalAdvance(text));
        }
    }

    // The widget does not resize itself; the width it needs is reported for the owner to apply.
    if (R.width() - 13 - cw < widest)
        emit sizeChanging(cw + 13 + widest);
}

// ---------------------------------------------------------------- editing

void ColorBarWidget::mousePressEvent(QMouseEvent *event)
{
    // Any press discards an open editor without applying its value.
    deleteEditLine();
    DoubleBufferedWidget::mousePressEvent(event);
}

void ColorBarWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // contains(p, true) excludes the rectangle's edge pixels.
    if (!m_autoScale && event->button() == Qt::LeftButton && !m_editLine) {
        const QPoint p = vossig::roundPoint(event->position());
        if (m_maxRect.contains(p, true))
            openEditor(m_maxRect, m_max, true);
        else if (m_minRect.contains(p, true))
            openEditor(m_minRect, m_min, false);
    }
    DoubleBufferedWidget::mouseReleaseEvent(event);
}

void ColorBarWidget::openEditor(const QRect &hitArea, double value, bool isMax)
{
    m_editLine = vossig::newNumberEditor(this, value);
    emit beginEditingText();
    if (isMax)
        connect(m_editLine, SIGNAL(returnPressed()), this, SLOT(onMaxEntered()));
    else
        connect(m_editLine, SIGNAL(returnPressed()), this, SLOT(onMinEntered()));

    QRect r = hitArea;
    stretchRect(r, 1.5, 1.0);
    moveIn(r, rect());
    m_editLine->resize(r.size());
    m_editLine->move(r.topLeft());
    m_editLine->show();
    m_editLine->setFocus(Qt::MouseFocusReason);
}

// Text that is no number, or no finite one, counts as 0.
double ColorBarWidget::takeEditorValue() const
{
    bool finite = false;
    const double v = vossig::typedNumber(m_editLine, &finite);
    return finite ? v : 0.0;
}

void ColorBarWidget::onMaxEntered()
{
    if (!m_editLine)
        return;
    // The value is stored without comparing it to m_min. onMaxChanged fires even when it is
    // unchanged, and the editor is cleared without EditLineDeleted.
    const double v = takeEditorValue();
    if (!equalDouble(v, m_max)) {
        m_max = v;
        refreshPixmap();
    }
    m_editLine->deleteLater();
    m_editLine = nullptr;
    emit onMaxChanged(m_max);
}

void ColorBarWidget::onMinEntered()
{
    if (!m_editLine)
        return;
    // Mirrors onMaxEntered for the minimum, with no comparison against m_max.
    const double v = takeEditorValue();
    if (!equalDouble(v, m_min)) {
        m_min = v;
        refreshPixmap();
    }
    m_editLine->deleteLater();
    m_editLine = nullptr;
    emit onMinChanged(m_min);
}
