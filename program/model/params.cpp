#include "params.h"

#include "calibrationparams.h"
#include "deviceinitparams.h"
#include "deviceipparams.h"
#include "deviceparams.h"
#include "jsonfile.h"
#include "measparams.h"
#include "peakbinparams.h"
#include "sharedobjects.h"
#include "storageparams.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace {

QString ipText(quint32 ip)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg((ip >> 24) & 0xff)
        .arg((ip >> 16) & 0xff)
        .arg((ip >> 8) & 0xff)
        .arg(ip & 0xff);
}

// Dotted a.b.c.d text as a number; 0 for anything else.
quint32 ipFromText(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return 0;
    quint32 ip = 0;
    for (int i = 1; i <= 4; ++i) {
        const uint octet = match.captured(i).toUInt();
        if (octet > 255)
            return 0;
        ip = (ip << 8) | octet;
    }
    return ip;
}

// An unsigned decimal port; 0 when not a number or above 65535.
quint16 portFromValue(const QJsonValue &value)
{
    bool ok = false;
    const ushort port = value.toString().toUShort(&ok, 10);
    return ok ? port : 0;
}

} // namespace

Params::Params(QObject *parent)
    : QObject(parent), storageParams(new StorageParams), deviceParams(new DeviceParams),
      deviceIPParams(new DeviceIPParams), targetIPParams(new DeviceIPParams),
      deviceInitParams(new DeviceInitParams), measPeakBinParams(new PeakBinParams),
      measCalibrationParams(new CalibrationParams), measParams(new MeasParams),
      verPeakBinParams(new PeakBinParams), verCalibrationParams(new CalibrationParams)
{
    storageParams->load(settingsFilePath(paramsKeys::paramsFile));
    loadRunParams(settingsFilePath(paramsKeys::runFile), true, true, true);
    loadAnalysisParams(false, settingsFilePath(paramsKeys::measHistogramsFile), true, true);
    loadAnalysisParams(true, settingsFilePath(paramsKeys::verHistogramsFile), true, true);
}

Params::~Params()
{
    delete storageParams;
    delete deviceParams;
    delete deviceIPParams;
    delete targetIPParams;
    delete deviceInitParams;
    delete measPeakBinParams;
    delete measCalibrationParams;
    delete measParams;
    delete verPeakBinParams;
    delete verCalibrationParams;
}

bool Params::saveRunParams(const QString &path)
{
    QJsonObject object;
    object.insert(paramsKeys::repeat, measParams->repeat);
    object.insert(paramsKeys::stopTrigger, measParams->stopTrigger);
    object.insert(paramsKeys::totalPeaks, QString::number(measParams->totalPeaks));
    object.insert(paramsKeys::referencePeaks, QString::number(measParams->referencePeaks));
    object.insert(paramsKeys::duration, QString::number(measParams->duration));
    object.insert(paramsKeys::ip, ipText(targetIPParams->ip));
    object.insert(paramsKeys::tcp, QString::number(targetIPParams->tcpPort));
    object.insert(paramsKeys::udp, QString::number(targetIPParams->udpPort));
    object.insert(paramsKeys::triggerSource,
                  paramsKeys::triggerSourcePrefix + QString::number(deviceParams->triggerSource));
    object.insert(paramsKeys::triggerDelay, deviceParams->triggerDelay);
    object.insert(paramsKeys::samplingRate, QString::number(deviceParams->samplingRateIndex));
    return jsonFile::write(path, object);
}

bool Params::loadRunParams(const QString &path, bool connection, bool behaviour, bool device)
{
    QJsonObject object;
    if (!jsonFile::read(path, &object))
        return false;

    if (connection) {
        targetIPParams->ip = ipFromText(object.value(paramsKeys::ip).toString());
        targetIPParams->tcpPort = portFromValue(object.value(paramsKeys::tcp));
        targetIPParams->udpPort = portFromValue(object.value(paramsKeys::udp));
        emit ipLoaded();
    }

    if (behaviour) {
        measParams->repeat = object.value(paramsKeys::repeat).toBool();
        QString stopTrigger = object.value(paramsKeys::stopTrigger).toString();
        if (stopTrigger == stopTriggerNames::pulse)
            stopTrigger = stopTriggerNames::totalPeaks;
        else if (stopTrigger == stopTriggerNames::referencePulse)
            stopTrigger = stopTriggerNames::referencePeaks;
        measParams->stopTrigger = stopTrigger;
        measParams->totalPeaks = jsonFile::decimalInt(object.value(paramsKeys::totalPeaks));
        measParams->referencePeaks = jsonFile::decimalInt(object.value(paramsKeys::referencePeaks));
        measParams->duration = jsonFile::decimalInt(object.value(paramsKeys::duration));
        emit behaviorLoaded();
    }

    if (device) {
        const QString source = object.value(paramsKeys::triggerSource).toString();
        if (!source.startsWith(paramsKeys::triggerSourceMark))
            return false;
        const QChar last = source.back();
        const int triggerSource
            = last >= QLatin1Char('0') && last <= QLatin1Char('9') ? last.unicode() - '0' : 0;
        const double triggerDelay = object.value(paramsKeys::triggerDelay).toDouble();
        const int samplingRateIndex = jsonFile::decimalInt(object.contains(paramsKeys::samplingInterval)
                                                               ? object.value(paramsKeys::samplingInterval)
                                                               : object.value(paramsKeys::samplingRate));
        // The source and the rate index select device registers and time
        // scales, and the delay fills an 8-bit register of 6.4 ns steps: a
        // file must not bring in values the device does not have.
        if (triggerSource < 0 || triggerSource > 1 || samplingRateIndex < 0 || samplingRateIndex > 3
            || !std::isfinite(triggerDelay) || triggerDelay < 0.0
            || triggerDelay > DeviceParams::maxTriggerDelay)
            return false;
        deviceParams->triggerSource = triggerSource;
        deviceParams->triggerDelay = triggerDelay;
        deviceParams->samplingRateIndex = samplingRateIndex;
        emit deviceLoaded();
    }
    return true;
}

bool Params::saveAnalysisParams(bool ver, const QString &path)
{
    QJsonObject object;
    (ver ? verPeakBinParams : measPeakBinParams)->toJson(object);
    (ver ? verCalibrationParams : measCalibrationParams)->toJson(object);
    const QString target = path.isEmpty()
        ? settingsFilePath(ver ? paramsKeys::verHistogramsFile : paramsKeys::measHistogramsFile)
        : path;
    return jsonFile::write(target, object);
}

bool Params::loadAnalysisParams(bool ver, const QString &path, bool peakBin, bool calibration)
{
    QJsonObject object;
    if (path.isEmpty() || !jsonFile::read(path, &object))
        return false;

    bool result = true;
    if (peakBin) {
        if ((ver ? verPeakBinParams : measPeakBinParams)->fromJson(object, false)) {
            if (ver)
                emit verPeakBinLoaded();
            else
                emit measPeakBinLoaded();
        } else {
            // Go on: the user's calibration file must not be lost because
            // the binning was refused.
            result = false;
        }
    }
    if (calibration) {
        if ((ver ? verCalibrationParams : measCalibrationParams)->fromJson(object)) {
            if (ver)
                emit verCalibrationLoaded();
            else
                emit measCalibrationLoaded();
        } else {
            result = false;
        }
    }
    return result;
}
