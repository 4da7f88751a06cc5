/*
 * Test-side subclasses that lift protected state of the 2-D map widget and its projection graph
 * into reach of the tests. XY2DGraphProbe makes members of XY2DGraphWidget and of its
 * XYGraphWidget base public through using-declarations, so tests can read and set them directly.
 * It adds three helpers: one pins the view to a fixed range, one calls a slot by name under
 * QVERIFY, and one finds the graph inside a projection window. VectorGraphAccess is never built as
 * an object; it only supplies member pointers to protected fields of VectorGraphWidget.
 */
#ifndef XY2DGRAPHPROBE_H
#define XY2DGRAPHPROBE_H

#include "colorbarwidget.h"
#include "nextmodal.h"
#include "vectorgraphwidget.h"
#include "xy2dgraphwidget.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

// A 2-D map whose protected state the tests reach, as the program's 2-D
// histogram widget does.
class XY2DGraphProbe : public XY2DGraphWidget
{
public:
    explicit XY2DGraphProbe(QWidget *parent = nullptr) : XY2DGraphWidget(parent) { }

    using XY2DGraphWidget::m_autoButton;
    using XY2DGraphWidget::m_colorBar;
    using XY2DGraphWidget::m_colorBarMenu;
    using XY2DGraphWidget::m_cutAction;
    using XY2DGraphWidget::m_cutActive;
    using XY2DGraphWidget::m_cutEdge;
    using XY2DGraphWidget::m_cutMaxX;
    using XY2DGraphWidget::m_cutMaxY;
    using XY2DGraphWidget::m_cutMinX;
    using XY2DGraphWidget::m_cutMinY;
    using XY2DGraphWidget::m_cutMode;
    using XY2DGraphWidget::m_cutPixelRect;
    using XY2DGraphWidget::m_cutRangeDialog;
    using XY2DGraphWidget::m_cutXWindows;
    using XY2DGraphWidget::m_cutYWindows;
    using XY2DGraphWidget::m_insideOnlyAction;
    using XY2DGraphWidget::m_logZ;
    using XY2DGraphWidget::m_maxZ;
    using XY2DGraphWidget::m_minZ;
    using XY2DGraphWidget::m_points;
    using XY2DGraphWidget::m_resolutionX;
    using XY2DGraphWidget::m_resolutionY;
    using XY2DGraphWidget::m_roiAction;
    using XY2DGraphWidget::m_roiDialog;
    using XY2DGraphWidget::m_rowMax;
    using XY2DGraphWidget::m_rows;
    using XY2DGraphWidget::m_stepX;
    using XY2DGraphWidget::m_stepY;
    using XY2DGraphWidget::onPrint;
    using XY2DGraphWidget::onSetRectangle;
    using XYGraphWidget::m_actRectangle;
    using XYGraphWidget::m_graphRect;
    using XYGraphWidget::m_initMaxX;
    using XYGraphWidget::m_initMaxY;
    using XYGraphWidget::m_initMinX;
    using XYGraphWidget::m_initMinY;
    using XYGraphWidget::m_manualX;
    using XYGraphWidget::m_manualY;
    using XYGraphWidget::m_margins;
    using XYGraphWidget::m_maxX;
    using XYGraphWidget::m_maxY;
    using XYGraphWidget::m_minX;
    using XYGraphWidget::m_minY;
    using XYGraphWidget::m_mode;
    using XYGraphWidget::m_printer;
    using XYGraphWidget::m_rangeEdit;
    using XYGraphWidget::m_showGrid;

    // Fixed view without auto-scaling: nX columns, nY rows, one axis unit per
    // cell.
    void setUpView(double maxX, double maxY)
    {
        // The explicit ranges are set after init, so the view runs from zero to the given maxima
        // whatever init chose.
        init("X", "Y", maxX, maxY, false, false);
        setMinMaxX(0, maxX);
        setMinMaxY(0, maxY);
    }

    // QVERIFY returns from this helper on failure, not from the calling test, so the caller keeps
    // running after a failed invocation.
    void invoke(const char *slot) { QVERIFY(QMetaObject::invokeMethod(this, slot)); }

    // The graph of a projection window, when the window exists.
    VectorGraphWidget *cutGraph(bool vertical)
    {
        // Looks up the window stored under the null key; value() with a default yields null for a
        // missing entry and does not insert one.
        QWidget *window = (vertical ? m_cutYWindows : m_cutXWindows).m_widgets.value(nullptr, nullptr);
        // findChild searches all descendants and gives null when the window holds no such graph.
        return window ? window->findChild<VectorGraphWidget *>() : nullptr;
    }
};

// Reads protected members of a projection graph through member pointers.
struct VectorGraphAccess : VectorGraphWidget
{
    // Taking the address through the derived struct passes the protected-access check, yet the
    // pointer's type names VectorGraphWidget as the class. Tests can therefore apply it with ->*
    // to any VectorGraphWidget without a cast.
    static constexpr auto data = &VectorGraphAccess::m_data;
    static constexpr auto index = &VectorGraphAccess::m_index;
    static constexpr auto maxValue = &VectorGraphAccess::m_maxValue;
    static constexpr auto peaks = &VectorGraphAccess::m_peaks;
    static constexpr auto nameX = &VectorGraphAccess::m_nameX;
    static constexpr auto nameY = &VectorGraphAccess::m_nameY;
    static constexpr auto notes = &VectorGraphAccess::m_notes;
    static constexpr auto logScaleY = &VectorGraphAccess::m_logScaleY;
    static constexpr auto minX = &VectorGraphAccess::m_minX;
    static constexpr auto maxX = &VectorGraphAccess::m_maxX;
};

#endif // XY2DGRAPHPROBE_H
