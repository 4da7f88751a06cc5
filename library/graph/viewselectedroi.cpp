/*
 * Keeps the region list, the list widget, the four corner spin boxes and the buttons in step. Each
 * edit (add, corner change, delete or clear) builds a new list and passes it to setRoiList.
 * setRoiList clamps the index, clips each rectangle to the bounds, rebuilds the list widget with
 * signals blocked and emits RoiChanged once. Changes of selection arrive through
 * on_roiListWidget_currentRowChanged, which loads the spin boxes through showSelection and reports
 * dataChanged as false. Signals are blocked around every programmatic update so that filling the
 * spin boxes does not re-enter editCorner.
 */
#include "viewselectedroi.h"

#include "ui_viewselectedroi.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <algorithm>

namespace {

// Asks the panel's two confirmation questions: no parent, no title, Cancel
// as the default.
bool confirm(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok | QMessageBox::Cancel);
    // Cancel is the default button, so pressing Return does not confirm.
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

} // namespace

ViewSelectedROI::ViewSelectedROI(int maxCount, QRect bounds, QWidget *parent)
    : QWidget(parent), ui(new Ui::ViewSelectedROI), m_maxCount(std::max(0, maxCount)),
      m_bounds(bounds.normalized()), m_editable(true)
{
    ui->setupUi(this);
}

ViewSelectedROI::~ViewSelectedROI()
{
    delete ui;
}

void ViewSelectedROI::setRoiList(QList<QRect> list, int index)
{
    if (!m_editable) {
        QMessageBox::warning(this, QCoreApplication::applicationName(), tr("Can not edit ROI."),
                             QMessageBox::Ok);
        return;
    }

    // The index is clamped to -1..size-1. For example, 5 with three items becomes 2, and an empty
    // list gives -1.
    index = std::max(-1, std::min(index, static_cast<int>(list.size()) - 1));
    // The comparison uses the list as passed, before clipping.
    const bool dataChanged = list != m_roiList;
    for (QRect &r : list)
        r = r & m_bounds;

    // When neither the data nor the row changed, nothing is rebuilt and nothing is reported.
    if (!dataChanged && ui->roiListWidget->currentRow() == index)
        return;

    // Both this widget and the list widget are blocked, so clear, addItem and setCurrentRow send
    // no intermediate signals. The only report is the emit at the end.
    const bool selfBlocked = blockSignals(true);
    const bool listBlocked = ui->roiListWidget->blockSignals(true);
    m_roiList = list;
    ui->roiListWidget->clear();
    for (const QRect &r : m_roiList) {
        ui->roiListWidget->addItem(
            QString("ROI (%1,%2)-(%3,%4)").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom()));
    }
    ui->clearButton->setEnabled(!m_roiList.isEmpty());
    if (index >= 0) {
        ui->roiListWidget->setCurrentRow(index);
        // Called directly because the list's signal is blocked. Its own RoiChanged is swallowed by
        // the self block.
        on_roiListWidget_currentRowChanged(index);
    }
    ui->roiListWidget->blockSignals(listBlocked);
    blockSignals(selfBlocked);

    // The single report; the current row may be -1.
    emit RoiChanged(m_roiList, ui->roiListWidget->currentRow(), dataChanged);
}

void ViewSelectedROI::addRoi(const QRect &rect)
{
    QList<QRect> list = m_roiList;
    list.append(rect);
    // The oldest entries are dropped first. With a limit of 3 and three items present, adding a
    // fourth removes the first, and the newest one is selected.
    while (m_maxCount > 0 && list.size() > m_maxCount)
        list.removeFirst();
    setRoiList(list, static_cast<int>(list.size()) - 1);
}

void ViewSelectedROI::clear()
{
    // Unlike the Clear button, this asks no confirmation.
    setRoiList(QList<QRect>(), -1);
}

const QList<QRect> &ViewSelectedROI::getRoiList() const
{
    return m_roiList;
}

int ViewSelectedROI::currentIndex() const
{
    return ui->roiListWidget->currentRow();
}

void ViewSelectedROI::setEditable(bool editable)
{
    ui->roiListWidget->setEnabled(editable);
    ui->x1SpinBox->setEnabled(editable);
    ui->y1SpinBox->setEnabled(editable);
    ui->x2SpinBox->setEnabled(editable);
    ui->y2SpinBox->setEnabled(editable);
    ui->deleteButton->setEnabled(editable);
    ui->clearButton->setEnabled(editable);
    // Refusing edits is done in setRoiList, which warns and returns while this flag is false.
    m_editable = editable;
}

bool ViewSelectedROI::isEditable() const
{
    return m_editable;
}

void ViewSelectedROI::on_roiListWidget_currentRowChanged(int currentRow)
{
    showSelection(currentRow);
    // Only the selection changed, so dataChanged is false.
    emit RoiChanged(m_roiList, currentRow, false);
}

void ViewSelectedROI::showSelection(int row)
{
    // The spin boxes are blocked so that setValue does not call editCorner and write the values
    // back.
    QSpinBox *const spins[] = { ui->x1SpinBox, ui->y1SpinBox, ui->x2SpinBox, ui->y2SpinBox };
    const bool selfBlocked = blockSignals(true);
    bool spinBlocked[4];
    for (int i = 0; i < 4; ++i)
        spinBlocked[i] = spins[i]->blockSignals(true);

    // Without a valid row, the spin boxes show 0 and are disabled together with Delete.
    const bool valid = row >= 0 && row < m_roiList.size();
    if (valid) {
        const QRect &r = m_roiList[row];
        ui->x1SpinBox->setValue(r.left());
        ui->y1SpinBox->setValue(r.top());
        ui->x2SpinBox->setValue(r.right());
        ui->y2SpinBox->setValue(r.bottom());
    } else {
        for (QSpinBox *spin : spins)
            spin->setValue(0);
    }
    for (QSpinBox *spin : spins)
        spin->setEnabled(valid);
    ui->deleteButton->setEnabled(valid);
    ui->clearButton->setEnabled(!m_roiList.isEmpty());

    for (int i = 0; i < 4; ++i)
        spins[i]->blockSignals(spinBlocked[i]);
    blockSignals(selfBlocked);
}

void ViewSelectedROI::editCorner(int corner, int value)
{
    const int row = ui->roiListWidget->currentRow();
    // With no current row, spin box values are ignored.
    if (row < 0 || row >= m_roiList.size())
        return;
    QList<QRect> list = m_roiList;
    QRect &r = list[row];
    // Corner 0 is left, 1 top, 2 right and 3 bottom. Any other number also sets the bottom.
    switch (corner) {
    case 0:
        r.setLeft(value);
        break;
    case 1:
        r.setTop(value);
        break;
    case 2:
        r.setRight(value);
        break;
    default:
        r.setBottom(value);
        break;
    }
    // The edit goes back through setRoiList, so a corner moved past the bounds is clipped back and
    // the change is reported.
    setRoiList(list, row);
}

void ViewSelectedROI::on_x1SpinBox_valueChanged(int arg1)
{
    editCorner(0, arg1);
}

void ViewSelectedROI::on_y1SpinBox_valueChanged(int arg1)
{
    editCorner(1, arg1);
}

void ViewSelectedROI::on_x2SpinBox_valueChanged(int arg1)
{
    editCorner(2, arg1);
}

void ViewSelectedROI::on_y2SpinBox_valueChanged(int arg1)
{
    editCorner(3, arg1);
}

void ViewSelectedROI::on_deleteButton_clicked()
{
    const int row = ui->roiListWidget->currentRow();
    if (row < 0 || row >= m_roiList.size()) {
        ui->deleteButton->setEnabled(false);
        return;
    }
    // The self block swallows setRoiList's report. The emit below replaces it and always says
    // dataChanged, even when the user cancels.
    const bool selfBlocked = blockSignals(true);
    if (confirm(tr("Are you sure to delete selected item?"))) {
        QList<QRect> list = m_roiList;
        list.removeAt(row);
        // The same row is passed on. setRoiList clamps it, so deleting the last item selects the
        // new last item.
        setRoiList(list, row);
    }
    blockSignals(selfBlocked);
    emit RoiChanged(m_roiList, ui->roiListWidget->currentRow(), true);
}

void ViewSelectedROI::on_clearButton_clicked()
{
    if (m_roiList.isEmpty()) {
        ui->clearButton->setEnabled(false);
        return;
    }
    if (confirm(tr("Are you sure to clear all items?")))
        setRoiList(QList<QRect>(), -1);
}
