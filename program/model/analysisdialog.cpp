/*
 * Edits the peak and bin parameters and the calibration path shown in pC, mV, percent and sampling
 * intervals, converting to and from the stored records in volts, coulombs and fractions. The form
 * is refilled from the records whenever it is shown or cancelled, and read back into a fresh
 * record for comparison and checks. OK is enabled only while the form differs from the records and
 * buttonsEnabled is set, which disableButtons and enableButtons toggle. Accepting checks ranges,
 * bin counts and the calibration file, then overwrites both records and emits applied.
 */
#include "analysisdialog.h"
#include "ui_analysisdialog.h"

#include "calibrationparams.h"
#include "params.h"
#include "paramskeys.h"
#include "peakbinparams.h"
#include "sharedobjects.h"
#include "storageparams.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Stored values are divided by these for display and multiplied on reading: a stored 2e-12 C shows
// as 2 pC and reads back as 2e-12.
constexpr double picoCoulomb = 1e-12; // C per pC shown
constexpr double milliVolt = 0.001; // V per mV shown
// cfdRate is stored as a fraction: 0.3 shows as 30.
constexpr double percent = 100.0;

const QString warningTitle = QStringLiteral("warning");

// No bounds check: channel must be 0 to channelCount - 1, as in the loops that call it.
QDoubleSpinBox *thresholdBox(const Ui::AnalysisDialog *ui, int channel)
{
    QDoubleSpinBox *const boxes[channelCount]
        = { ui->doubleSpinBox_threshold_1, ui->doubleSpinBox_threshold_2, ui->doubleSpinBox_threshold_3,
            ui->doubleSpinBox_threshold_4, ui->doubleSpinBox_threshold_5, ui->doubleSpinBox_threshold_6,
            ui->doubleSpinBox_threshold_7, ui->doubleSpinBox_threshold_8 };
    return boxes[channel];
}

QComboBox *edgeBox(const Ui::AnalysisDialog *ui, int channel)
{
    QComboBox *const boxes[channelCount]
        = { ui->comboBox_edge_1, ui->comboBox_edge_2, ui->comboBox_edge_3, ui->comboBox_edge_4,
            ui->comboBox_edge_5, ui->comboBox_edge_6, ui->comboBox_edge_7, ui->comboBox_edge_8 };
    return boxes[channel];
}

} // namespace

AnalysisDialog::AnalysisDialog(PeakBinParams *params, CalibrationParams *calibration, int samplingRateIndex,
                               QWidget *parent)
    : QDialog(parent, Qt::WindowFlags()), ui(new Ui::AnalysisDialog), params(params), calibration(calibration)
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // updateButtons compares the widgets with the records, so the widgets must be filled first or
    // OK would start enabled.
    assignValues();
    updateButtons();
    updateSamplingRate(samplingRateIndex);

    connect(this, &AnalysisDialog::statusBarText, this, &SharedObjects::setStatusBarText);
}

AnalysisDialog::~AnalysisDialog()
{
    delete ui;
}

void AnalysisDialog::assignValues()
{
    ui->doubleSpinBox_fromCharge->setValue(params->chargeMin / picoCoulomb);
    ui->doubleSpinBox_toCharge->setValue(params->chargeMax / picoCoulomb);
    ui->doubleSpinBox_chargeWidth->setValue(params->chargeWidth / picoCoulomb);
    ui->doubleSpinBox_fromVoltage->setValue(params->voltageMin / milliVolt);
    ui->doubleSpinBox_toVoltage->setValue(params->voltageMax / milliVolt);
    ui->doubleSpinBox_voltageWidth->setValue(params->voltageWidth / milliVolt);
    ui->spinBox_fromTime->setValue(params->timeMin);
    ui->spinBox_toTime->setValue(params->timeMax);
    ui->spinBox_timeWidth->setValue(params->timeWidth);
    ui->comboBox_reference->setCurrentIndex(params->referenceChannel);

    // In the exclusive group an unknown method leaves the checked button as it is.
    ui->radioButton_le->setChecked(params->peakArea == paramsKeys::leadingEdge);
    ui->radioButton_cfd->setChecked(params->peakArea == paramsKeys::cfd);
    ui->radioButton_baseline->setChecked(params->peakArea == paramsKeys::baseline);

    ui->spinBox_cfdDelay->setValue(params->cfdDelay);
    ui->doubleSpinBox_cfdRate->setValue(params->cfdRate * percent);

    for (int c = 0; c < channelCount; ++c) {
        thresholdBox(ui, c)->setValue(params->threshold[c] / milliVolt);
        // Index 1 is a falling edge and any other setting a rising one; readValues reads it back
        // the same way.
        edgeBox(ui, c)->setCurrentIndex(params->edgeFall[c] ? 1 : 0);
    }

    ui->textEdit_calibrationFile->setPlainText(calibration->calibrationFile);
}

PeakBinParams AnalysisDialog::readValues() const
{
    PeakBinParams r;
    r.chargeMin = ui->doubleSpinBox_fromCharge->value() * picoCoulomb;
    r.chargeMax = ui->doubleSpinBox_toCharge->value() * picoCoulomb;
    r.chargeWidth = ui->doubleSpinBox_chargeWidth->value() * picoCoulomb;
    r.voltageMin = ui->doubleSpinBox_fromVoltage->value() * milliVolt;
    r.voltageMax = ui->doubleSpinBox_toVoltage->value() * milliVolt;
    r.voltageWidth = ui->doubleSpinBox_voltageWidth->value() * milliVolt;
    r.timeMin = ui->spinBox_fromTime->value();
    r.timeMax = ui->spinBox_toTime->value();
    r.timeWidth = ui->spinBox_timeWidth->value();
    r.referenceChannel = ui->comboBox_reference->currentIndex();

    // With neither of the first two buttons checked the method reads as baseline.
    if (ui->radioButton_le->isChecked())
        r.peakArea = paramsKeys::leadingEdge;
    else if (ui->radioButton_cfd->isChecked())
        r.peakArea = paramsKeys::cfd;
    else
        r.peakArea = paramsKeys::baseline;

    r.cfdDelay = ui->spinBox_cfdDelay->value();
    r.cfdRate = ui->doubleSpinBox_cfdRate->value() / percent;

    for (int c = 0; c < channelCount; ++c) {
        r.threshold[c] = thresholdBox(ui, c)->value() * milliVolt;
        r.edgeFall[c] = edgeBox(ui, c)->currentIndex() == 1;
    }
    return r;
}

CalibrationParams AnalysisDialog::readCalibration() const
{
    CalibrationParams c;
    c.calibrationFile = ui->textEdit_calibrationFile->toPlainText();
    return c;
}

// Rebuilds the comparison from the widgets on each call, so it must be called after any change to
// the form or the records.
void AnalysisDialog::updateButtons()
{
    const PeakBinParams r = readValues();
    const bool unchanged = r == *params && readCalibration() == *calibration;
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!unchanged && buttonsEnabled);
    // The CFD settings are editable only while the CFD method is selected.
    ui->groupBox_cfd->setEnabled(r.peakArea == paramsKeys::cfd);
}

// Keeps OK off whatever is edited until enableButtons is called.
void AnalysisDialog::disableButtons()
{
    buttonsEnabled = false;
    updateButtons();
}

void AnalysisDialog::enableButtons()
{
    buttonsEnabled = true;
    updateButtons();
}

void AnalysisDialog::updateSamplingRate(int sampling_rate_index)
{
    // Times stay whole sampling intervals; the suffix tells how many ns one is.
    QString suffix;
    // Index 0 shows no suffix; every index other than 0, 1 and 2, negatives included, takes the
    // default suffix.
    switch (sampling_rate_index) {
    case 0:
        break;
    case 1:
        suffix = QStringLiteral(" x 1/2");
        break;
    case 2:
        suffix = QStringLiteral(" x 3/10");
        break;
    default:
        suffix = QStringLiteral(" x 1/5");
        break;
    }
    ui->spinBox_fromTime->setSuffix(suffix);
    ui->spinBox_toTime->setSuffix(suffix);
    ui->spinBox_timeWidth->setSuffix(suffix);
}

// Without shared parameters the folder is empty and the file dialog opens at its default place.
void AnalysisDialog::onToolButtonClicked()
{
    QString folder;
    if (SharedObjects::params) {
        folder = QDir(SharedObjects::params->storageParams->baseDir).path() + QStringLiteral("/calibration");
        if (!QDir(folder).exists())
            QDir().mkpath(folder);
    }

    const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Open File"), folder,
                                                      tr("Calibration Files (*.clb *.clb2)"));
    // A cancelled dialog returns an empty name, which leaves the current path as it is.
    if (!name.trimmed().isEmpty())
        ui->textEdit_calibrationFile->setPlainText(QDir::toNativeSeparators(name));
    // Brings the dialog back on top after the file dialog closes.
    raise();
}

// Checks run in order and the first failure warns and returns, leaving the records untouched and
// the dialog open.
void AnalysisDialog::on_buttonBox_accepted()
{
    const PeakBinParams r = readValues();

    // Equal limits are rejected too: Min. 5 with Max. 5 fails.
    if (r.timeMax <= r.timeMin || r.voltageMin >= r.voltageMax || r.chargeMin >= r.chargeMax) {
        QMessageBox::warning(this, warningTitle,
                             QStringLiteral("wrong parameter. 'Min.' must be lower than 'Max.'"));
        return;
    }
    // Multiplying the width instead of dividing by it means a zero width gives 0, so any positive
    // range is rejected rather than dividing by zero.
    if (r.chargeMax - r.chargeMin > r.chargeWidth * paramsKeys::maxBinCount) {
        QMessageBox::warning(
            this, warningTitle,
            QStringLiteral(
                "Charge bin count must be under 4096. Please increase 'Width'/'Min.' or decrease 'Max.'"));
        return;
    }
    if (r.voltageMax - r.voltageMin > r.voltageWidth * paramsKeys::maxBinCount) {
        QMessageBox::warning(
            this, warningTitle,
            QStringLiteral(
                "Voltage bin count must be under 4096. Please increase 'Width'/'Min.' or decrease 'Max.'"));
        return;
    }

    const CalibrationParams c = readCalibration();
    if (c.calibrationFile.isEmpty()) {
        QMessageBox::warning(this, warningTitle, QStringLiteral("No calibration-file is specified."));
        return;
    }
    if (!QFileInfo::exists(c.calibrationFile)) {
        QMessageBox::warning(this, warningTitle, QStringLiteral("The calibration file does not exist."));
        return;
    }

    *params = r;
    *calibration = c;
    emit applied();
    // The form now equals the records, so this turns OK off.
    updateButtons();
    close();
    emit statusBarText(statusBarMessages::changedAnalysisParameter);
}

void AnalysisDialog::on_buttonBox_rejected()
{
    // Drops the edits so the form matches the records again.
    assignValues();
    updateButtons();
    close();
}

void AnalysisDialog::showEvent(QShowEvent *event)
{
    // Refilling on each show drops edits left by closing the window without OK or Cancel.
    assignValues();
    QDialog::showEvent(event);
}
