#include "hist2dwidget.h"

#include <QPainter>

Hist2DWidget::Hist2DWidget(QWidget *parent) : XY2DGraphWidget(parent) { }

Hist2DWidget::~Hist2DWidget() = default;

void Hist2DWidget::setInitXRange(double min, double max)
{
    m_initMinX = min;
    m_initMaxX = max;
}

void Hist2DWidget::setInitYRange(double min, double max)
{
    m_initMinY = min;
    m_initMaxY = max;
}

void Hist2DWidget::update1dCutRect(double x1, double x2, double y1, double y2)
{
    // The map's axes are already in the units the user typed.
    update1dCutRectSimply(x1, x2, y1, y2);
}

void Hist2DWidget::init1dCutRect()
{
    init1dCutRectWithDrawingRange();
}

void Hist2DWidget::onPaint(QPainter &painter, const QRect &rect)
{
    // The title sits above the plotting area, outside the clip the library
    // hands in.
    const QRect plotClip = painter.clipBoundingRect().toAlignedRect();
    painter.setClipRect(QRect(0, 0, width(), height()), Qt::ReplaceClip);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, width(), height()), Qt::AlignHCenter | Qt::AlignTop, m_title);
    painter.setClipRect(plotClip, Qt::ReplaceClip);
    XY2DGraphWidget::onPaint(painter, rect);
}
