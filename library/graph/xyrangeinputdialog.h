/*
 * Declares the range dialog; its slots follow the on_<object>_<signal> naming that the generated
 * setupUi connects by name.
 */
#ifndef XYRANGEINPUTDIALOG_H
#define XYRANGEINPUTDIALOG_H

#include "vossigglobal.h"

#include <QDialog>

namespace Ui {
class XYRangeInputDialog;
}

// Frameless pop-up for typing the X and Y bounds of a rectangle.
class VOSSIG_EXPORT XYRangeInputDialog : public QDialog
{
    Q_OBJECT
public:
    explicit XYRangeInputDialog(QWidget *parent = nullptr, char format = 'g', int precision = 6);
    ~XYRangeInputDialog() override;

    void setXMin(double value);
    void setXMax(double value);
    void setYMin(double value);
    void setYMax(double value);

signals:
    // Carries all four bounds after any confirmed entry.
    void edited(double x_min, double x_max, double y_min, double y_max);

private slots:
    void on_xMinEdit_returnPressed();
    void on_xMaxEdit_returnPressed();
    void on_yMinEdit_returnPressed();
    void on_yMaxEdit_returnPressed();
    void on_xMinEdit_editingFinished();
    void on_xMaxEdit_editingFinished();
    void on_yMinEdit_editingFinished();
    void on_yMaxEdit_editingFinished();

private:
    Ui::XYRangeInputDialog *ui;
    // Format character and precision handed to QString::number for every displayed bound.
    char format;
    int precision;
    // Bounds in force; only the setters and confirmed entries change them.
    double x_min;
    double x_max;
    double y_min;
    double y_max;
};

#endif // XYRANGEINPUTDIALOG_H
