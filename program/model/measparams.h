#ifndef MEASPARAMS_H
#define MEASPARAMS_H

#include <QJsonObject>
#include <QObject>
#include <QString>

// Stop-trigger names; the index of each is its place in the measurement
// form's combo box.
namespace stopTriggerNames {
inline const QString manual = QStringLiteral("Manual");
inline const QString duration = QStringLiteral("Duration");
inline const QString totalPeaks = QStringLiteral("TotalPeaks");
inline const QString referencePeaks = QStringLiteral("ReferencePeaks");
// Older names, understood when a file is read and never written.
inline const QString pulse = QStringLiteral("Pulse"); // TotalPeaks
inline const QString referencePulse = QStringLiteral("ReferencePulse"); // ReferencePeaks
} // namespace stopTriggerNames

// Repeat and stop trigger of a measurement.
class MeasParams : public QObject
{
public:
    explicit MeasParams(QObject *parent = nullptr);

    // 0 to 3 for the four names (exact match), -1 for anything else.
    static int stopTriggerIndex(const QString &name);
    // The name for 0 to 3, an empty text otherwise.
    static QString stopTriggerName(int index);

    // The behaviour block of the run file: repeat, stop trigger (older names
    // read as their new ones) and the three limits as decimal text.
    void toJson(QJsonObject &object) const;
    void fromJson(const QJsonObject &object);

    bool repeat = false;
    QString stopTrigger = stopTriggerNames::manual;
    int totalPeaks = 1000;
    int referencePeaks = 1000;
    int duration = 60; // s
};

#endif // MEASPARAMS_H
