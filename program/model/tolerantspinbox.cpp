/*
 * Lets an integer spin box take a typed number outside its range by clamping it to the nearer
 * limit. validate asks QSpinBox first and steps in only for text the base class calls Invalid,
 * then clamps the number through fixup.
 */
#include "tolerantspinbox.h"

#include "spinboxtext.h"

namespace {

// Decimal, C locale, must fit an int.
bool parseInt(const QString &text, int &value)
{
    bool ok = false;
    // Base 10 is explicit, so text such as "0x1F" fails to parse.
    value = text.toInt(&ok, 10);
    return ok;
}

} // namespace

TolerantSpinBox::TolerantSpinBox(QWidget *parent) : QSpinBox(parent) { }

QValidator::State TolerantSpinBox::validate(QString &input, int &pos) const
{
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state != QValidator::Invalid)
        return state;

    const QString pre = prefix();
    const QString suf = suffix();
    QString number = spinBoxNumber(input, pre, suf);

    int value = 0;
    if (!parseInt(number, value))
        return QValidator::Invalid;

    // For a range of 1 to 100, a typed 250 becomes 100 here, and the prefix and the suffix go back
    // around the corrected number.
    fixup(number);
    input = pre + number + suf;
    return QValidator::Acceptable;
}

void TolerantSpinBox::fixup(QString &input) const
{
    int value = 0;
    if (!parseInt(input, value)) {
        // Text that is not an int is left to QSpinBox's own fixup.
        QSpinBox::fixup(input);
        return;
    }
    if (value < minimum())
        input = QString::number(minimum());
    else if (value > maximum())
        input = QString::number(maximum());
}
