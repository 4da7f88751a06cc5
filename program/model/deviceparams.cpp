#include "deviceparams.h"

#include "jsonfile.h"
#include "paramskeys.h"

#include <cmath>

namespace {

// Rounds half up at one decimal. Kept as a double so a NaN or huge delay
// never goes through an int conversion.
double oneDecimal(double value)
{
    const double scaled = value * 10.0;
    const double down = std::floor(scaled);
    return scaled - down >= 0.5 ? std::ceil(scaled) : down;
}

} // namespace

DeviceParams::DeviceParams(QObject *parent) : QObject(parent) { }

double DeviceParams::samplingInterval() const
{
    switch (samplingRateIndex) {
    case 0:
        return 1e-9;
    case 1:
        return 5e-10;
    case 2:
        return 3e-10;
    case 3:
        // The double product, one step above the literal 2e-10: bin counts
        // computed from time ranges depend on the exact value.
        return 1e-9 * 0.2;
    default:
        return 0.0;
    }
}

bool DeviceParams::operator==(const DeviceParams &other) const
{
    return triggerSource == other.triggerSource && oneDecimal(triggerDelay) == oneDecimal(other.triggerDelay)
        && samplingRateIndex == other.samplingRateIndex;
}

void DeviceParams::toJson(QJsonObject &object) const
{
    object.insert(paramsKeys::triggerSource,
                  paramsKeys::triggerSourcePrefix + QString::number(triggerSource));
    object.insert(paramsKeys::triggerDelay, triggerDelay);
    object.insert(paramsKeys::samplingRate, QString::number(samplingRateIndex));
}

bool DeviceParams::fromJson(const QJsonObject &object)
{
    const QString source = object.value(paramsKeys::triggerSource).toString();
    if (!source.startsWith(paramsKeys::triggerSourceMark))
        return false;
    const QChar last = source.back();
    const int sourceIndex = last >= QLatin1Char('0') && last <= QLatin1Char('9') ? last.unicode() - '0' : 0;
    const double delay = object.value(paramsKeys::triggerDelay).toDouble();
    const int rateIndex = jsonFile::decimalInt(object.contains(paramsKeys::samplingInterval)
                                                   ? object.value(paramsKeys::samplingInterval)
                                                   : object.value(paramsKeys::samplingRate));
    // The source and the rate index select device registers and time
    // scales, and the delay fills an 8-bit register of 6.4 ns steps: a file
    // must not bring in values the device does not have.
    if (sourceIndex < 0 || sourceIndex > 1 || rateIndex < 0 || rateIndex > 3 || !std::isfinite(delay)
        || delay < 0.0 || delay > maxTriggerDelay)
        return false;
    triggerSource = sourceIndex;
    triggerDelay = delay;
    samplingRateIndex = rateIndex;
    return true;
}
