#include "measparams.h"

namespace {

const QString *const names[] = { &stopTriggerNames::manual, &stopTriggerNames::duration,
                                 &stopTriggerNames::totalPeaks, &stopTriggerNames::referencePeaks };
constexpr int nameCount = int(sizeof(names) / sizeof(names[0]));

} // namespace

MeasParams::MeasParams(QObject *parent) : QObject(parent) { }

int MeasParams::stopTriggerIndex(const QString &name)
{
    for (int i = 0; i < nameCount; ++i) {
        if (*names[i] == name)
            return i;
    }
    return -1;
}

QString MeasParams::stopTriggerName(int index)
{
    return index >= 0 && index < nameCount ? *names[index] : QString();
}
