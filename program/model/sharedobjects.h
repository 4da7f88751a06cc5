#ifndef SHAREDOBJECTS_H
#define SHAREDOBJECTS_H

#include "digitizergeometry.h"

#include <QObject>
#include <QString>

class QStatusBar;
class QWidget;

class Analyzer;
class DeviceClient;
class ExecutionStatus;
class GraphStatus;
class Params;

namespace executionStatusTexts {
inline const QString idle = QStringLiteral("Idle");
inline const QString running = QStringLiteral("Running");
inline const QString creatingCalibrationFile = QStringLiteral("Creating Calibration File");
} // namespace executionStatusTexts

namespace graphStatusTexts {
inline const QString noData = QStringLiteral("No Data");
inline const QString measurement = QStringLiteral("Measurement");
inline const QString rawDataFile = QStringLiteral("Raw Data File");
inline const QString histogramFile = QStringLiteral("Histogram File");
} // namespace graphStatusTexts

namespace statusBarMessages {
inline const QString measurementStarted = QStringLiteral("Measurement started.");
inline const QString measurementFinished = QStringLiteral("Measurement finished.");
inline const QString startedCreatingCalibrationData = QStringLiteral("Started creating calibration data.");
inline const QString finishedCreatingCalibrationData = QStringLiteral("Finished creating calibration data.");
inline const QString cancelledCreatingCalibrationData
    = QStringLiteral("Cancelled creating calibration data.");
inline const QString changedAnalysisParameter = QStringLiteral("Changed analysis parameter.");
inline const QString changedTriggerOrSamplingRate = QStringLiteral("Changed trigger or sampling rate.");
inline const QString changedIPAddressOrPortNumber = QStringLiteral("Changed IP address or port number.");
inline const QString changedOptions = QStringLiteral("Changed options.");
inline const QString connectionTimedOut = QStringLiteral("Connection timed out.");
inline const QString triedToResetVellinet
    = QStringLiteral("Tried to reset Vellinet. Please wait a few ten seconds.");
} // namespace statusBarMessages

// Registry of the program-wide singletons. The main window fills it once at
// start-up; nothing resets or frees them.
class SharedObjects : public QObject
{
    Q_OBJECT
public:
    static QStatusBar *statusBar;
    static GraphStatus *graphStatus;
    static ExecutionStatus *executionStatus;
    static Analyzer *analyzer;
    static DeviceClient *deviceClient;
    static Params *params;

public slots:
    // Shows text for 10 s on the registered status bar; does nothing before
    // one is registered.
    static void setStatusBarText(QString text);
};

// Shows, activates and raises widget; adjusts its size afterwards only when
// asked and the widget was hidden before.
void showWindow(QWidget *widget, bool adjust);

// Full path of a settings file in the per-user configuration folder (the
// executable's folder when there is none); the folder is created on demand.
QString settingsFilePath(const QString &fileName);

// Modal two-button box titled "question"; true only when yesText was clicked.
bool askQuestion(const QString &text, const QString &yesText, const QString &noText, QWidget *parent);

#endif // SHAREDOBJECTS_H
