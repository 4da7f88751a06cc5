#ifndef PARAMSKEYS_H
#define PARAMSKEYS_H

#include <QString>

// File names, folder words, method names, limits and JSON keys of the
// parameter files. The keys are display texts and must never change: files
// written by every earlier version are read with them.
namespace paramsKeys {

// Settings files in the per-user configuration folder.
inline const QString paramsFile = QStringLiteral(".params");
inline const QString runFile = QStringLiteral(".run");
inline const QString measHistogramsFile = QStringLiteral(".meas_histograms");
inline const QString verHistogramsFile = QStringLiteral(".ver_histograms");

// A histogram set's files, all in one place: the set folder "Histograms_<n>"
// under the histograms folder, and in it (with "%1" the set's folder with its
// trailing separator, "%2" the set number) the information file, the
// parameter file and, in histogramFileNames below, the 48 histogram files.
inline const QString histogramsSetFolderPrefix = QStringLiteral("Histograms_");
inline const QString histogramsInformationFile = QStringLiteral("%1histograms%2_information.json");
inline const QString histogramsParamsFile = QStringLiteral("%1histograms%2_params.json");

// Workspace folders under the base directory.
inline const QString measurementFolder = QStringLiteral("measurement");
inline const QString eventCsvFolder = QStringLiteral("event_csv");
inline const QString histogramsFolder = QStringLiteral("histograms");

// Methods that delimit a pulse ("Peak Area").
inline const QString leadingEdge = QStringLiteral("Leading Edge");
inline const QString baseline = QStringLiteral("Baseline");
inline const QString cfd = QStringLiteral("CFD");

// Limits of the analysis parameters read from files.
constexpr double chargeLowerLimit = -5.202e-9; // C
constexpr double chargeUpperLimit = 5.202e-9; // C
constexpr double voltageLowerLimit = -0.254; // V
constexpr double voltageUpperLimit = 0.254; // V
constexpr int timeLowerLimit = 0; // sampling intervals
constexpr int timeUpperLimit = 994; // sampling intervals
// A file may not ask for more bins than this on any axis: the counts size the
// histogram allocations.
constexpr int maxBinCount = 4096;
constexpr int cfdDelayMinimum = 1;
constexpr int cfdDelayMaximum = 999;

// ".params"
inline const QString enableStoring = QStringLiteral("Enable Storing");
inline const QString baseDirectory = QStringLiteral("Base Directory");
inline const QString autoSaveHistogram = QStringLiteral("Auto Save Histogram");
inline const QString maxFileSize = QStringLiteral("Max. File Size");

// ".run" and the run parameter files
inline const QString repeat = QStringLiteral("Repeat");
inline const QString stopTrigger = QStringLiteral("Stop Trigger");
inline const QString totalPeaks = QStringLiteral("Total Peaks");
inline const QString referencePeaks = QStringLiteral("Reference Peaks");
inline const QString duration = QStringLiteral("Duration");
inline const QString ip = QStringLiteral("IP");
inline const QString tcp = QStringLiteral("TCP");
inline const QString udp = QStringLiteral("UDP");
inline const QString triggerSource = QStringLiteral("Trigger Source");
inline const QString triggerDelay = QStringLiteral("Trigger Delay");
inline const QString samplingRate = QStringLiteral("Sampling Rate");
// Text before the input number of "Trigger Source" ("NIM-IN0"); a readable
// value begins with triggerSourceMark.
inline const QString triggerSourcePrefix = QStringLiteral("NIM-IN");
inline const QString triggerSourceMark = QStringLiteral("NIM");
// Older keys: "Sampling Interval" is read in place of "Sampling Rate"; the
// others are only shown by the log book when a run's file has them.
inline const QString samplingInterval = QStringLiteral("Sampling Interval");
inline const QString totalPulse = QStringLiteral("Total Pulse");
inline const QString referencePulse = QStringLiteral("Reference Pulse");
inline const QString drs4Config = QStringLiteral("DRS4 Config");
inline const QString drs4WriteShift = QStringLiteral("DRS4 Write Shift");
inline const QString drs4WriteConfig = QStringLiteral("DRS4 Write Config");
inline const QString drs4DacRofs = QStringLiteral("DRS4 DAC ROFS");
inline const QString drs4DacBias = QStringLiteral("DRS4 DAC BIAS");
inline const QString drs4DacOofs = QStringLiteral("DRS4 DAC OOFS");
inline const QString triggerEdge = QStringLiteral("Trigger Edge");
inline const QString triggerVth = QStringLiteral("Trigger Vth");
inline const QString adcDelay = QStringLiteral("ADC Delay");

// Analysis parameters and calibration file
inline const QString minCharge = QStringLiteral("Min. Charge (pC)");
inline const QString maxCharge = QStringLiteral("Max. Charge (pC)");
inline const QString chargeWidth = QStringLiteral("Charge Width (pC)");
inline const QString minVoltage = QStringLiteral("Min. Voltage (mV)");
inline const QString maxVoltage = QStringLiteral("Max. Voltage (mV)");
inline const QString voltageWidth = QStringLiteral("Voltage Width (mV)");
inline const QString minTime = QStringLiteral("Min. Time (ns)");
inline const QString maxTime = QStringLiteral("Max. Time (ns)");
inline const QString timeWidth = QStringLiteral("Time Width (ns)");
inline const QString referenceChannel = QStringLiteral("Reference Ch.");
inline const QString peakThreshold = QStringLiteral("Peak Threshold");
inline const QString peakEdgeFall = QStringLiteral("Peak Edge Fall");
inline const QString peakArea = QStringLiteral("Peak Area");
inline const QString delayForCfd = QStringLiteral("Delay for CFD");
inline const QString rateForCfd = QStringLiteral("Rate for CFD");
inline const QString calibrationFile = QStringLiteral("Calibration File");
inline const QString enableCalibration = QStringLiteral("Enable Calibration");
// Older analysis keys, read only; each wins over its newer name.
inline const QString referenceChannelOld = QStringLiteral("Reference CH");
inline const QString eventThreshold = QStringLiteral("Event Threshold");
inline const QString eventEdgeFall = QStringLiteral("Event Edge Fall");
inline const QString calibrationEnabled = QStringLiteral("Calibration Enabled");

} // namespace paramsKeys

// Names and keys of the 48 histogram files of a saved set; %1 is the channel.
namespace histogramFileNames {
inline const QString charge1D = QStringLiteral("q_1d_ch%1.json");
inline const QString voltage1D = QStringLiteral("v_1d_ch%1.json");
inline const QString time1D = QStringLiteral("t_1d_ch%1.json");
inline const QString qv2D = QStringLiteral("qv_2d_ch%1.json");
inline const QString vt2D = QStringLiteral("vt_2d_ch%1.json");
inline const QString tq2D = QStringLiteral("tq_2d_ch%1.json");
inline const QString chargeAxis = QStringLiteral("Charge");
inline const QString voltageAxis = QStringLiteral("Voltage");
inline const QString timeAxis = QStringLiteral("Time");
inline const QString channelKey = QStringLiteral("Ch.");
inline const QString axisKey = QStringLiteral("Axis");
inline const QString xAxisKey = QStringLiteral("X-Axis");
inline const QString yAxisKey = QStringLiteral("Y-Axis");
inline const QString valuesKey = QStringLiteral("Values");
inline const QString underflowKey = QStringLiteral("Out of Min.");
inline const QString overflowKey = QStringLiteral("Out of Max.");
} // namespace histogramFileNames

#endif // PARAMSKEYS_H
