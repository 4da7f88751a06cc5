/*
 * Opens the protected members of MultiVectorGraphWidget and its bases through using-declarations,
 * so tests can read and set axis, peak and series state and call the paint routines directly.
 * render() runs paint() into an image of the widget's current size. action() finds a context
 * action by its text. peakDialog() and selectDialog() look up the dialog recorded for this graph.
 */
#ifndef MULTIVECTORGRAPHPROBE_H
#define MULTIVECTORGRAPHPROBE_H

#include "graphimage.h"
#include "multivectorgraphwidget.h"
#include "nextmodal.h"
#include "widgetactions.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

// A multi-series graph whose protected state the tests reach, as the
// program's 1-D histogram widget does.
class MultiVectorGraphProbe : public MultiVectorGraphWidget
{
public:
    // Only forwards the parent; the probe adds no state of its own.
    explicit MultiVectorGraphProbe(QWidget *parent = nullptr) : MultiVectorGraphWidget(parent) { }

    using DoubleBufferedWidget::m_dirty;
    using DoubleBufferedWidget::m_doubleBuffered;
    using MultiVectorGraphWidget::m_addType;
    using MultiVectorGraphWidget::m_channelLabel;
    using MultiVectorGraphWidget::m_columnChart;
    using MultiVectorGraphWidget::m_connectPoints;
    using MultiVectorGraphWidget::m_displayPoints;
    using MultiVectorGraphWidget::m_funcPlot2X;
    using MultiVectorGraphWidget::m_funcX2Plot;
    using MultiVectorGraphWidget::m_groupMaxima;
    using MultiVectorGraphWidget::m_manualIndex;
    using MultiVectorGraphWidget::m_peakDialogs;
    using MultiVectorGraphWidget::m_peaks;
    using MultiVectorGraphWidget::m_peakThreshold;
    using MultiVectorGraphWidget::m_resolution;
    using MultiVectorGraphWidget::m_selectDialogs;
    using MultiVectorGraphWidget::m_selectedPeak;
    using MultiVectorGraphWidget::m_series;
    using MultiVectorGraphWidget::onAutoScaleX;
    using MultiVectorGraphWidget::onAutoScaleY;
    using MultiVectorGraphWidget::onPaint;
    using MultiVectorGraphWidget::paintData;
    using MultiVectorGraphWidget::paintPeak;
    using XYGraphWidget::m_actSelectXRange;
    using XYGraphWidget::m_autoScaleX;
    using XYGraphWidget::m_autoScaleY;
    using XYGraphWidget::m_autoXFromData;
    using XYGraphWidget::m_decimalX;
    using XYGraphWidget::m_graphRect;
    using XYGraphWidget::m_initMaxX;
    using XYGraphWidget::m_initMaxY;
    using XYGraphWidget::m_initMinX;
    using XYGraphWidget::m_initMinY;
    using XYGraphWidget::m_logScaleY;
    using XYGraphWidget::m_manualX;
    using XYGraphWidget::m_maxX;
    using XYGraphWidget::m_maxY;
    using XYGraphWidget::m_minX;
    using XYGraphWidget::m_minY;
    using XYGraphWidget::m_nameX;
    using XYGraphWidget::paint;

    // Draws the graph as the unbuffered screen path does and returns it.
    QImage render()
    {
        return paintedImage(size(), [this](QPainter &p) { paint(p, nullptr); });
    }

    QAction *action(const QString &text) const { return actionByText(this, text); }

    // Both dialog tables are keyed by graph widget, so value() gives nullptr when no dialog is
    // recorded for this graph.
    QWidget *peakDialog() { return m_peakDialogs.m_widgets.value(this, nullptr); }
    QWidget *selectDialog() { return m_selectDialogs.m_widgets.value(this, nullptr); }
};

#endif // MULTIVECTORGRAPHPROBE_H
