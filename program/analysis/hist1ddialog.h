#ifndef HIST1DDIALOG_H
#define HIST1DDIALOG_H

#include "abstractgraphdialog.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QTimer>

class QShowEvent;

namespace Ui {
class Hist1DDialog;
}

// A window with one series per channel. It never reads the histograms: the
// analyser pushes bin values, binning and out-of-range counts in through the
// setters, and the window keeps them unscaled in analyser units (C, V, s),
// dividing by the chosen unit prefixes only when it hands them to its graph.
class Hist1DDialog : public AbstractGraphDialog
{
    Q_OBJECT
public:
    explicit Hist1DDialog(QWidget *parent = nullptr);
    ~Hist1DDialog() override;

    void setBinning(double min, double max, double width);
    void setOutOfRange(int ch, double under, double over);
    void setAutoUpdateInterval(int ms);
    void enableAutoUpdating(bool on);
    void enableAutoScaling(bool on);
    void setOutOfRangeVisible(bool visible);
    void resetRanges();
    // What one displayed unit is worth in analyser units; 0 for an index
    // outside the eight prefixes.
    double unitCoefficient(int prefixIndex);
    // Loads the Series tab from the process-wide defaults without acting on it.
    void initSeriesWidgets();

    // Series settings shared by the windows of the process: each change in a
    // window is written here, and windows opened later start from it.
    static QList<bool> defaultSeriesVisible;
    static QList<QString> defaultSeriesLabel;
    static QList<QColor> defaultSeriesColor;
    static QList<int> defaultSeriesStyle;
    static double defaultLineWidth;
    static int defaultLineOpacity;
    static bool defaultAntiAliasing;

public slots:
    void setSeriesData(int series_index, QList<double> y_value);
    void updateSeriesVisible();
    void updateSeriesOption();
    void updateSeriesLabel();
    void updateSeriesColor();
    void updateSeriesStyle();
    void updateAxisLabel() override;
    void updateSeriesData();
    void updateGraphTitle() override;
    void updateAutoUpdating();
    void updateUnitCoe();
    void updateOutOfRangeTextBox();

protected:
    void showEvent(QShowEvent *event) override;

    Ui::Hist1DDialog *ui;
    // The colours the colour boxes offer, in their order. Not named palette:
    // that would hide QWidget::palette().
    QList<QColor> m_palette;
    QList<QList<double>> seriesValues;
    double binMin = 0.0;
    double binMax = 1.0;
    double binWidth = 1.0;
    QTimer updateTimer;
    QList<double> underflowCounts;
    QList<double> overflowCounts;

private:
    void connectGeneralWidgets();
    void fillPalette();
};

#endif // HIST1DDIALOG_H
