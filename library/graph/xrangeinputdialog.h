/*
 * Declares the frameless pop-up that edits the two bounds of a named axis and reports them through
 * edited.
 */
#ifndef XRANGEINPUTDIALOG_H
#define XRANGEINPUTDIALOG_H

#include "vossigglobal.h"

#include <QDialog>

namespace Ui {
class XRangeInputDialog;
}

// Frameless pop-up for typing the exact bounds of one axis' range.
class VOSSIG_EXPORT XRangeInputDialog : public QDialog
{
    Q_OBJECT
public:
    XRangeInputDialog(QString name, char format, int precision, QWidget *parent);
    ~XRangeInputDialog() override;

    void setXMin(double value);
    void setXMax(double value);

signals:
    // Sent with both current bounds after either field is confirmed with Return.
    void edited(double x_min, double x_max);

private slots:
    void on_xMinEdit_returnPressed();
    void on_xMaxEdit_returnPressed();
    void on_xMinEdit_editingFinished();
    void on_xMaxEdit_editingFinished();

private:
    Ui::XRangeInputDialog *ui;
    double x_min;
    double x_max;
    // format and precision are passed to QString::number, for example 'f', 'e' or 'g' with the
    // digit count.
    char format;
    int precision;
};

#endif // XRANGEINPUTDIALOG_H
