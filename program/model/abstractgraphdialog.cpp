/*
 * Holds pointers to widgets that a subclass's form hands over, and writes names, units, prefixes
 * and the title into whichever of them exist. A unit change also asks the subclass to rebuild its
 * axis label.
 */
#include "abstractgraphdialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

AbstractGraphDialog::AbstractGraphDialog(QWidget *parent) : QDialog(parent) { }

void AbstractGraphDialog::setXAxisWidgets(QLineEdit *name, QLabel *unit, QComboBox *prefix)
{
    xNameEdit = name;
    xUnitLabel = unit;
    xUnitPrefixCombo = prefix;
}

void AbstractGraphDialog::setYAxisWidgets(QLineEdit *name, QLabel *unit, QComboBox *prefix)
{
    yNameEdit = name;
    yUnitLabel = unit;
    yUnitPrefixCombo = prefix;
}

void AbstractGraphDialog::setTitleLineEdit(QLineEdit *edit)
{
    titleEdit = edit;
}

// The setters skip widgets a subclass has not handed over yet.

void AbstractGraphDialog::setXName(const QString &name)
{
    if (xNameEdit)
        xNameEdit->setText(name);
}

void AbstractGraphDialog::setYName(const QString &name)
{
    if (yNameEdit)
        yNameEdit->setText(name);
}

void AbstractGraphDialog::setXUnit(const QString &unit)
{
    if (xUnitLabel)
        xUnitLabel->setText(unit);
    // Called even when no unit label was handed over; the subclass's own updateAxisLabel decides
    // what to read.
    updateAxisLabel();
}

void AbstractGraphDialog::setYUnit(const QString &unit)
{
    if (yUnitLabel)
        yUnitLabel->setText(unit);
    updateAxisLabel();
}

void AbstractGraphDialog::setXUnitPrefix(int index)
{
    if (xUnitPrefixCombo)
        xUnitPrefixCombo->setCurrentIndex(index);
}

void AbstractGraphDialog::setYUnitPrefix(int index)
{
    if (yUnitPrefixCombo)
        yUnitPrefixCombo->setCurrentIndex(index);
}

void AbstractGraphDialog::setTitle(const QString &title)
{
    if (titleEdit)
        titleEdit->setText(title);
    // The window title follows the title even when no title edit was handed over.
    setWindowTitle(title);
}

void AbstractGraphDialog::raiseAndActivate()
{
    raise();
    // Raising alone does not give the window focus; activating after raising brings it to the
    // front with focus.
    activateWindow();
}
