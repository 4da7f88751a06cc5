/*
 * Exposes protected state of the XY graph and of its double-buffering base to tests through
 * using-declarations, including slots and paint helpers. It also overrides the data-drawing hook
 * onPaint, which counts its calls, records the rectangle it was given and optionally fills that
 * rectangle with a colour. Tests can thus see whether and where the data layer was drawn, and
 * whether the grid lands over it. shown() captures what the paint event puts on screen.
 */
#ifndef XYGRAPHPROBE_H
#define XYGRAPHPROBE_H

#include "xygraphwidget.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QtTest>

// An XY graph whose protected state the tests can reach, as the program's
// subclasses do.
class XYGraphProbe : public XYGraphWidget
{
public:
    explicit XYGraphProbe(QWidget *parent = nullptr) : XYGraphWidget(parent) { }

    using DoubleBufferedWidget::m_dirty;
    using DoubleBufferedWidget::m_doubleBuffered;
    using DoubleBufferedWidget::m_pixmap;
    using DoubleBufferedWidget::m_rotation;
    using XYGraphWidget::calcTicks;
    using XYGraphWidget::m_actAutoScaleX;
    using XYGraphWidget::m_actAutoScaleY;
    using XYGraphWidget::m_actClearXRange;
    using XYGraphWidget::m_actMove;
    using XYGraphWidget::m_actRectangle;
    using XYGraphWidget::m_actSelectXRange;
    using XYGraphWidget::m_actShowGrid;
    using XYGraphWidget::m_actZoomIn;
    using XYGraphWidget::m_actZoomOut;
    using XYGraphWidget::m_autoScaleX;
    using XYGraphWidget::m_autoScaleY;
    using XYGraphWidget::m_autoXFromData;
    using XYGraphWidget::m_decimalX;
    using XYGraphWidget::m_decimalY;
    using XYGraphWidget::m_graphRect;
    using XYGraphWidget::m_initMaxX;
    using XYGraphWidget::m_initMaxY;
    using XYGraphWidget::m_initMinX;
    using XYGraphWidget::m_initMinY;
    using XYGraphWidget::m_logScaleY;
    using XYGraphWidget::m_manualX;
    using XYGraphWidget::m_manualY;
    using XYGraphWidget::m_margins;
    using XYGraphWidget::m_maxX;
    using XYGraphWidget::m_maxXLabelRect;
    using XYGraphWidget::m_maxY;
    using XYGraphWidget::m_maxYLabelRect;
    using XYGraphWidget::m_minX;
    using XYGraphWidget::m_minXLabelRect;
    using XYGraphWidget::m_minY;
    using XYGraphWidget::m_minYLabelRect;
    using XYGraphWidget::m_mode;
    using XYGraphWidget::m_nameX;
    using XYGraphWidget::m_nameY;
    using XYGraphWidget::m_notes;
    using XYGraphWidget::m_pressed;
    using XYGraphWidget::m_printer;
    using XYGraphWidget::m_rangeEdit;
    using XYGraphWidget::m_rubberBand;
    using XYGraphWidget::m_showGrid;
    using XYGraphWidget::m_title;
    using XYGraphWidget::m_xRangeDialog;
    using XYGraphWidget::m_xRangeMax;
    using XYGraphWidget::m_xRangeMin;
    using XYGraphWidget::onAutoScaleX;
    using XYGraphWidget::onClearXRange;
    using XYGraphWidget::onParentActivate;
    using XYGraphWidget::onParentMoved;
    using XYGraphWidget::onPrint;
    using XYGraphWidget::onReset;
    using XYGraphWidget::onSave;
    using XYGraphWidget::onShowGrid;
    using XYGraphWidget::paint;
    using XYGraphWidget::updateModeAndCursor;

    // Incremented on each onPaint call; tests may reset it to zero before the step they measure.
    int onPaintCalls = 0;
    // The rectangle passed to the latest onPaint call, left as it was when no call happened.
    QRect onPaintRect;
    // Filled over the plot by onPaint when set, to tell grid-over-data apart.
    QColor dataFill;

    // What the screen shows: the widget drawn through its paint event.
    QImage shown() { return grab().toImage(); }

protected:
    // Replaces the data drawing entirely without calling the base class, so only the optional fill
    // appears inside the plot area.
    void onPaint(QPainter &painter, const QRect &rect) override
    {
        ++onPaintCalls;
        onPaintRect = rect;
        // A default-constructed QColor is invalid, so nothing is filled until a test assigns a
        // colour.
        if (dataFill.isValid())
            painter.fillRect(rect, dataFill);
    }
};

#endif // XYGRAPHPROBE_H
