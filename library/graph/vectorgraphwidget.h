#ifndef VECTORGRAPHWIDGET_H
#define VECTORGRAPHWIDGET_H

#include "modelesswidgetmanager.h"
#include "peaksearch.h"
#include "vossigglobal.h"
#include "xygraphwidget.h"

#include <QList>

class QPainter;

// XY graph of one series of values indexed 0, 1, 2, ...: a white polyline
// through the centres of its points, axes scaled from the series length and an
// owner-supplied maximum, an optional Gaussian overlay, CSV export and a
// peak-search dialog. The 2-D map's cut windows are built on it.
class VOSSIG_EXPORT VectorGraphWidget : public XYGraphWidget
{
    Q_OBJECT
public:
    explicit VectorGraphWidget(QWidget *parent = nullptr);
    ~VectorGraphWidget() override;

    // None of these repaints; the owner calls refreshPixmap().
    void setData(const QList<double> &data);
    void setIndex(const QList<double> &x);
    void setMaxValue(double max);

    void setLogScaleY(bool logScale) override;

    // The overlay becomes exactly this Gaussian.
    void showPeak(const PeakSearch::Gaussian &g);

    // Draws one Gaussian with the painter's current pen; x0 is the pixel
    // column of the view's minimum X shifted by half a point, y0 the row of
    // m_minY.
    void paintPeak(QPainter &p, const PeakSearch::Gaussian &g, double scaleY, int x0, int y0);

protected slots:
    void onAutoScaleX(bool checked) override;
    void onAutoScaleY(bool checked) override;
    void onSaveCsv();
    void onPeakSearch();
    void peakSearch(int threshold, int width, bool peak);

protected:
    void onPaint(QPainter &painter, const QRect &rect) override;

    QList<double> m_data;
    double m_maxValue;
    QList<double> m_index;
    QList<PeakSearch::Gaussian> m_peaks;
    ModelessWidgetManager m_peakDialogs;

private:
    bool writeCsv(const QString &path);
};

#endif // VECTORGRAPHWIDGET_H
