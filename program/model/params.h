#ifndef PARAMS_H
#define PARAMS_H

#include "paramskeys.h"

#include <QObject>
#include <QString>

class CalibrationParams;
class DeviceIPParams;
class DeviceInitParams;
class DeviceParams;
class MeasParams;
class PeakBinParams;
class StorageParams;

// Owner of every user parameter and of their settings files. Each load is
// announced by a signal so that open forms refresh their widgets.
class Params : public QObject
{
    Q_OBJECT
public:
    // Creates the records and loads ".params", ".run", ".meas_histograms" and
    // ".ver_histograms" from the configuration folder, ignoring the results.
    explicit Params(QObject *parent = nullptr);
    ~Params() override;

    // Writes the run format (behaviour, connection target, trigger and
    // sampling rate) atomically; false when the file could not be written.
    bool saveRunParams(const QString &path);
    // Reads the blocks whose flags are set, in the order connection,
    // behaviour, device. False when the file is missing or not a JSON object
    // (nothing changes), or when the device block cannot be used (the
    // earlier blocks stay read).
    bool loadRunParams(const QString &path, bool connection, bool behaviour, bool device);

    // Writes the measurement set (ver false) or the log-book set (ver true);
    // an empty path means that set's file in the configuration folder.
    bool saveAnalysisParams(bool ver, const QString &path);
    // Reads into the measurement set (ver false) or the log-book set. The
    // calibration path is read even when the analysis part fails; the result
    // is true only when every requested part was taken. Strict by default;
    // with clamp, range edges beyond the readers' limits are moved onto them,
    // as the analysis-parameter dialog shows them.
    bool loadAnalysisParams(bool ver, const QString &path, bool peakBin, bool calibration,
                            bool clamp = false);

    StorageParams *storageParams;
    DeviceParams *deviceParams;
    DeviceIPParams *deviceIPParams;
    DeviceIPParams *targetIPParams;
    DeviceInitParams *deviceInitParams;
    PeakBinParams *measPeakBinParams;
    CalibrationParams *measCalibrationParams;
    MeasParams *measParams;
    PeakBinParams *verPeakBinParams;
    CalibrationParams *verCalibrationParams;

signals:
    void ipLoaded();
    void behaviorLoaded();
    void deviceLoaded();
    void measPeakBinLoaded();
    void measCalibrationLoaded();
    void verPeakBinLoaded();
    void verCalibrationLoaded();

private:
    Q_DISABLE_COPY(Params)
};

#endif // PARAMS_H
