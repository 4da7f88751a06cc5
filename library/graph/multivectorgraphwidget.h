#ifndef MULTIVECTORGRAPHWIDGET_H
#define MULTIVECTORGRAPHWIDGET_H

#include "modelesswidgetmanager.h"
#include "peaksearch.h"
#include "vossigglobal.h"
#include "xygraphwidget.h"

#include <QColor>
#include <QList>
#include <QString>

class QMouseEvent;
class QPainter;

// Several series of values over one common index axis, organised in groups of
// m_groupSize consecutive series. The combination mode decides whether each
// series is shown on its own or summed per group, per channel (the same
// position in every group) or all together; painting, the value tool tip, the
// peak search, the visible-series dialog and the CSV export all follow it.
//
// The program's 1-D histogram widget derives from this class and reads and
// writes the protected members, and the command-server 1-D dialog writes
// m_groupSize, m_groupOffset and m_groupLabel from outside: names, types and
// order of the members are fixed.
class VOSSIG_EXPORT MultiVectorGraphWidget : public XYGraphWidget
{
    Q_OBJECT
public:
    // One series.
    struct Data
    {
        QList<double> values;
        QColor color = QColor(Qt::white);
        bool enabled = true;
    };

    // What is shown, searched and exported. Stored as int, so any value is
    // valid; values other than the first three behave as AddAll.
    enum AddType : int { AddNone = 0, AddGroup = 1, AddChannel = 2, AddAll = 3 };

    // Colours of series 0 to 7 of a new graph, of the group sums in turn, and
    // of the groups in the visible-series dialog.
    static const QColor defaultColors[8];

    explicit MultiVectorGraphWidget(QWidget *parent = nullptr);
    ~MultiVectorGraphWidget() override;

    // Series. None of these repaints; callers call refreshPixmap() when done.
    void setData(int index, const QList<double> &values, double max);
    void setEnable(int index, bool enabled);
    void setColor(int index, QColor color);
    void resizeData(int n);
    void clearData();
    void setManualIndex(const QList<double> &index);

    // Mode and scale
    void setAddType(MultiVectorGraphWidget::AddType addType);
    void setResolution(unsigned int resolution);
    void setFuncX2Plot(double (*x2Plot)(double, void *), double (*plot2X)(double, void *));

    // Queries
    bool hasData() const;
    bool getData(int index, QList<double> &out);
    int getValidDataCount();
    int getMaxCount();
    double getMaxValue();

    // Peaks and export
    void showPeak(const PeakSearch::Gaussian &peak);
    QString vector2Csv(const QList<MultiVectorGraphWidget::Data> &records);

public slots:
    void onSelectVisibles();
    void onPainting();

protected slots:
    void onAutoScaleX(bool checked) override;
    void onAutoScaleY(bool checked) override;
    void onSelectXRange(bool checked) override;

private slots:
    void onDlgSelectCheckedApply();
    void onSaveCsv();
    void onPeakSearch();
    void peakSearch(int threshold, int width, bool peak);
    void peakSelected(int index);
    void peakToggledDisplayPoints(bool checked);
    void peakClear();
    void onConnectPoints(bool bConnectPoints);
    void onColumnChart(bool bColumnChart);
    void onLogScale(bool checked);

protected:
    void onPaint(QPainter &painter, const QRect &rect) override;
    void mouseMoveEvent(QMouseEvent *event) override;

    // Draws one series with the painter's current pen. xScale is pixels per
    // data point, xMin and xMax the view in index space, yScale pixels per Y
    // unit (per decade on a logarithmic axis), left and bottom the plot's
    // left column and the row of m_minY. Returns the sum of the values drawn,
    // which subclasses may use for their own read-outs.
    double paintData(QPainter &painter, const QList<double> &values, double xScale, double xMin, double xMax,
                     double yScale, int left, int bottom);
    // Draws one fitted peak with the painter's current pen; xOrigin is the
    // pixel column of the view's minimum X, shifted by half a data point.
    void paintPeak(QPainter &painter, const PeakSearch::Gaussian &peak, double yScale, int xOrigin,
                   int bottom);

    QList<MultiVectorGraphWidget::Data> m_series;

public:
    // Written directly by the command-server 1-D graph dialog.
    int m_groupSize;
    int m_groupOffset;

protected:
    MultiVectorGraphWidget::AddType m_addType;
    QList<double> m_groupMaxima;
    ModelessWidgetManager m_selectDialogs;
    ModelessWidgetManager m_peakDialogs;
    QString m_channelLabel;

public:
    // Written directly by the command-server 1-D graph dialog.
    QString m_groupLabel;

protected:
    QList<double> m_manualIndex;
    QList<PeakSearch::Gaussian> m_peaks;
    int m_selectedPeak;
    double m_peakThreshold;
    bool m_displayPoints;
    unsigned int m_resolution;
    bool m_columnChart;
    bool m_connectPoints;
    double (*m_funcX2Plot)(double, void *);
    double (*m_funcPlot2X)(double, void *);

private:
    int groupSize() const;
    unsigned int resolution() const;
    // Parts of onPaint: the bottom of an auto-scaled Y axis, the series as
    // the add type sums them, and the fitted peaks with their threshold.
    double autoMinY() const;
    void paintSeries(QPainter &painter, const QRect &r, double xScale, double xMin, double xMax, double yScale);
    void paintPeaks(QPainter &painter, const QRect &r, double xScale, double xMin, double yScale);
    QList<MultiVectorGraphWidget::Data> exportRecords(QString &header);
    bool writeCsv(const QString &path);
    bool selectSearchData(QList<double> &data, QString &label);
};

#endif // MULTIVECTORGRAPHWIDGET_H
