/*
 * Converts the analysis parameter record to and from a JSON object, whose numbers are in pC, mV
 * and whole sampling intervals while the record holds C, V and intervals. toJson writes every key.
 * fromJson first copies the record, then reads the keys with older names winning over newer ones,
 * checks or clamps the range edges against the paramsKeys limits, and finally runs isValid. If any
 * step fails, the copy is put back, so a caller never sees a half-read record. isValid relies on
 * binsFit, which keeps each axis finite, ordered and within maxBinCount bins.
 */
#include "peakbinparams.h"

#include "jsonfile.h"
#include "paramskeys.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// Scale factors between file units and record units: a file's "Min. Charge (pC)" of -100 becomes
// -100 * 1e-12 = -1e-10 C, and a "Max. Voltage (mV)" of 100 becomes 0.1 V.
constexpr double pico = 1e-12;
constexpr double milli = 0.001;

// True when the range can be cut into at most maxBinCount bins. For example, time 0 to 994 with
// width 10 gives ceil(99.4) = 100 bins, which fits. The negated comparisons also reject NaN, and
// the last isfinite check catches a quotient that overflows to infinity when a huge range meets a
// tiny width.
bool binsFit(double min, double max, double width)
{
    if (!std::isfinite(min) || !std::isfinite(max) || !std::isfinite(width))
        return false;
    if (!(width > 0) || !(min < max))
        return false;
    const double bins = std::ceil((max - min) / width);
    return std::isfinite(bins) && bins <= paramsKeys::maxBinCount;
}

// The value under the older key when the object has it, else under the newer.
QJsonValue olderFirst(const QJsonObject &object, const QString &older, const QString &newer)
{
    return object.contains(older) ? object.value(older) : object.value(newer);
}

} // namespace

// The per-channel arrays have no member initializers, so they are filled here with a 0 V threshold
// and rising edges. The peak area starts as the leading-edge method.
PeakBinParams::PeakBinParams() : peakArea(paramsKeys::leadingEdge)
{
    for (int i = 0; i < channelCount; ++i) {
        threshold[i] = 0.0;
        edgeFall[i] = false;
    }
}

bool PeakBinParams::operator==(const PeakBinParams &other) const
{
    if (chargeMin != other.chargeMin || chargeMax != other.chargeMax || chargeWidth != other.chargeWidth
        || voltageMin != other.voltageMin || voltageMax != other.voltageMax
        || voltageWidth != other.voltageWidth || timeMin != other.timeMin || timeMax != other.timeMax
        || timeWidth != other.timeWidth || referenceChannel != other.referenceChannel
        || peakArea != other.peakArea || cfdDelay != other.cfdDelay || cfdRate != other.cfdRate)
        return false;
    for (int i = 0; i < channelCount; ++i) {
        if (threshold[i] != other.threshold[i] || edgeFall[i] != other.edgeFall[i])
            return false;
    }
    return true;
}

void PeakBinParams::toJson(QJsonObject &object) const
{
    // Divides by the scale factors so the file holds pC and mV, the units named in the keys.
    object.insert(paramsKeys::minCharge, chargeMin / pico);
    object.insert(paramsKeys::maxCharge, chargeMax / pico);
    object.insert(paramsKeys::chargeWidth, chargeWidth / pico);
    object.insert(paramsKeys::minVoltage, voltageMin / milli);
    object.insert(paramsKeys::maxVoltage, voltageMax / milli);
    object.insert(paramsKeys::voltageWidth, voltageWidth / milli);
    // Integer fields are written as decimal strings; fromJson reads them back with
    // jsonFile::decimalInt, so the two must stay paired.
    object.insert(paramsKeys::minTime, QString::number(timeMin));
    object.insert(paramsKeys::maxTime, QString::number(timeMax));
    object.insert(paramsKeys::timeWidth, QString::number(timeWidth));
    object.insert(paramsKeys::referenceChannel, QString::number(referenceChannel));
    QJsonArray thresholds;
    QJsonArray edges;
    for (int i = 0; i < channelCount; ++i) {
        thresholds.append(threshold[i]);
        edges.append(edgeFall[i]);
    }
    object.insert(paramsKeys::peakThreshold, thresholds);
    object.insert(paramsKeys::peakEdgeFall, edges);
    object.insert(paramsKeys::peakArea, peakArea);
    object.insert(paramsKeys::delayForCfd, QString::number(cfdDelay));
    object.insert(paramsKeys::rateForCfd, cfdRate);
}

bool PeakBinParams::fromJson(const QJsonObject &object, bool clamp)
{
    // Snapshot taken before any field changes, restored on every failing return.
    const PeakBinParams previous(*this);

    // A missing or non-array key gives an empty array. QJsonArray::at then returns an undefined
    // value for each channel, which reads as threshold 0 and rising edge.
    const QJsonArray thresholds
        = olderFirst(object, paramsKeys::eventThreshold, paramsKeys::peakThreshold).toArray();
    const QJsonArray edges
        = olderFirst(object, paramsKeys::eventEdgeFall, paramsKeys::peakEdgeFall).toArray();
    for (int i = 0; i < channelCount; ++i) {
        threshold[i] = thresholds.at(i).toDouble();
        edgeFall[i] = edges.at(i).toBool();
    }

    // A missing key reads as 0. If both edges of an axis are missing, min equals max, and isValid
    // rejects the record further down.
    chargeMin = object.value(paramsKeys::minCharge).toDouble() * pico;
    chargeMax = object.value(paramsKeys::maxCharge).toDouble() * pico;
    chargeWidth = object.value(paramsKeys::chargeWidth).toDouble() * pico;
    voltageMin = object.value(paramsKeys::minVoltage).toDouble() * milli;
    voltageMax = object.value(paramsKeys::maxVoltage).toDouble() * milli;
    voltageWidth = object.value(paramsKeys::voltageWidth).toDouble() * milli;

    timeMin = jsonFile::decimalInt(object.value(paramsKeys::minTime));
    timeMax = jsonFile::decimalInt(object.value(paramsKeys::maxTime));
    timeWidth = jsonFile::decimalInt(object.value(paramsKeys::timeWidth));

    // With clamping, a file asking for time 0 to 1000 is read as 0 to 994. Strict mode instead
    // fails the read and keeps the previous record. Only the outer edges are checked here; widths
    // and ordering are left to isValid.
    if (clamp) {
        chargeMin = std::max(chargeMin, paramsKeys::chargeLowerLimit);
        chargeMax = std::min(chargeMax, paramsKeys::chargeUpperLimit);
        voltageMin = std::max(voltageMin, paramsKeys::voltageLowerLimit);
        voltageMax = std::min(voltageMax, paramsKeys::voltageUpperLimit);
        timeMin = std::max(timeMin, paramsKeys::timeLowerLimit);
        timeMax = std::min(timeMax, paramsKeys::timeUpperLimit);
    } else if (chargeMin < paramsKeys::chargeLowerLimit || chargeMax > paramsKeys::chargeUpperLimit
               || voltageMin < paramsKeys::voltageLowerLimit || voltageMax > paramsKeys::voltageUpperLimit
               || timeMin < paramsKeys::timeLowerLimit || timeMax > paramsKeys::timeUpperLimit) {
        *this = previous;
        return false;
    }

    referenceChannel = jsonFile::decimalInt(
        olderFirst(object, paramsKeys::referenceChannelOld, paramsKeys::referenceChannel));

    // Files without "Peak Area" leave the current method, CFD delay and rate untouched rather than
    // resetting them.
    if (object.contains(paramsKeys::peakArea)) {
        peakArea = object.value(paramsKeys::peakArea).toString();
        cfdDelay = jsonFile::decimalInt(object.value(paramsKeys::delayForCfd));
        cfdRate = object.value(paramsKeys::rateForCfd).toDouble();
    }

    // These values size the histogram allocations and index per-channel
    // arrays in the analyser: a file must not get them past this point.
    if (!isValid()) {
        *this = previous;
        return false;
    }
    return true;
}

bool PeakBinParams::isValid() const
{
    // Time bounds are ints, but they pass through the same double-based check as charge and
    // voltage.
    if (!binsFit(chargeMin, chargeMax, chargeWidth) || !binsFit(voltageMin, voltageMax, voltageWidth)
        || !binsFit(timeMin, timeMax, timeWidth))
        return false;
    if (referenceChannel < 0 || referenceChannel >= channelCount)
        return false;
    // The rate only has to be finite; no range is enforced on it.
    if (cfdDelay < paramsKeys::cfdDelayMinimum || cfdDelay > paramsKeys::cfdDelayMaximum
        || !std::isfinite(cfdRate))
        return false;
    for (int i = 0; i < channelCount; ++i) {
        if (!std::isfinite(threshold[i]))
            return false;
    }
    return true;
}
