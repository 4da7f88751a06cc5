/*
 * Writes the calibration path to JSON and reads it back, honouring an older on/off switch.
 */
#include "calibrationparams.h"

#include "paramskeys.h"

#include <QJsonObject>

void CalibrationParams::toJson(QJsonObject &object) const
{
    object.insert(paramsKeys::calibrationFile, calibrationFile);
}

bool CalibrationParams::fromJson(const QJsonObject &object)
{
    // The newer switch key wins when both are present; with neither, the path is read.
    if (object.contains(paramsKeys::enableCalibration)) {
        if (!object.value(paramsKeys::enableCalibration).toBool())
            return false;
    } else if (object.contains(paramsKeys::calibrationEnabled)) {
        if (!object.value(paramsKeys::calibrationEnabled).toBool())
            return false;
    }
    // A missing path key reads as an empty path.
    calibrationFile = object.value(paramsKeys::calibrationFile).toString();
    return true;
}
