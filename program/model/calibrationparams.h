#ifndef CALIBRATIONPARAMS_H
#define CALIBRATIONPARAMS_H

#include <QString>

class QJsonObject;

// Path of the calibration file the analyser applies.
class CalibrationParams
{
public:
    CalibrationParams() = default;
    CalibrationParams(const CalibrationParams &other) = default;
    CalibrationParams &operator=(const CalibrationParams &other) = default;

    bool operator==(const CalibrationParams &other) const { return calibrationFile == other.calibrationFile; }
    bool operator!=(const CalibrationParams &other) const { return !(*this == other); }

    // Sets "Calibration File"; never writes the older switch keys.
    void toJson(QJsonObject &object) const;
    // False, path unchanged, when an older file switched calibration off.
    bool fromJson(const QJsonObject &object);

    QString calibrationFile;
};

#endif // CALIBRATIONPARAMS_H
