/*
 * Declares a plot widget whose visible data range lives in four doubles that the mouse handlers,
 * the inline axis editors and the range dialogs rewrite directly before calling refreshPixmap.
 * Painting records the plot rectangle and the four end-label rectangles, and both the coordinate
 * mapping and the mouse code read them back, so they hold only after a paint. Checkable
 * context-menu actions choose the mouse mode, which updateModeAndCursor turns into m_mode. A
 * separate selected X range, with its own dialog and signals, is kept apart from the visible
 * range.
 */
#ifndef XYGRAPHWIDGET_H
#define XYGRAPHWIDGET_H

#include "doublebufferedwidget.h"
#include "vossigglobal.h"

#include <QColor>
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QPointF>
#include <QPrinter>
#include <QRect>
#include <QRubberBand>
#include <QSize>
#include <QString>

class QAction;
class QLineEdit;
class QMouseEvent;
class QPaintEvent;
class XRangeInputDialog;

// Plot of a rectangular data area with a linear X axis and a linear or
// logarithmic Y axis. It owns the ranges, ticks, the data/pixel mapping, the
// context menu, mouse modes and exports; subclasses draw their data in onPaint.
// Subclasses outside the library read the protected members directly, so their
// names, types and order are fixed.
class VOSSIG_EXPORT XYGraphWidget : public DoubleBufferedWidget
{
    Q_OBJECT
public:
    // Fill of every plot area in the process.
    static QColor m_backGroundColor;

    explicit XYGraphWidget(QWidget *parent);
    ~XYGraphWidget() override;

    // Axis set-up
    void init(const QString &nameX, const QString &nameY, double maxX, double maxY, bool autoX, bool autoY);
    void initMode(bool autoX, bool autoY);
    void initManualX(double min, double max);
    void initManualY(double min, double max);
    void setInitMaxX(double value);
    void setMinMaxX(double min, double max);
    void setMinMaxY(double min, double max);
    bool getMinMaxX(double &min, double &max);
    bool getMinMaxY(double &min, double &max);
    void getInitMinMaxX(double &min, double &max) const;
    void getInitMinMaxY(double &min, double &max) const;
    void adjustAxisX(double value);
    void adjustAxisY(double value);

    // Labels and options
    void setNameX(const QString &name);
    void setNameY(const QString &name);
    QString getNameX() const;
    QString getNameY() const;
    void setNotes(const QString &notes);
    void setTitle(const QString &title);
    void setDecimalX(int decimal);
    void setDecimalY(int decimal);
    int getDecimalX() const;
    int getDecimalY() const;
    virtual void setLogScaleY(bool logScale);
    void SetPaintGridLineOnGraph(bool onGraph);
    // m_funcX2Tick turns a data X into the value shown on the axis and in the min/max X editors,
    // and m_funcTick2X turns a typed value back; each call gets data as its second argument, kept
    // in m_funcData.
    void setFuncX2Tick(double (*x2Tick)(double, void *), double (*tick2X)(double, void *), void *data);
    QString getLabelX(double value);
    QString getLabelY(double value);
    static double LOG10(double x);

    // Axis rounding and ticks
    static double adjustAxis(double value, unsigned int &count);
    static QList<double> calcTicks(double a, double b, int &decimal);

    // Coordinate mapping against the plot rectangle of the last paint
    QPointF calcGraphPointF(const QPointF &pixel) const;
    QPointF calcWidgetPointF(const QPointF &data) const;
    QPoint calcGraphPoint(const QPoint &pixel) const;
    QPoint calcWidgetPoint(const QPoint &data) const;

    // Layout helpers
    void getCharSize(int &width, int &height);
    void getMargin(QSize &topLeft, QSize &bottomRight);

    // Export
    virtual QPixmap *toPixmap();

    // X-range selection
    void SetEnableSelectXRangeFeature(bool enable, const QString &name);
    bool IsEnableSelectXRangeFeature() const;
    bool IsEnableSelectXRange() const;
    void SetEnableSelectXRange(bool enable);
    void SetXRange(double min, double max);
    bool GetXRange(double &min, double &max) const;

signals:
    void xRangeSelectBegin();
    // Emitted by SetXRange only when either end really changes, with min no greater than max; a
    // clear emits it with 0 and 0 before xRangeSelectClear.
    void xRangeSelected(double min, double max);
    void xRangeSelectEnd();
    void xRangeSelectClear();

public slots:
    void onEditMinY();
    void onEditMaxY();
    // Keeps the X-range dialog beside the right edge of the parent's frame.
    void onParentMoved();
    void onParentActivate();

protected slots:
    virtual void onAutoScaleX(bool checked);
    virtual void onAutoScaleY(bool checked);
    virtual void onRectangle();
    virtual void onZoomIn();
    virtual void onZoomOut();
    virtual void onMove();
    virtual void onReset();
    virtual void onShowGrid();
    virtual void onSave();
    virtual void onPrint();
    virtual void onSelectXRange(bool checked);
    virtual void onClearXRange();
    void onMinXEntered();
    void onMaxXEntered();
    void onMinYEntered();
    void onMaxYEntered();
    void onTofRangeEdited(double x_min, double x_max);

protected:
    virtual void updateModeAndCursor();
    virtual void paintSelectedRect(QPainter &painter);
    virtual void onPaint(QPainter &painter, const QRect &rect);
    // Receives the data rectangle of a finished drag in mode 1, x0/y0 being the left/bottom ends;
    // rectangle mode zooms to it, X-range mode keeps only the X ends.
    virtual void onSetRectangle(double x0, double x1, double y0, double y1);

    void paint(QPainter &painter, QRect *rect) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

    // Visible data range, rewritten directly by zoom, pan, rectangle drags and the axis editors
    // before refreshPixmap redraws.
    double m_minX, m_maxX, m_minY, m_maxY;
    double m_initMinX, m_initMaxX, m_initMinY, m_initMaxY;
    // Selected X range, stored with min no greater than max; equal ends mean no selection, as
    // GetXRange reports.
    double m_xRangeMin, m_xRangeMax;
    bool m_autoScaleX, m_autoScaleY;
    bool m_autoXFromData;
    bool m_manualX, m_manualY;
    int m_decimalX, m_decimalY;
    int m_tickDecimalX, m_tickDecimalY;
    void *m_funcData;
    bool m_logScaleY;
    bool m_paintGridLineOnGraph;
    QString m_nameX, m_nameY;
    QString m_notes;
    QString m_title;
    QRect m_graphRect;
    QMargins m_margins;
    // 0 none, 1 rectangle or X-range drag, 2 zoom in, 3 zoom out, 4 pan; set by
    // updateModeAndCursor from the checked actions.
    int m_mode;
    bool m_pressed;
    // Press point as a zero-size rect whose bottom-right follows the mouse, so it is inverted
    // while dragging left or up until normalisedDrag orders it.
    QRect m_pressRect;
    QRubberBand m_rubberBand;
    QPoint m_movePos;
    QAction *m_actAutoScaleX;
    QAction *m_actAutoScaleY;
    QAction *m_actRectangle;
    QAction *m_actZoomIn;
    QAction *m_actZoomOut;
    QAction *m_actMove;
    QAction *m_actShowGrid;
    QAction *m_actSelectXRange;
    QAction *m_actClearXRange;
    // End-label rectangles from the last paint; a left release inside one opens the inline editor
    // for that end.
    QRect m_minXLabelRect, m_maxXLabelRect, m_minYLabelRect, m_maxYLabelRect;
    // The open inline editor, or null; only one exists at a time.
    QLineEdit *m_rangeEdit;
    bool m_showGrid;
    QPrinter m_printer;
    double (*m_funcX2Tick)(double, void *);
    double (*m_funcTick2X)(double, void *);
    QString m_xRangeName;
    // Created when X-range selection is checked and deleted when it is unchecked.
    XRangeInputDialog *m_xRangeDialog;

private:
    void openRangeEditor(const QRect &labelRect, double value, void (XYGraphWidget::*slot)());
    void closeRangeEditor();
    double takeEditorValue(bool &valid);
    void placeXRangeDialog();
    // Called after each mouse change of the range so the menu no longer shows auto-scaling as on.
    void uncheckAutoScale();
    // Parts of paint: the tick values of both axes (with the step between
    // two ticks), and the end labels' rectangles kept for clicks.
    void tickValues(QList<double> &xValues, double &stepX, QList<double> &yValues, double &stepY);
    void storeLabelRects(const QRect &minX, const QRect &maxX, const QRect &minY, const QRect &maxY, int height);
};

#endif // XYGRAPHWIDGET_H
