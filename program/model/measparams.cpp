/*
 * Maps stop-trigger names to combo-box indices through one ordered table, and reads and writes the
 * behaviour block of the run file, turning the two older trigger names into their new ones on
 * read.
 */
#include "measparams.h"

#include "jsonfile.h"
#include "paramskeys.h"

namespace {

// The order here is the index order: manual 0, duration 1, total peaks 2, reference peaks 3.
// Pointers are stored so that the table refers to the inline names themselves.
const QString *const names[] = { &stopTriggerNames::manual, &stopTriggerNames::duration,
                                 &stopTriggerNames::totalPeaks, &stopTriggerNames::referencePeaks };
constexpr int nameCount = int(sizeof(names) / sizeof(names[0]));

} // namespace

MeasParams::MeasParams(QObject *parent) : QObject(parent) { }

int MeasParams::stopTriggerIndex(const QString &name)
{
    for (int i = 0; i < nameCount; ++i) {
        // The comparison is exact and case-sensitive, so "manual" returns -1.
        if (*names[i] == name)
            return i;
    }
    return -1;
}

QString MeasParams::stopTriggerName(int index)
{
    return index >= 0 && index < nameCount ? *names[index] : QString();
}

void MeasParams::toJson(QJsonObject &object) const
{
    object.insert(paramsKeys::repeat, repeat);
    object.insert(paramsKeys::stopTrigger, stopTrigger);
    object.insert(paramsKeys::totalPeaks, QString::number(totalPeaks));
    object.insert(paramsKeys::referencePeaks, QString::number(referencePeaks));
    object.insert(paramsKeys::duration, QString::number(duration));
}

void MeasParams::fromJson(const QJsonObject &object)
{
    repeat = object.value(paramsKeys::repeat).toBool();
    QString name = object.value(paramsKeys::stopTrigger).toString();
    // Any other text, an unknown one included, is kept as it stands.
    if (name == stopTriggerNames::pulse)
        name = stopTriggerNames::totalPeaks;
    else if (name == stopTriggerNames::referencePulse)
        name = stopTriggerNames::referencePeaks;
    stopTrigger = name;
    // A limit that is missing or not decimal text reads as 0, not as its default.
    totalPeaks = jsonFile::decimalInt(object.value(paramsKeys::totalPeaks));
    referencePeaks = jsonFile::decimalInt(object.value(paramsKeys::referencePeaks));
    duration = jsonFile::decimalInt(object.value(paramsKeys::duration));
}
