#ifndef SPINBOXTEXT_H
#define SPINBOXTEXT_H

#include <QString>

// The number part of a spin box text: the prefix and the suffix come off
// where the text still carries them.
inline QString spinBoxNumber(const QString &input, const QString &prefix, const QString &suffix)
{
    QString number = input;
    if (input.startsWith(prefix))
        number.remove(0, prefix.size());
    if (input.endsWith(suffix))
        number.chop(suffix.size());
    return number;
}

#endif // SPINBOXTEXT_H
