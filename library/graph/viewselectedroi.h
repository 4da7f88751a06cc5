#ifndef VIEWSELECTEDROI_H
#define VIEWSELECTEDROI_H

#include "vossigglobal.h"

#include <QList>
#include <QRect>
#include <QWidget>

namespace Ui {
class ViewSelectedROI;
}

// Lists the regions of interest of a 2-D map (integer rectangles in cell
// coordinates), clipped to the map's bounds and limited in number, and lets
// the user correct, delete or clear them. Every change and every change of
// selection is reported with the whole list.
class VOSSIG_EXPORT ViewSelectedROI : public QWidget
{
    Q_OBJECT
public:
    ViewSelectedROI(int maxCount, QRect bounds, QWidget *parent);
    ~ViewSelectedROI() override;

    void setRoiList(QList<QRect> list, int index);
    void addRoi(const QRect &rect);
    void clear();
    const QList<QRect> &getRoiList() const;
    int currentIndex() const;
    void setEditable(bool editable);
    bool isEditable() const;

signals:
    void RoiChanged(QList<QRect> roiList, int selectedIndex, bool dataChanged);

private slots:
    void on_roiListWidget_currentRowChanged(int currentRow);
    void on_x1SpinBox_valueChanged(int arg1);
    void on_y1SpinBox_valueChanged(int arg1);
    void on_x2SpinBox_valueChanged(int arg1);
    void on_y2SpinBox_valueChanged(int arg1);
    void on_deleteButton_clicked();
    void on_clearButton_clicked();

private:
    void editCorner(int corner, int value);
    void showSelection(int row);

    Ui::ViewSelectedROI *ui;
    int m_maxCount;
    QRect m_bounds;
    bool m_editable;
    QList<QRect> m_roiList;
};

#endif // VIEWSELECTEDROI_H
