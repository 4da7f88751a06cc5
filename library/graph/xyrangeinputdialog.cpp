/*
 * Frameless dialog holding four line edits for the X and Y bounds. Each setter stores a bound and
 * shows it with the constructor's format and precision, without emitting anything. Pressing Return
 * in an edit parses its text and, when it reads as a finite number, stores it and emits edited
 * with all four bounds; the other three keep their stored values. When editing ends, the edit
 * shows its stored bound again.
 */
#include "xyrangeinputdialog.h"
#include "ui_xyrangeinputdialog.h"

#include <cmath>

namespace {
// Reads a confirmed entry; false leaves everything as it was. "inf" and
// "nan" read as numbers but bound no range.
bool readEdit(const QLineEdit *edit, double &value)
{
    bool ok = false;
    const double v = edit->text().toDouble(&ok);
    ok = ok && std::isfinite(v);
    if (ok)
        value = v;
    return ok;
}
} // namespace

// All four bounds start at 0, and edited reports that value for any bound that no setter or entry
// has changed yet.
XYRangeInputDialog::XYRangeInputDialog(QWidget *parent, char format, int precision)
    : QDialog(parent, Qt::FramelessWindowHint), ui(new Ui::XYRangeInputDialog), format(format),
      precision(precision), x_min(0), x_max(0), y_min(0), y_max(0)
{
    ui->setupUi(this);
    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::lightGray, Qt::SolidPattern));
    setPalette(pal);
    // Needed so the light gray window brush is actually painted behind the frameless dialog.
    setAutoFillBackground(true);
}

XYRangeInputDialog::~XYRangeInputDialog()
{
    delete ui;
}

void XYRangeInputDialog::setXMin(double value)
{
    x_min = value;
    ui->xMinEdit->setText(QString::number(value, format, precision));
}

void XYRangeInputDialog::setXMax(double value)
{
    x_max = value;
    ui->xMaxEdit->setText(QString::number(value, format, precision));
}

void XYRangeInputDialog::setYMin(double value)
{
    y_min = value;
    ui->yMinEdit->setText(QString::number(value, format, precision));
}

void XYRangeInputDialog::setYMax(double value)
{
    y_max = value;
    ui->yMaxEdit->setText(QString::number(value, format, precision));
}

void XYRangeInputDialog::on_xMinEdit_returnPressed()
{
    double value;
    if (!readEdit(ui->xMinEdit, value))
        return;
    setXMin(value);
    // Emits the full rectangle, not only the changed bound, so a receiver can apply it in one
    // step.
    emit edited(x_min, x_max, y_min, y_max);
}

void XYRangeInputDialog::on_xMaxEdit_returnPressed()
{
    double value;
    if (!readEdit(ui->xMaxEdit, value))
        return;
    setXMax(value);
    emit edited(x_min, x_max, y_min, y_max);
}

void XYRangeInputDialog::on_yMinEdit_returnPressed()
{
    double value;
    if (!readEdit(ui->yMinEdit, value))
        return;
    setYMin(value);
    emit edited(x_min, x_max, y_min, y_max);
}

void XYRangeInputDialog::on_yMaxEdit_returnPressed()
{
    double value;
    if (!readEdit(ui->yMaxEdit, value))
        return;
    setYMax(value);
    emit edited(x_min, x_max, y_min, y_max);
}

// Text that was not confirmed with Return gives way to the value in force.
void XYRangeInputDialog::on_xMinEdit_editingFinished()
{
    ui->xMinEdit->setText(QString::number(x_min, format, precision));
}

void XYRangeInputDialog::on_xMaxEdit_editingFinished()
{
    ui->xMaxEdit->setText(QString::number(x_max, format, precision));
}

void XYRangeInputDialog::on_yMinEdit_editingFinished()
{
    ui->yMinEdit->setText(QString::number(y_min, format, precision));
}

void XYRangeInputDialog::on_yMaxEdit_editingFinished()
{
    ui->yMaxEdit->setText(QString::number(y_max, format, precision));
}
