#include "deviceparams.h"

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
