#ifndef ANALYSISDIALOG_H
#define ANALYSISDIALOG_H

#include <QDialog>
#include <QString>

class CalibrationParams;
class PeakBinParams;

namespace Ui {
class AnalysisDialog;
}

// Edits one set of analysis parameters and its calibration file in display
// units (pC, mV, sampling intervals). The records are not owned; they are
// written only when OK passes every check.
class AnalysisDialog : public QDialog
{
    Q_OBJECT
public:
    AnalysisDialog(PeakBinParams *params, CalibrationParams *calibration, int samplingRateIndex,
                   QWidget *parent = nullptr);
    ~AnalysisDialog() override;

signals:
    void applied();
    void statusBarText(QString text);

public slots:
    void updateSamplingRate(int sampling_rate_index);
    void disableButtons();
    void enableButtons();

private slots:
    void assignValues();
    void updateButtons();
    void onToolButtonClicked();
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();

protected:
    void showEvent(QShowEvent *event) override;

private:
    PeakBinParams readValues() const;
    CalibrationParams readCalibration() const;

    Ui::AnalysisDialog *ui;
    PeakBinParams *params;
    CalibrationParams *calibration;
    bool buttonsEnabled = true;
};

#endif // ANALYSISDIALOG_H
