#ifndef HIST1DWIDGET_H
#define HIST1DWIDGET_H

#include "multivectorgraphwidget.h"

#include <QList>
#include <QString>

class MultiSeriesPeakSearchDialog;
class QAction;

// The graph of a 1-D histogram window: one series per channel, one value per
// bin, drawn with the window's own pen settings. Bin limits and widths arrive
// in X display units and values in Y display units, so found peaks are
// reported in axis units.
class Hist1DWidget : public MultiVectorGraphWidget
{
    Q_OBJECT
public:
    explicit Hist1DWidget(QWidget *parent = nullptr);
    ~Hist1DWidget() override;

signals:
    void colorDialogClosed();

public slots:
    void setBinWidth(double bin_width);
    void setLineWidth(double line_width);
    void setLineOpacity(int opacity);
    void enableAntiAliasing(bool enabled);
    void setSeriesLabel(int index, QString label);
    void setLineStyle(int index, Qt::PenStyle style);
    void setInitXRange(double min, double max);
    void setInitYRange(double min, double max);
    void enableAutoScaling(bool enabled);
    void editBackgroundColor();
    void showPeakSearchDialog();
    void searchPeak(int ch, double threshold, int width);
    void peakSelected(int index);
    void displayPeakPoints(bool enabled);
    void clearPeaks();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void onPaint(QPainter &painter, const QRect &plot) override;

    double m_binWidth = 1.0;
    double m_lineWidth = 1.0;
    int m_lineOpacity = 100;
    bool m_antiAliasing = true;
    QList<QString> m_seriesLabels;
    QList<Qt::PenStyle> m_lineStyles;
    QAction *m_backgroundColorAction = nullptr;
    MultiSeriesPeakSearchDialog *m_peakSearchDialog = nullptr;

private:
    void paintPeaks(QPainter &painter, const QRect &plot, double kx, double xmin, double ky);
    QString binToolTip(const QPoint &pos) const;
};

#endif // HIST1DWIDGET_H
