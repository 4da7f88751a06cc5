/*
 * Paint events either draw straight through paint() or copy a cached pixmap. Callers and resizes
 * only set m_dirty and schedule an update. The pixmap is rebuilt during the next paint event,
 * before it is copied. The rotation is applied only on the buffered path, and only for exactly 90
 * or -90 degrees; any other value draws unrotated with a null target rectangle.
 */
#include "doublebufferedwidget.h"

#include "xygraphwidget_p.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

DoubleBufferedWidget::DoubleBufferedWidget(QWidget *parent)
    : QWidget(parent), m_doubleBuffered(false), m_rotation(0.0), m_dirty(false)
{
}

DoubleBufferedWidget::~DoubleBufferedWidget() = default;

void DoubleBufferedWidget::refreshPixmap()
{
    m_dirty = true;
    update();
}

void DoubleBufferedWidget::refreshPixmapIfRequired()
{
    if (!m_doubleBuffered || !m_dirty)
        return;
    // The flag is cleared before the size check, so a zero-sized widget is not retried until the
    // next refresh or resize.
    m_dirty = false;

    // A new pixmap at the current size on each rebuild keeps the picture matched to the widget
    // after a resize.
    m_pixmap = QPixmap(width(), height());
    // A widget without width or height has nothing to draw into, and a
    // painter on the empty pixmap would not open.
    if (m_pixmap.isNull())
        return;
    m_pixmap.fill(palette().color(QPalette::Window));

    QPainter painter(&m_pixmap);
    initPainter(&painter);

    QRect turned;
    QRect *target = nullptr;
    // For a 100x30 widget at 90 degrees, the painter moves 100 pixels right and turns, and paint()
    // fills a 30x100 rectangle, with width and height swapped.
    if (vossig::equalDouble(m_rotation, 90.0)) {
        painter.translate(width(), 0);
        painter.rotate(m_rotation);
        turned = QRect(0, 0, height(), width());
        target = &turned;
    } else if (vossig::equalDouble(m_rotation, -90.0)) {
        painter.translate(0, height());
        painter.rotate(m_rotation);
        turned = QRect(0, 0, height(), width());
        target = &turned;
    }

    emit painting();
    paint(painter, target);
    emit painted();
    painter.end();
}

void DoubleBufferedWidget::paintEvent(QPaintEvent *)
{
    refreshPixmapIfRequired();
    QPainter painter(this);
    // Unbuffered widgets redraw on every paint event and ignore m_rotation.
    if (m_doubleBuffered)
        painter.drawPixmap(0, 0, m_pixmap);
    else
        paint(painter, nullptr);
    painter.end();
}

void DoubleBufferedWidget::resizeEvent(QResizeEvent *)
{
    // A resize only marks the picture stale; it is rebuilt at the next paint event.
    m_dirty = true;
    update();
}
