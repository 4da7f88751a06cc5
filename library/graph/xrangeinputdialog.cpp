/*
 * Shows a minimum and a maximum field for one named axis and keeps the values in force in x_min
 * and x_max. The setters store a value and write it into its field, formatted by QString::number
 * with the dialog's format and precision. Pressing Return in a field parses the text, stores it
 * and emits edited with both bounds. Leaving a field in any other way puts the text of the stored
 * value back.
 */
#include "xrangeinputdialog.h"
#include "ui_xrangeinputdialog.h"

#include <cmath>

XRangeInputDialog::XRangeInputDialog(QString name, char format, int precision, QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint), ui(new Ui::XRangeInputDialog), x_min(0), x_max(0),
      format(format), precision(precision)
{
    ui->setupUi(this);
    ui->xMinLabel->setText(QStringLiteral("%1-min").arg(name));
    ui->xMaxLabel->setText(QStringLiteral("%1-max").arg(name));
    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::lightGray, Qt::SolidPattern));
    setPalette(pal);
    // The Window brush is painted only when autoFillBackground is on.
    setAutoFillBackground(true);
}

XRangeInputDialog::~XRangeInputDialog()
{
    delete ui;
}

void XRangeInputDialog::setXMin(double value)
{
    x_min = value;
    ui->xMinEdit->setText(QString::number(value, format, precision));
}

void XRangeInputDialog::setXMax(double value)
{
    x_max = value;
    ui->xMaxEdit->setText(QString::number(value, format, precision));
}

void XRangeInputDialog::on_xMinEdit_returnPressed()
{
    bool ok = false;
    const double value = ui->xMinEdit->text().toDouble(&ok);
    // Text that does not parse, and infinite or NaN values, are ignored. Qt emits editingFinished
    // after returnPressed, so the stored value's text then replaces the rejected text.
    if (!ok || !std::isfinite(value))
        return;
    setXMin(value);
    // Both bounds are sent together. Nothing checks that the minimum is below the maximum.
    emit edited(x_min, x_max);
}

void XRangeInputDialog::on_xMaxEdit_returnPressed()
{
    bool ok = false;
    const double value = ui->xMaxEdit->text().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return;
    setXMax(value);
    emit edited(x_min, x_max);
}

// Text that was not confirmed with Return gives way to the value in force.
void XRangeInputDialog::on_xMinEdit_editingFinished()
{
    ui->xMinEdit->setText(QString::number(x_min, format, precision));
}

void XRangeInputDialog::on_xMaxEdit_editingFinished()
{
    ui->xMaxEdit->setText(QString::number(x_max, format, precision));
}
