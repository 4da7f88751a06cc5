/*
 * Creates every parameter record, owns them through raw pointers deleted in the destructor, and
 * ties them to files. The run file holds the measurement, connection-target and device blocks in
 * one JSON object. Each analysis file holds a peak/bin set and a calibration set, for either the
 * measurement side or the log-book side. Every load announces each block it took with that block's
 * own signal.
 */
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

Params::Params(QObject *parent)
    : QObject(parent), storageParams(new StorageParams), deviceParams(new DeviceParams),
      deviceIPParams(new DeviceIPParams), targetIPParams(new DeviceIPParams),
      deviceInitParams(new DeviceInitParams), measPeakBinParams(new PeakBinParams),
      measCalibrationParams(new CalibrationParams), measParams(new MeasParams),
      verPeakBinParams(new PeakBinParams), verCalibrationParams(new CalibrationParams)
{
    storageParams->load(settingsFilePath(paramsKeys::paramsFile));
    // The results are ignored: a missing or broken file leaves the records at their constructor
    // defaults.
    loadRunParams(settingsFilePath(paramsKeys::runFile), true, true, true);
    // clamp stays at its default of false, so the startup files are read strictly.
    loadAnalysisParams(false, settingsFilePath(paramsKeys::measHistogramsFile), true, true);
    loadAnalysisParams(true, settingsFilePath(paramsKeys::verHistogramsFile), true, true);
}

Params::~Params()
{
    // The records are created without a QObject parent, so each one is deleted here;
    // deviceIPParams holds the EEPROM values and targetIPParams the connection target.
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
    // All three blocks write into one object, so a later block would overwrite an equal key from
    // an earlier one.
    measParams->toJson(object);
    targetIPParams->toJson(object);
    deviceParams->toJson(object);
    return jsonFile::write(path, object);
}

bool Params::loadRunParams(const QString &path, bool connection, bool behaviour, bool device)
{
    QJsonObject object;
    // This read is strict: a file that is not a JSON object changes no record and emits no signal.
    if (!jsonFile::read(path, &object))
        return false;
    if (connection) {
        // Each signal follows its own block, so a slot already sees that block updated.
        targetIPParams->fromJson(object);
        emit ipLoaded();
    }
    if (behaviour) {
        measParams->fromJson(object);
        emit behaviorLoaded();
    }
    if (device) {
        if (!deviceParams->fromJson(object))
            return false;
        emit deviceLoaded();
    }
    return true;
}

bool Params::saveAnalysisParams(bool ver, const QString &path)
{
    QJsonObject object;
    (ver ? verPeakBinParams : measPeakBinParams)->toJson(object);
    (ver ? verCalibrationParams : measCalibrationParams)->toJson(object);
    // An empty path writes the default file, whereas loadAnalysisParams returns false for an empty
    // path.
    const QString target = path.isEmpty()
        ? settingsFilePath(ver ? paramsKeys::verHistogramsFile : paramsKeys::measHistogramsFile)
        : path;
    return jsonFile::write(target, object);
}

bool Params::loadAnalysisParams(bool ver, const QString &path, bool peakBin, bool calibration, bool clamp)
{
    QJsonObject object;
    if (path.isEmpty() || !jsonFile::read(path, &object))
        return false;

    bool result = true;
    if (peakBin) {
        // clamp reaches only the peak/bin reader; the calibration reader takes none.
        if ((ver ? verPeakBinParams : measPeakBinParams)->fromJson(object, clamp)) {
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
            // A peak/bin set taken above stays taken even though the overall result becomes false.
            result = false;
        }
    }
    return result;
}
