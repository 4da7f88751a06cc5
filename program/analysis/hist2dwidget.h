#ifndef HIST2DWIDGET_H
#define HIST2DWIDGET_H

#include "xy2dgraphwidget.h"

// The map of a 2-D histogram window: the library's intensity map with the
// graph title drawn above it and the 1-D cut rectangle kept in axis units.
class Hist2DWidget : public XY2DGraphWidget
{
    Q_OBJECT
public:
    explicit Hist2DWidget(QWidget *parent = nullptr);
    ~Hist2DWidget() override;

    void update1dCutRect(double x1, double x2, double y1, double y2) override;
    void init1dCutRect() override;

    // Lines of the map the graph holds now.
    int rowCount() const { return int(m_rows.size()); }

public slots:
    void setInitXRange(double min, double max);
    void setInitYRange(double min, double max);

protected:
    void onPaint(QPainter &painter, const QRect &rect) override;
};

#endif // HIST2DWIDGET_H
