#ifndef DEVICEPARAMS_H
#define DEVICEPARAMS_H

#include <QJsonObject>
#include <QObject>

// Trigger and sampling rate of the digitizer.
class DeviceParams : public QObject
{
public:
    // The longest trigger delay the device takes: 255 steps of 6.4 ns.
    static constexpr double maxTriggerDelay = 1632.0; // ns

    explicit DeviceParams(QObject *parent = nullptr);

    int getTriggerSource() const { return triggerSource; }
    double getTriggerDelay() const { return triggerDelay; }
    int getSamplingRateIndex() const { return samplingRateIndex; }
    void setTriggerSource(int source) { triggerSource = source; }
    void setTriggerDelay(double delayNs) { triggerDelay = delayNs; }
    void setSamplingRateIndex(int index) { samplingRateIndex = index; }

    // Seconds per sample for samplingRateIndex; 0.0 for an unknown index.
    double samplingInterval() const;

    // Trigger delays are compared at one decimal (the trigger dialog shows
    // one), the rest exactly.
    bool operator==(const DeviceParams &other) const;
    bool operator!=(const DeviceParams &other) const { return !(*this == other); }

    // The device block of the run file: "Trigger Source", "Trigger Delay",
    // "Sampling Rate" ("Sampling Interval" in older files). fromJson takes
    // nothing and returns false when the source or the rate is not one the
    // device has or the delay is not finite or outside 0 ... maxTriggerDelay.
    void toJson(QJsonObject &object) const;
    bool fromJson(const QJsonObject &object);

    int triggerSource = 0; // 0 = NIM-IN0, 1 = NIM-IN1
    double triggerDelay = 0.0; // ns
    int samplingRateIndex = 0; // 0 = 1, 1 = 2, 2 = 10/3, 3 = 5 GS/s
};

#endif // DEVICEPARAMS_H
