#include "tolerantdoublespinbox.h"

#include "spinboxtext.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

// C locale ("." as the decimal point). "nan" counts as no number: it would
// pass every range test and leave the box without a usable value.
bool parseDouble(const QString &text, double &value)
{
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && !std::isnan(value);
}

} // namespace

TolerantDoubleSpinBox::TolerantDoubleSpinBox(QWidget *parent) : QDoubleSpinBox(parent) { }

QValidator::State TolerantDoubleSpinBox::validate(QString &input, int &pos) const
{
    const QValidator::State state = QDoubleSpinBox::validate(input, pos);
    if (state != QValidator::Invalid)
        return state;

    const QString pre = prefix();
    const QString suf = suffix();
    QString number = spinBoxNumber(input, pre, suf);

    double value = 0.0;
    if (!parseDouble(number, value))
        return QValidator::Invalid;

    // Exponent notation is never corrected; the whole text counts, so a
    // prefix or suffix with an "e" switches the correction off.
    static const QRegularExpression exponent(QStringLiteral("[eE]"));
    if (input.contains(exponent))
        return QValidator::Invalid;

    fixup(number);
    input = pre + number + suf;
    return QValidator::Acceptable;
}

void TolerantDoubleSpinBox::fixup(QString &input) const
{
    const QStringList parts = input.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() == 2 && parts.at(1).size() > decimals())
        input.chop(parts.at(1).size() - decimals());

    double value = 0.0;
    if (!parseDouble(input, value)) {
        QDoubleSpinBox::fixup(input);
        return;
    }
    if (value < minimum())
        value = minimum();
    else if (value > maximum())
        value = maximum();
    input = textFromValue(value);
}
