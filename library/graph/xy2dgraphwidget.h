/*
 * Declares XY2DGraphWidget. Its data is one QList per row plus an owner-supplied maximum per row,
 * and the column count is that of the longest row. The public interface is grouped by data, axis
 * steps, Z scale, marked points, layout, 1-D cuts and regions of interest. The Z range is kept
 * both in m_minZ/m_maxZ and in the colour bar. Caches that are not part of the interface live
 * behind m_d.
 */
#ifndef XY2DGRAPHWIDGET_H
#define XY2DGRAPHWIDGET_H

#include "modelesswidgetmanager.h"
#include "peaksearch.h"
#include "vossigglobal.h"
#include "xygraphwidget.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRect>

class ColorBarWidget;
class QAction;
class QDialog;
class QMenu;
class QPushButton;
class QResizeEvent;
class VectorGraphWidget;
class ViewSelectedROI;
class XYRangeInputDialog;
struct XY2DGraphWidgetPrivate;

// 2-D intensity map: a grid of cells coloured by a five-stop colour scale,
// with a colour bar, an Auto/Manual Z button, 1-D cuts shown in two
// projection windows, regions of interest, and CSV, image and print export.
// Subclasses outside the library read the protected members and override the
// cut-rectangle hooks, so names, types and order are fixed.
class VOSSIG_EXPORT XY2DGraphWidget : public XYGraphWidget
{
    Q_OBJECT
public:
    // The process-wide colour scale, shared by every map.
    static QColor colMin;
    static QColor colHalfMin;
    static QColor colHalf;
    static QColor colHalfMax;
    static QColor colMax;

    explicit XY2DGraphWidget(QWidget *parent = nullptr);
    ~XY2DGraphWidget() override;

    // Data
    void setData(int row, const QList<double> &values, double rowMax, bool refreshCut);
    void getData(QList<QList<double>> &out);
    void clearData();
    double getMaxValue();
    // Longest row times the X resolution, clamped to int.
    int getMaxCount();

    // Cells and axes
    void setStepX(double step);
    void setStepY(double step);
    // Returns the explicit step, or derives it from the initial range and the cell count when the
    // step is 0.
    double getStepX();
    double getStepY();
    // 0 on either axis is read as 1; repaints for each axis that changed.
    void setResolution(unsigned int x, unsigned int y);

    // Z scale
    bool getMaxZ(double &max);
    void setColorBarTicks(int n);
    // Invalid QColor when the current scale cannot colour the value.
    QColor getColor(double value);
    bool updateColor(QColor max, QColor halfMax, QColor half, QColor halfMin, QColor min, QColor background);

    // Marked points
    void showPoint(double x, double y);
    void hidePoint();

    void adjustWidgetPosition(QSize size);

    // 1-D cuts
    virtual void update1dCutRect(double x1, double x2, double y1, double y2);
    virtual void update1dCutRectSimply(double x1, double x2, double y1, double y2);
    virtual void init1dCutRect();
    void init1dCutRectWithDrawingRange();
    void update1dCutRangeX(double &a, double &b);
    void update1dCutRangeY(double &a, double &b);
    void refresh1dCut(bool dataChanged);
    void close1dCut();
    void setDisplay1dCutIntensity(bool on);
    void get1dData(QList<double> &horz, QList<double> &vert);
    void show1dCutWithGauss(const PeakSearch::Gaussian &gx, const PeakSearch::Gaussian &gy);

    // Regions of interest
    void enalbeRoiSelect(QRect bounds);
    void refreshROI();
    void closeROI();
    void showRoiMenu(bool visible);
    void SetRoiEnabled(bool on);
    bool IsRoiEnabled() const;
    ViewSelectedROI *GetViewSelectedROI();

    QPixmap *toPixmap() override;

signals:
    void onColorBarChanged(XY2DGraphWidget *widget);
    void onSelectRoiBegin(QList<QRect> roiList);
    void onSelectRoiChanged(QList<QRect> roiList);
    void onSelectRoiEnd();

public slots:
    void onAutoScaleZToggled(bool checked);
    void onMaxZChanged(double max);
    void onParentMoved();
    void onParentActivate();
    void on1dCutEntered();
    void onColorBarMenuHide();

protected slots:
    void onAutoScaleX(bool checked) override;
    void onAutoScaleY(bool checked) override;
    void onReset() override;
    void onSave() override;
    void onPrint() override;

private slots:
    void onSaveCsv();
    void on1dCut(bool checked);
    void on1dCutInside(bool checked);
    void on1dCutEdited(double x_min, double x_max, double y_min, double y_max);
    void onLogScale(bool checked);
    void onROI(bool checked);
    void onMinZChanged(double min);
    void onColorBarSizeChanging(int width);
    void onMinColor();
    void onHalfMinColor();
    void onHalfColor();
    void onHalfMaxColor();
    void onMaxColor();
    void updatePattern();
    void onPatternRainbow1();
    void onPatternRainbow2();
    void onPatternGrays();
    void onPatternBlueRedGreen();
    void onPatternRedWhiteBlue();
    void onPatternCyanMagenta();
    void onPatternYellowHot();
    void onPatternBlue();
    void onColorReverse();
    void onBackGroundColor();
    void onEditingColorBar();
    void onFinishEditingColorBar();
    void onROIChanged(QList<QRect> roiList, int selectedIndex, bool dataChanged);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void updateModeAndCursor() override;
    void paintSelectedRect(QPainter &painter) override;
    void onPaint(QPainter &painter, const QRect &plot) override;
    void onSetRectangle(double x_min, double x_max, double y_min, double y_max) override;

    // Rows may differ in length. Rows created by padding are empty.
    QList<QList<double>> m_rows;
    // Parallel to m_rows and resized with it, padding with 0.
    QList<double> m_rowMax;
    QPushButton *m_autoButton;
    ColorBarWidget *m_colorBar;
    QMenu *m_colorBarMenu;
    double m_minZ;
    double m_maxZ;
    // 0 means derive the step from the initial axis range.
    double m_stepX;
    double m_stepY;
    // Always at least 1 once set through setResolution; multiplies the column count in
    // getMaxCount.
    unsigned int m_resolutionX;
    unsigned int m_resolutionY;
    QAction *m_cutAction;
    bool m_cutMode;
    bool m_cutActive;
    QAction *m_insideOnlyAction;
    bool m_insideOnly;
    bool m_logZ;
    double m_cutMinX, m_cutMaxX, m_cutMinY, m_cutMaxY;
    QRect m_cutPixelRect;
    // Reset to 0 whenever the mode and cursor are updated.
    int m_cutEdge;
    ModelessWidgetManager m_cutXWindows;
    ModelessWidgetManager m_cutYWindows;
    XYRangeInputDialog *m_cutRangeDialog;
    // Marked points, appended by showPoint and removed together by hidePoint.
    QList<QPointF> m_points;
    QAction *m_roiAction;
    QRect m_roiBounds;
    QDialog *m_roiDialog;
    bool m_display1dCutIntensity;

private:
    // Caches and helpers that are no part of the interface.
    XY2DGraphWidgetPrivate *m_d;

    // Length of the longest row, so a short first row does not narrow the map.
    int columnCount() const;
    // Smallest positive value over all rows, never above 1.
    double autoLogMinZ();
    void handStopsToColorBar();
    bool paintCells(QPainter &painter, const QRect &plot);
    void paintPoints(QPainter &painter, const QRect &plot);
    void setPattern(const char *max, const char *halfMax, const char *half, const char *halfMin,
                    const char *min);
    void pickColor(QColor &color, const QString &title);
    void showColorBarMenu(const QPoint &globalPos);
    void plotFrame(QRect &frame, QRect &plot) const;
    VectorGraphWidget *cutGraph(ModelessWidgetManager &windows);
    VectorGraphWidget *makeCutWindow(ModelessWidgetManager &windows, bool vertical);
    void computeProjections(VectorGraphWidget *horz, VectorGraphWidget *vert);
    void printComposite(VectorGraphWidget *horz, VectorGraphWidget *vert);
    QDialog *createRoiWindow();
};

#endif // XY2DGRAPHWIDGET_H
