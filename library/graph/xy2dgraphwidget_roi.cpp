// XY2DGraphWidget: regions of interest and their window.
#include "xy2dgraphwidget.h"

#include "viewselectedroi.h"
#include "xy2dgraphwidget_p.h"

#include <QAction>
#include <QDialog>
#include <QGridLayout>

using vossig::sideThickness;

void XY2DGraphWidget::enalbeRoiSelect(QRect bounds)
{
    // Normalising accepts rectangles given with negative width or height. A zero-size rectangle is
    // rejected with a trace and the earlier bounds are kept.
    const QRect normalised = bounds.normalized();
    if (normalised.width() == 0 || normalised.height() == 0) {
        GRAPH_TRACE << "XY2DGraphWidget::enalbeRoi(): range is invalid.";
        return;
    }
    // The bounds are stored even when the action already exists; they are read when
    // createRoiWindow builds the editor.
    m_roiBounds = normalised;
    // One action however often selection is enabled.
    if (m_roiAction)
        return;
    m_roiAction = new QAction(tr("Select ROI..."), this);
    m_roiAction->setCheckable(true);
    connect(m_roiAction, SIGNAL(toggled(bool)), this, SLOT(onROI(bool)));
    addAction(m_roiAction);
}

QDialog *XY2DGraphWidget::createRoiWindow()
{
    // The frameless dialog is owned by this widget, and the editor fills it without margins.
    QDialog *window = new QDialog(this, Qt::FramelessWindowHint);
    QGridLayout *layout = new QGridLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    ViewSelectedROI *editor = new ViewSelectedROI(8, m_roiBounds, window);
    layout->addWidget(editor, 0, 0);
    connect(editor, SIGNAL(RoiChanged(QList<QRect>, int, bool)), this,
            SLOT(onROIChanged(QList<QRect>, int, bool)));
    return window;
}

void XY2DGraphWidget::onROI(bool checked)
{
    // Checking ROI unchecks the rectangle, zoom, move and cut actions so ROI is the only active
    // mode. It then shows the window and closes the cut; the signal carries the editor's list, or
    // an empty list without an editor.
    if (checked) {
        m_actRectangle->setChecked(false);
        m_actZoomIn->setChecked(false);
        m_actZoomOut->setChecked(false);
        m_actMove->setChecked(false);
        m_cutAction->setChecked(false);
        updateModeAndCursor();
        refreshROI();
        close1dCut();
        ViewSelectedROI *editor = GetViewSelectedROI();
        emit onSelectRoiBegin(editor ? editor->getRoiList() : QList<QRect>());
    } else {
        updateModeAndCursor();
        if (m_roiDialog)
            m_roiDialog->hide();
        refreshPixmap();
        emit onSelectRoiEnd();
        closeROI();
    }
}

void XY2DGraphWidget::refreshROI()
{
    if (!m_roiDialog)
        m_roiDialog = createRoiWindow();
    QRect F, Q;
    plotFrame(F, Q);
    // The window sits right of frame F, level with Q's top, and as tall as Q. Its width comes from
    // sideThickness of Q's width: for example, 600 gives 200 and 300 gives 150.
    const int W = Q.right() - Q.left() + 1;
    const int H = Q.bottom() - Q.top() + 1;
    m_roiDialog->move(F.right(), Q.top());
    m_roiDialog->resize(sideThickness(W), H);
    m_roiDialog->show();
    m_roiDialog->raise();
}

void XY2DGraphWidget::closeROI()
{
    if (m_roiAction && m_roiAction->isChecked() && m_roiDialog) {
        m_roiDialog->hide();
        refreshPixmap();
    }
}

void XY2DGraphWidget::showRoiMenu(bool visible)
{
    if (!m_roiAction)
        return;
    m_roiAction->setVisible(visible);
    // Unchecking emits toggled, so hiding the menu also ends ROI mode through onROI(false).
    if (!visible)
        m_roiAction->setChecked(false);
}

void XY2DGraphWidget::SetRoiEnabled(bool on)
{
    // Nothing happens before enalbeRoiSelect has created the action.
    if (m_roiAction)
        m_roiAction->setChecked(on);
}

bool XY2DGraphWidget::IsRoiEnabled() const
{
    return m_roiAction && m_roiAction->isChecked();
}

ViewSelectedROI *XY2DGraphWidget::GetViewSelectedROI()
{
    // The editor is looked up as a child of the dialog; this returns null before the dialog is
    // first created.
    return m_roiDialog ? m_roiDialog->findChild<ViewSelectedROI *>() : nullptr;
}

void XY2DGraphWidget::onROIChanged(QList<QRect> roiList, int selectedIndex, bool dataChanged)
{
    Q_UNUSED(selectedIndex);
    // The pixmap is redrawn on every change, but the signal is sent only for data changes.
    if (dataChanged)
        emit onSelectRoiChanged(roiList);
    refreshPixmap();
}
