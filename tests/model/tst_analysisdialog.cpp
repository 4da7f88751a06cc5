/*
 * Drives the analysis parameter dialog the way a user would and checks what it writes back. The
 * dialog gets pointers to a PeakBinParams record and a CalibrationParams owned by the test, plus a
 * sampling-rate index. Widgets are then edited by object name and OK or Cancel is clicked.
 * initTestCase sets the C locale, a temporary workspace holding a calibration file, a status bar
 * and shared Params. init resets the record before each test, and cleanup destroys the dialog.
 * pressOk arms a modal answerer, so every case can check the order of validation messages, the
 * conversion from display units back into the records, what Cancel restores, the time suffixes for
 * each rate and a strict save and reload of accepted values.
 */
#include "analysisdialog.h"
#include "calibrationparams.h"
#include "formcheck.h"
#include "modalanswerer.h"
#include "nextmodal.h"
#include "params.h"
#include "paramskeys.h"
#include "peakbinparams.h"
#include "sharedobjects.h"
#include "storageparams.h"
#include "tempworkspace.h"
#include "testmain.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

// Compared verbatim with the warning text that pressOk returns, so any wording change fails the
// matching rows.
const QString minMaxMessage = "wrong parameter. 'Min.' must be lower than 'Max.'";
const QString chargeMessage
    = "Charge bin count must be under 4096. Please increase 'Width'/'Min.' or decrease 'Max.'";
const QString voltageMessage
    = "Voltage bin count must be under 4096. Please increase 'Width'/'Min.' or decrease 'Max.'";
const QString noFileMessage = "No calibration-file is specified.";
const QString missingFileMessage = "The calibration file does not exist.";

// Every editable widget of the form, by object name.
QStringList editableNames()
{
    QStringList names = { "comboBox_reference",
                          "radioButton_le",
                          "radioButton_cfd",
                          "radioButton_baseline",
                          "spinBox_cfdDelay",
                          "doubleSpinBox_cfdRate",
                          "textEdit_calibrationFile",
                          "doubleSpinBox_fromCharge",
                          "doubleSpinBox_toCharge",
                          "doubleSpinBox_chargeWidth",
                          "doubleSpinBox_fromVoltage",
                          "doubleSpinBox_toVoltage",
                          "doubleSpinBox_voltageWidth",
                          "spinBox_fromTime",
                          "spinBox_toTime",
                          "spinBox_timeWidth" };
    // Per-channel widget names count from 1 while record arrays count from 0, so threshold_3 shows
    // threshold[2].
    for (int c = 1; c <= channelCount; ++c)
        names << QString("comboBox_edge_%1").arg(c) << QString("doubleSpinBox_threshold_%1").arg(c);
    return names;
}

// What the user sees in one widget.
QVariant shownValue(QWidget *w)
{
    // Spin boxes are compared by their text, so decimals, prefixes and suffixes count as well as
    // the value. Combos are compared by index and radio buttons by checked state.
    if (auto *d = qobject_cast<QDoubleSpinBox *>(w))
        return d->text();
    if (auto *s = qobject_cast<QSpinBox *>(w))
        return s->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentIndex();
    if (auto *r = qobject_cast<QRadioButton *>(w))
        return r->isChecked();
    if (auto *t = qobject_cast<QTextEdit *>(w))
        return t->toPlainText();
    // Any other widget type yields an invalid QVariant.
    return QVariant();
}

} // namespace

class TestAnalysisDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void showsRecordInDisplayUnits();
    void defaultTimeMaxCountsAsChange();
    void validationMessages_data();
    void validationMessages();
    void passingEdges_data();
    void passingEdges();
    void okWritesRecordsAndEmits();
    void cancelRestoresEveryWidget();
    void closeKeepsEditsUntilNextShow();
    void timeSuffixes_data();
    void timeSuffixes();
    void cfdGroupOnlyForCfd_data();
    void cfdGroupOnlyForCfd();
    void unknownMethodKeepsCheckedButton();
    void disabledButtonsKeepOkOff();
    void thresholdConversion();
    void typedValuesClamp();
    void acceptedLimitsPassStrictReader_data();
    void acceptedLimitsPassStrictReader();
    void chooserPutsNativePath();
    void chooserCancelledChangesNothing();
    void formFitsDesignedSize();

private:
    template<class T> T *widget(const QString &name)
    {
        // qFatal stops the whole run on a misspelt name instead of failing just the current test.
        T *w = m_dialog->findChild<T *>(name);
        if (!w)
            qFatal("no widget %s", qPrintable(name));
        return w;
    }
    // Clicks a radio button on its indicator, as a user does.
    void clickRadio(const QString &name)
    {
        QRadioButton *r = widget<QRadioButton>(name);
        // The press lands 6 pixels from the left edge at half height, which is on the indicator
        // rather than on the label text.
        QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(6, r->height() / 2));
    }
    QPushButton *okButton() { return widget<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok); }
    void setWidget(const QString &name, const QString &value);
    void makeDialog(int samplingRateIndex = 0);
    // Presses OK with the answerer armed; returns the warning text, if any.
    QString pressOk();

    // Holds the calibration file and the base folder. Every path the tests create lives under it.
    std::unique_ptr<TempWorkspace> m_workspace;
    QString m_calibrationFile;
    std::unique_ptr<QStatusBar> m_statusBar;
    // Owned here and passed to the dialog by pointer, so tests read the dialog's writes straight
    // from these two members.
    PeakBinParams m_record;
    CalibrationParams m_calibration;
    // Declared last, so it is destroyed before the records it points to.
    std::unique_ptr<AnalysisDialog> m_dialog;
};

void TestAnalysisDialog::initTestCase()
{
    // With the C locale, spin box texts use a dot, which the expected strings such as "-2.50000"
    // rely on.
    QLocale::setDefault(QLocale::c());
    m_workspace = std::make_unique<TempWorkspace>();
    QVERIFY(m_workspace->isValid());
    // The file must exist, or every OK press would stop at the missing-file warning.
    QVERIFY(m_workspace->writeFile("calibration/run.clb2", "{}"));
    m_calibrationFile = m_workspace->filePath("calibration/run.clb2");
    m_statusBar = std::make_unique<QStatusBar>();
    // The dialog reaches the status bar and the parameters only through these globals, so they are
    // set before any dialog is built.
    SharedObjects::statusBar = m_statusBar.get();
    SharedObjects::params = new Params;
    // The base folder lies inside the workspace, so the file chooser test creates its calibration
    // folder there.
    SharedObjects::params->storageParams->baseDir = m_workspace->filePath("base");
}

void TestAnalysisDialog::cleanupTestCase()
{
    delete SharedObjects::params;
    SharedObjects::params = nullptr;
    SharedObjects::statusBar = nullptr;
}

void TestAnalysisDialog::init()
{
    // A stored set that the form shows without change.
    m_record = PeakBinParams();
    // The time spin box tops out at 994. A stored 994 therefore matches the form exactly, whereas
    // a stored 1000 would be clamped and count as an edit (see defaultTimeMaxCountsAsChange).
    m_record.timeMax = 994;
    m_record.peakArea = paramsKeys::leadingEdge;
    // An existing file, so the calibration check passes unless a test changes the path.
    m_calibration.calibrationFile = m_calibrationFile;
    // Cleared so a message from an earlier test cannot satisfy a later status check.
    m_statusBar->clearMessage();
}

void TestAnalysisDialog::cleanup()
{
    // Each test builds its dialog afresh from the record that init has just reset.
    m_dialog.reset();
}

void TestAnalysisDialog::makeDialog(int samplingRateIndex)
{
    m_dialog = std::make_unique<AnalysisDialog>(&m_record, &m_calibration, samplingRateIndex);
    m_dialog->show();
    // Waiting for exposure makes sure simulated clicks reach visible widgets.
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
}

void TestAnalysisDialog::setWidget(const QString &name, const QString &value)
{
    QWidget *w = widget<QWidget>(name);
    // Each widget type parses the value its own way. A radio button ignores the value and is
    // simply checked, so "radioButton_cfd=" selects CFD, and an empty value clears a text edit.
    if (auto *d = qobject_cast<QDoubleSpinBox *>(w))
        d->setValue(value.toDouble());
    else if (auto *s = qobject_cast<QSpinBox *>(w))
        s->setValue(value.toInt());
    else if (auto *c = qobject_cast<QComboBox *>(w))
        c->setCurrentIndex(value.toInt());
    else if (auto *r = qobject_cast<QRadioButton *>(w))
        r->setChecked(true);
    else if (auto *t = qobject_cast<QTextEdit *>(w))
        t->setPlainText(value);
    else
        QFAIL(qPrintable("cannot set " + name));
}

QString TestAnalysisDialog::pressOk()
{
    // The warning box is modal and would block mouseClick, so the answerer is armed before the
    // click. It presses "OK" on the next modal box.
    ModalAnswerer answerer;
    answerer.answerNext("OK");
    QTest::mouseClick(okButton(), Qt::LeftButton);
    // An empty result means no box appeared. A box with a title other than "warning" returns its
    // title with a prefix, so it can never equal an expected message.
    if (!answerer.answered())
        return QString();
    if (answerer.title() != "warning")
        return "title: " + answerer.title();
    return answerer.text();
}

void TestAnalysisDialog::showsRecordInDisplayUnits()
{
    // The record holds SI units. The form shows charge in pC with five decimals, so -2.5e-12 C
    // becomes "-2.50000", and voltage in mV, so -0.05 V becomes "-50.000".
    m_record.chargeMin = -2.5e-12;
    m_record.chargeMax = 40e-12;
    m_record.chargeWidth = 0.25e-12;
    m_record.voltageMin = -0.05;
    m_record.voltageMax = 0.2;
    m_record.voltageWidth = 0.0005;
    m_record.timeMin = 12;
    m_record.timeMax = 500;
    m_record.timeWidth = 4;
    m_record.referenceChannel = 6;
    m_record.peakArea = paramsKeys::baseline;
    m_record.cfdDelay = 9;
    // The rate is shown as a percentage: 0.3 becomes "30.0 %". The threshold -0.0125 V becomes
    // "-12.500 mV" on channel 3.
    m_record.cfdRate = 0.3;
    m_record.threshold[2] = -0.0125;
    m_record.edgeFall[2] = true;
    makeDialog();

    QCOMPARE(widget<QDoubleSpinBox>("doubleSpinBox_fromCharge")->text(), QString("-2.50000"));
    QCOMPARE(widget<QDoubleSpinBox>("doubleSpinBox_toCharge")->value(), 40.0);
    QCOMPARE(widget<QDoubleSpinBox>("doubleSpinBox_chargeWidth")->value(), 0.25);
    QCOMPARE(widget<QDoubleSpinBox>("doubleSpinBox_fromVoltage")->text(), QString("-50.000"));
    QCOMPARE(widget<QDoubleSpinBox>("doubleSpinBox_toVoltage")->value(), 200.0);
    QCOMPARE(widget<QDoubleSpinBox>("doubleSpinBox_voltageWidth")->value(), 0.5);
    QCOMPARE(widget<QSpinBox>("spinBox_fromTime")->value(), 12);
    QCOMPARE(widget<QSpinBox>("spinBox_toTime")->value(), 500);
    QCOMPARE(widget<QSpinBox>("spinBox_timeWidth")->value(), 4);
    // Combo index equals the channel number here, so referenceChannel 6 shows "Ch. 6".
    QCOMPARE(widget<QComboBox>("comboBox_reference")->currentText(), QString("Ch. 6"));
    QVERIFY(widget<QRadioButton>("radioButton_baseline")->isChecked());
    QCOMPARE(widget<QSpinBox>("spinBox_cfdDelay")->text(), QString("9 ns"));
    QCOMPARE(widget<QDoubleSpinBox>("doubleSpinBox_cfdRate")->text(), QString("30.0 %"));
    QCOMPARE(widget<QDoubleSpinBox>("doubleSpinBox_threshold_3")->text(), QString("-12.500 mV"));
    QCOMPARE(widget<QComboBox>("comboBox_edge_3")->currentText(), QString("Fall"));
    QCOMPARE(widget<QComboBox>("comboBox_edge_2")->currentText(), QString("Rise"));
    QCOMPARE(widget<QTextEdit>("textEdit_calibrationFile")->toPlainText(), m_calibrationFile);
    QCOMPARE(m_dialog->windowTitle(), QString("Analysis Parameter"));
    QVERIFY(!(m_dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
    // Nothing differs yet between form and record, so OK starts disabled.
    QVERIFY(!okButton()->isEnabled());
    QCOMPARE(okButton()->text(), QString("OK"));
    QCOMPARE(widget<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Cancel)->text(),
             QString("Cancel"));
}

void TestAnalysisDialog::defaultTimeMaxCountsAsChange()
{
    // 1000 is above the spin box maximum and is shown as 994. Because the form now differs from
    // the record, OK is enabled at once and pressing it stores 994.
    m_record.timeMax = 1000;
    makeDialog();
    QCOMPARE(widget<QSpinBox>("spinBox_toTime")->value(), 994);
    QVERIFY(okButton()->isEnabled());
    QSignalSpy applied(m_dialog.get(), &AnalysisDialog::applied);
    QCOMPARE(pressOk(), QString());
    QCOMPARE(applied.count(), 1);
    QCOMPARE(m_record.timeMax, 994);
}

void TestAnalysisDialog::validationMessages_data()
{
    // Each edit is split at its first '=' into object name and value.
    QTest::addColumn<QStringList>("edits"); // "objectName=value"
    QTest::addColumn<QString>("message");

    QTest::newRow("time min equals max")
        << QStringList { "spinBox_fromTime=10", "spinBox_toTime=10" } << minMaxMessage;
    QTest::newRow("time min above max")
        << QStringList { "spinBox_fromTime=500", "spinBox_toTime=100" } << minMaxMessage;
    QTest::newRow("voltage min equals max")
        << QStringList { "doubleSpinBox_fromVoltage=5", "doubleSpinBox_toVoltage=5" } << minMaxMessage;
    QTest::newRow("charge min equals max")
        << QStringList { "doubleSpinBox_fromCharge=5", "doubleSpinBox_toCharge=5" } << minMaxMessage;
    // Per the row names, the default charge span gives 5000 bins at width 0.04 pC but 4000 at 0.05
    // (see passingEdges), which puts that span at 200 pC.
    QTest::newRow("charge 5000 bins") << QStringList { "doubleSpinBox_chargeWidth=0.04" } << chargeMessage;
    // 508 mV divided by 0.062 mV is about 8194 bins, well above 4096.
    QTest::newRow("voltage bins") << QStringList {
        "doubleSpinBox_fromVoltage=-254", "doubleSpinBox_toVoltage=254", "doubleSpinBox_voltageWidth=0.062"
    } << voltageMessage;
    // Both bin counts are too high but only the charge message appears, so charge is checked
    // before voltage.
    QTest::newRow("charge tested before voltage")
        << QStringList { "doubleSpinBox_chargeWidth=0.04", "doubleSpinBox_fromVoltage=-254",
                         "doubleSpinBox_toVoltage=254", "doubleSpinBox_voltageWidth=0.062" }
        << chargeMessage;
    QTest::newRow("min-max before bin count")
        << QStringList { "doubleSpinBox_chargeWidth=0.04", "spinBox_fromTime=20", "spinBox_toTime=20" }
        << minMaxMessage;
    QTest::newRow("no calibration file") << QStringList { "textEdit_calibrationFile=" } << noFileMessage;
    // Whitespace alone is not treated as an empty path; it gets the missing-file message instead.
    QTest::newRow("blank calibration file")
        << QStringList { "textEdit_calibrationFile=  " } << missingFileMessage;
    QTest::newRow("missing calibration file")
        << QStringList { "textEdit_calibrationFile=/nonexistent/x.clb2" } << missingFileMessage;
    // The bin-count check runs before the calibration file check.
    QTest::newRow("bins before calibration file")
        << QStringList { "doubleSpinBox_chargeWidth=0.04", "textEdit_calibrationFile=" } << chargeMessage;
}

void TestAnalysisDialog::validationMessages()
{
    QFETCH(QStringList, edits);
    QFETCH(QString, message);

    makeDialog();
    for (const QString &edit : edits)
        setWidget(edit.section('=', 0, 0), edit.section('=', 1));
    QVERIFY(okButton()->isEnabled());

    // Copies taken before OK prove that a rejected press writes nothing to either record.
    const PeakBinParams before = m_record;
    const CalibrationParams calibrationBefore = m_calibration;
    QSignalSpy applied(m_dialog.get(), &AnalysisDialog::applied);
    QSignalSpy status(m_dialog.get(), &AnalysisDialog::statusBarText);
    QCOMPARE(pressOk(), message);
    QVERIFY(m_dialog->isVisible());
    QVERIFY(m_record == before);
    QVERIFY(m_calibration == calibrationBefore);
    QCOMPARE(applied.count(), 0);
    // No statusBarText signal is emitted either, because a rejected press stops before the status
    // step.
    QCOMPARE(status.count(), 0);
    // The user's edits stay for correction.
    const QString &first = edits.first();
    QWidget *w = widget<QWidget>(first.section('=', 0, 0));
    // Only a text edit is read back, since its text should equal the typed value unchanged.
    if (auto *t = qobject_cast<QTextEdit *>(w))
        QCOMPARE(t->toPlainText(), first.section('=', 1));
    // OK stays enabled so the user can correct the edits and try again.
    QVERIFY(okButton()->isEnabled());
}

void TestAnalysisDialog::passingEdges_data()
{
    QTest::addColumn<QStringList>("edits");

    QTest::newRow("charge 4000 bins") << QStringList { "doubleSpinBox_chargeWidth=0.05" };
    // 4096 divided by 1 is exactly 4096 bins and is accepted. The failing rows have counts clearly
    // above 4096.
    QTest::newRow("charge exactly 4096 widths")
        << QStringList { "doubleSpinBox_fromCharge=0", "doubleSpinBox_toCharge=4096",
                         "doubleSpinBox_chargeWidth=1" };
    // 204.8 divided by 0.05 is exactly 4096 bins.
    QTest::newRow("voltage exactly 4096 widths")
        << QStringList { "doubleSpinBox_fromVoltage=0", "doubleSpinBox_toVoltage=204.8",
                         "doubleSpinBox_voltageWidth=0.05" };
    // A folder passes the existence check on the calibration path.
    QTest::newRow("calibration path is a folder")
        << QStringList { "textEdit_calibrationFile=" + QDir::tempPath() };
    // A width larger than the range still counts as one bin from 993 to 994.
    QTest::newRow("time one bin") << QStringList { "spinBox_fromTime=993", "spinBox_toTime=994",
                                                   "spinBox_timeWidth=994" };
}

void TestAnalysisDialog::passingEdges()
{
    QFETCH(QStringList, edits);
    makeDialog();
    for (const QString &edit : edits)
        setWidget(edit.section('=', 0, 0), edit.section('=', 1));
    QSignalSpy applied(m_dialog.get(), &AnalysisDialog::applied);
    QCOMPARE(pressOk(), QString());
    QCOMPARE(applied.count(), 1);
    // A successful OK hides the dialog.
    QVERIFY(!m_dialog->isVisible());
}

void TestAnalysisDialog::okWritesRecordsAndEmits()
{
    makeDialog();
    QSignalSpy applied(m_dialog.get(), &AnalysisDialog::applied);
    QSignalSpy status(m_dialog.get(), &AnalysisDialog::statusBarText);
    // The record must already hold the new values when applied is emitted.
    bool recordWrittenFirst = false;
    // The lambda runs while applied is being emitted. It requires the new reference channel to be
    // stored already and statusBarText not yet emitted, so the order is record, then applied, then
    // status.
    connect(m_dialog.get(), &AnalysisDialog::applied, this,
            [&] { recordWrittenFirst = m_record.referenceChannel == 5 && status.isEmpty(); });

    // Moving to the last item first makes the later choice of index 5 a real change of selection.
    QTest::keyClick(widget<QComboBox>("comboBox_reference"), Qt::Key_End); // Ch. 7
    setWidget("comboBox_reference", "5");
    // Edge index 1 is Fall, so channel 4 sets edgeFall[3], while channel 3 keeps false.
    setWidget("comboBox_edge_4", "1");
    // The threshold is typed in mV: -12.5 is stored as -0.0125 V.
    setWidget("doubleSpinBox_threshold_4", "-12.5");
    clickRadio("radioButton_cfd");
    setWidget("spinBox_cfdDelay", "7");
    // 25 % is stored as the fraction 0.25.
    setWidget("doubleSpinBox_cfdRate", "25");
    setWidget("doubleSpinBox_fromCharge", "-20");
    setWidget("doubleSpinBox_toCharge", "300");
    setWidget("doubleSpinBox_chargeWidth", "0.5");
    setWidget("doubleSpinBox_fromVoltage", "-10");
    setWidget("doubleSpinBox_toVoltage", "250");
    setWidget("doubleSpinBox_voltageWidth", "0.25");
    setWidget("spinBox_fromTime", "100");
    setWidget("spinBox_toTime", "900");
    setWidget("spinBox_timeWidth", "2");
    const QString newFile = m_workspace->filePath("calibration/other.clb");
    // The file is written before it is named, so the existence check passes. Its .clb suffix is
    // also accepted.
    QVERIFY(m_workspace->writeFile("calibration/other.clb", "[]"));
    setWidget("textEdit_calibrationFile", newFile);

    QCOMPARE(pressOk(), QString());
    QCOMPARE(applied.count(), 1);
    QVERIFY(recordWrittenFirst);
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.at(0).at(0).toString(), QString("Changed analysis parameter."));
    QCOMPARE(m_statusBar->currentMessage(), QString("Changed analysis parameter."));
    QVERIFY(!m_dialog->isVisible());
    // After an accepted OK the form matches the record again, so OK is disabled.
    QVERIFY(!okButton()->isEnabled());

    QCOMPARE(m_record.referenceChannel, 5);
    QCOMPARE(m_record.edgeFall[3], true);
    QCOMPARE(m_record.edgeFall[2], false);
    QCOMPARE(m_record.threshold[3], -12.5 * 0.001);
    QCOMPARE(m_record.peakArea, QString("CFD"));
    QCOMPARE(m_record.cfdDelay, 7);
    QCOMPARE(m_record.cfdRate, 0.25);
    QCOMPARE(m_record.chargeMin, -20 * 1e-12);
    QCOMPARE(m_record.chargeMax, 300 * 1e-12);
    QCOMPARE(m_record.chargeWidth, 0.5 * 1e-12);
    QCOMPARE(m_record.voltageMin, -10 * 0.001);
    QCOMPARE(m_record.voltageMax, 250 * 0.001);
    QCOMPARE(m_record.voltageWidth, 0.25 * 0.001);
    QCOMPARE(m_record.timeMin, 100);
    QCOMPARE(m_record.timeMax, 900);
    QCOMPARE(m_record.timeWidth, 2);
    QCOMPARE(m_calibration.calibrationFile, newFile);
}

void TestAnalysisDialog::cancelRestoresEveryWidget()
{
    // CFD is the stored method, so the CFD group starts enabled and Cancel must enable it again.
    m_record.peakArea = paramsKeys::cfd;
    makeDialog();
    // Every editable widget's shown value is captured before any edit.
    QMap<QString, QVariant> stored;
    for (const QString &name : editableNames())
        stored[name] = shownValue(widget<QWidget>(name));

    setWidget("comboBox_reference", "3");
    setWidget("radioButton_baseline", "");
    setWidget("spinBox_cfdDelay", "12");
    setWidget("doubleSpinBox_cfdRate", "80");
    setWidget("textEdit_calibrationFile", "/somewhere/else.clb2");
    setWidget("doubleSpinBox_fromCharge", "-1");
    setWidget("doubleSpinBox_toCharge", "1");
    setWidget("doubleSpinBox_chargeWidth", "0.01");
    setWidget("doubleSpinBox_fromVoltage", "-2");
    setWidget("doubleSpinBox_toVoltage", "2");
    setWidget("doubleSpinBox_voltageWidth", "0.1");
    setWidget("spinBox_fromTime", "5");
    setWidget("spinBox_toTime", "50");
    setWidget("spinBox_timeWidth", "5");
    // Thresholds of 3.5 to 28 mV make every channel differ from its stored value.
    for (int c = 1; c <= channelCount; ++c) {
        setWidget(QString("comboBox_edge_%1").arg(c), "1");
        setWidget(QString("doubleSpinBox_threshold_%1").arg(c), QString::number(c * 3.5));
    }
    for (const QString &name : editableNames()) {
        // Switching from CFD to baseline leaves the leading-edge button unchecked both before and
        // after.
        if (name != "radioButton_le") // unchecked before and after
            QVERIFY2(shownValue(widget<QWidget>(name)) != stored[name], qPrintable(name));
    }
    QVERIFY(okButton()->isEnabled());

    const PeakBinParams before = m_record;
    QSignalSpy applied(m_dialog.get(), &AnalysisDialog::applied);
    QTest::mouseClick(widget<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Cancel),
                      Qt::LeftButton);
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(applied.count(), 0);
    QVERIFY(m_record == before);
    // Cancel must bring each widget back to the snapshot while leaving the record alone.
    for (const QString &name : editableNames())
        QCOMPARE(shownValue(widget<QWidget>(name)), stored[name]);
    QVERIFY(!okButton()->isEnabled());
    QVERIFY(widget<QGroupBox>("groupBox_cfd")->isEnabled());
}

void TestAnalysisDialog::closeKeepsEditsUntilNextShow()
{
    makeDialog();
    setWidget("spinBox_timeWidth", "7");
    // Escape hides the dialog without restoring, so the typed 7 survives until the next show.
    QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(widget<QSpinBox>("spinBox_timeWidth")->value(), 7);
    m_dialog->show();
    // show() reloads the form from the record, whose default timeWidth is 10.
    QCOMPARE(widget<QSpinBox>("spinBox_timeWidth")->value(), 10);
    QVERIFY(!okButton()->isEnabled());
}

void TestAnalysisDialog::timeSuffixes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("suffix");
    // Index 0 has no suffix. Indices 1 and 2 get their own fractions, and every other index,
    // including 7 and -1, falls to " x 1/5".
    QTest::newRow("1 Gsps") << 0 << "";
    QTest::newRow("2 Gsps") << 1 << " x 1/2";
    QTest::newRow("10/3 Gsps") << 2 << " x 3/10";
    QTest::newRow("5 Gsps") << 3 << " x 1/5";
    QTest::newRow("other index") << 7 << " x 1/5";
    QTest::newRow("negative index") << -1 << " x 1/5";
}

void TestAnalysisDialog::timeSuffixes()
{
    QFETCH(int, index);
    QFETCH(QString, suffix);

    // 300 is inside the range, so the text is exactly "300" plus the suffix.
    m_record.timeMax = 300;
    // From the constructor and from a later change of rate.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0) {
            makeDialog(index);
        } else {
            // The second pass starts from a different rate, 2 when the target is 1 and 1
            // otherwise, so updateSamplingRate really changes the suffix.
            makeDialog(index == 1 ? 2 : 1);
            m_dialog->updateSamplingRate(index);
        }
        for (const char *name : { "spinBox_fromTime", "spinBox_toTime", "spinBox_timeWidth" })
            QCOMPARE(widget<QSpinBox>(name)->suffix(), suffix);
        QCOMPARE(widget<QSpinBox>("spinBox_toTime")->text(), "300" + suffix);
        QCOMPARE(widget<QSpinBox>("spinBox_toTime")->value(), 300);
        // The CFD delay suffix does not depend on the sampling rate.
        QCOMPARE(widget<QSpinBox>("spinBox_cfdDelay")->suffix(), QString(" ns"));
        // A suffix change alone does not count as an edit.
        QVERIFY(!okButton()->isEnabled());
    }
}

void TestAnalysisDialog::cfdGroupOnlyForCfd_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("CFD") << "radioButton_cfd" << true;
    QTest::newRow("Leading Edge") << "radioButton_le" << false;
    QTest::newRow("Baseline") << "radioButton_baseline" << false;
}

void TestAnalysisDialog::cfdGroupOnlyForCfd()
{
    QFETCH(QString, button);
    QFETCH(bool, enabled);

    // Baseline is stored, so the group starts disabled and returning to baseline leaves OK
    // disabled.
    m_record.peakArea = paramsKeys::baseline;
    makeDialog();
    QVERIFY(!widget<QGroupBox>("groupBox_cfd")->isEnabled());
    clickRadio("radioButton_cfd");
    QVERIFY(widget<QGroupBox>("groupBox_cfd")->isEnabled());
    clickRadio(button);
    QCOMPARE(widget<QGroupBox>("groupBox_cfd")->isEnabled(), enabled);
    QCOMPARE(widget<QSpinBox>("spinBox_cfdDelay")->isEnabled(), enabled);
    QCOMPARE(okButton()->isEnabled(), button != "radioButton_baseline");
}

void TestAnalysisDialog::unknownMethodKeepsCheckedButton()
{
    m_record.peakArea = paramsKeys::cfd;
    makeDialog();
    QVERIFY(!okButton()->isEnabled());
    // "cfd" in lower case differs from the stored key "CFD". No radio button matches it, so the
    // checked CFD button stays, and because the form now differs from the record, OK turns on.
    m_record.peakArea = "cfd";
    // assignValues is invoked by name because it is a slot rather than public API.
    QMetaObject::invokeMethod(m_dialog.get(), "assignValues");
    QVERIFY(widget<QRadioButton>("radioButton_cfd")->isChecked());
    QVERIFY(widget<QGroupBox>("groupBox_cfd")->isEnabled());
    QVERIFY(okButton()->isEnabled());
}

void TestAnalysisDialog::disabledButtonsKeepOkOff()
{
    makeDialog();
    // While buttons are disabled, an edit must not turn OK on, though Cancel stays usable.
    m_dialog->disableButtons();
    setWidget("doubleSpinBox_threshold_1", "5");
    QVERIFY(!okButton()->isEnabled());
    QVERIFY(widget<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Cancel)->isEnabled());
    m_dialog->enableButtons();
    // Enabling again re-evaluates the form; the threshold edit now turns OK on.
    QVERIFY(okButton()->isEnabled());
}

void TestAnalysisDialog::thresholdConversion()
{
    m_record.threshold[0] = 0.0004;
    makeDialog();
    QCOMPARE(widget<QDoubleSpinBox>("doubleSpinBox_threshold_1")->text(), QString("0.400 mV"));
    // 0.0004 V shows as 0.400 mV and reads back as the same value, so OK stays disabled.
    QVERIFY(!okButton()->isEnabled()); // reads back as the same 0.0004 V

    QLineEdit *edit = widget<QDoubleSpinBox>("doubleSpinBox_threshold_2")->findChild<QLineEdit *>();
    edit->selectAll();
    // The box works in mV with three decimals, so typing 0.0004 ends as 0.000.
    QTest::keyClicks(edit, "0.0004");
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(widget<QDoubleSpinBox>("doubleSpinBox_threshold_2")->value(), 0.0);
}

void TestAnalysisDialog::typedValuesClamp()
{
    makeDialog();
    auto type = [&](const QString &name, const QString &keys) {
        QAbstractSpinBox *box = widget<QAbstractSpinBox>(name);
        QLineEdit *edit = box->findChild<QLineEdit *>();
        box->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, keys);
        // Tab moves focus away, which makes the spin box commit and clamp the typed text.
        QTest::keyClick(edit, Qt::Key_Tab);
    };
    type("doubleSpinBox_toCharge", "99999");
    type("doubleSpinBox_fromVoltage", "-300");
    type("spinBox_toTime", "5000");
    type("doubleSpinBox_threshold_8", "1.23456");
    // Values past the limits are clamped: charge to 5202 pC, voltage to -254 mV, time to 994.
    QCOMPARE(widget<QDoubleSpinBox>("doubleSpinBox_toCharge")->value(), 5202.0);
    QCOMPARE(widget<QDoubleSpinBox>("doubleSpinBox_fromVoltage")->value(), -254.0);
    QCOMPARE(widget<QSpinBox>("spinBox_toTime")->value(), 994);
    // Keystrokes beyond three decimals are refused, so 1.23456 stops at 1.234 instead of rounding.
    QCOMPARE(widget<QDoubleSpinBox>("doubleSpinBox_threshold_8")->text(), QString("1.234 mV"));
}

void TestAnalysisDialog::acceptedLimitsPassStrictReader_data()
{
    QTest::addColumn<QStringList>("edits");

    // 10404 divided by 2.54004 is about 4095.998 bins, just under the limit; 508 divided by 0.125
    // gives 4064.
    QTest::newRow("widest charge and voltage")
        << QStringList { "doubleSpinBox_fromCharge=-5202",    "doubleSpinBox_toCharge=5202",
                         "doubleSpinBox_chargeWidth=2.54004", "doubleSpinBox_fromVoltage=-254",
                         "doubleSpinBox_toVoltage=254",       "doubleSpinBox_voltageWidth=0.125" };
    QTest::newRow("widths at their maxima")
        << QStringList { "doubleSpinBox_chargeWidth=10404", "doubleSpinBox_voltageWidth=762" };
    // 5 divided by 0.00124 is about 4032 bins, and 0.062 divided by 0.062 is one voltage bin.
    QTest::newRow("narrow ranges, finest widths")
        << QStringList { "doubleSpinBox_fromCharge=-2.5",     "doubleSpinBox_toCharge=2.5",
                         "doubleSpinBox_chargeWidth=0.00124", "doubleSpinBox_fromVoltage=0",
                         "doubleSpinBox_toVoltage=0.062",     "doubleSpinBox_voltageWidth=0.062" };
    QTest::newRow("time edges") << QStringList { "spinBox_fromTime=0", "spinBox_toTime=994",
                                                 "spinBox_timeWidth=1" };
    QTest::newRow("time top bin") << QStringList { "spinBox_fromTime=993", "spinBox_toTime=994" };
    QTest::newRow("channel, thresholds and CFD at their edges") << QStringList {
        "comboBox_reference=7", "doubleSpinBox_threshold_1=-254", "doubleSpinBox_threshold_8=254",
        "radioButton_cfd=",     "spinBox_cfdDelay=999",           "doubleSpinBox_cfdRate=99.9"
    };
    QTest::newRow("CFD lower edges") << QStringList { "radioButton_cfd=", "spinBox_cfdDelay=1",
                                                      "doubleSpinBox_cfdRate=0.1" };
}

void TestAnalysisDialog::acceptedLimitsPassStrictReader()
{
    QFETCH(QStringList, edits);
    makeDialog();
    for (const QString &edit : edits)
        setWidget(edit.section('=', 0, 0), edit.section('=', 1));
    // Every row must pass OK before its values are saved and reloaded.
    QCOMPARE(pressOk(), QString());

    // Written to the settings file and read back strictly, as at the next start.
    Params *params = SharedObjects::params;
    *params->verPeakBinParams = m_record;
    *params->verCalibrationParams = m_calibration;
    const QString file = m_workspace->filePath("limits.json");
    QVERIFY(params->saveAnalysisParams(true, file));
    *params->verPeakBinParams = PeakBinParams();
    // The path is cleared, so only a successful load can restore it.
    params->verCalibrationParams->calibrationFile.clear();
    QVERIFY(params->loadAnalysisParams(true, file, true, true));
    // The reloaded record must equal the one the dialog wrote, so no accepted edge value is
    // rejected or changed by the strict reader.
    QVERIFY(*params->verPeakBinParams == m_record);
    QCOMPARE(params->verCalibrationParams->calibrationFile, m_calibrationFile);
}

void TestAnalysisDialog::chooserPutsNativePath()
{
    makeDialog();
    const QString folder = QDir(SharedObjects::params->storageParams->baseDir).path() + "/calibration";
    QDir(folder).removeRecursively();
    QVERIFY(m_workspace->writeFile("base/calibration/chosen.clb2", "{}"));
    // writeFile made the folder along with the file, and removing it again makes the chooser
    // responsible for creating it.
    QDir(folder).removeRecursively(); // the chooser must create it again
    QVERIFY(!QDir(folder).exists());

    QString startFolder;
    QString filter;
    QString caption;
    bool created = false;
    // Runs when the next modal window opens. It records the caption, start folder, filters and
    // whether the folder exists, writes the file again into the folder the chooser just made, and
    // then accepts it.
    onNextModal([&](QWidget *w) {
        auto *chooser = qobject_cast<QFileDialog *>(w);
        QVERIFY(chooser);
        caption = chooser->windowTitle();
        startFolder = chooser->directory().absolutePath();
        filter = chooser->nameFilters().join(";;");
        created = QDir(folder).exists();
        QVERIFY(m_workspace->writeFile("base/calibration/chosen.clb2", "{}"));
        graphtest::acceptFileDialog(chooser, folder + "/chosen.clb2");
    });
    QTest::mouseClick(widget<QToolButton>("toolButton"), Qt::LeftButton);
    QCOMPARE(caption, QString("Open File"));
    QVERIFY(created);
    QCOMPARE(startFolder, QDir(folder).absolutePath());
    QCOMPARE(filter, QString("Calibration Files (*.clb *.clb2)"));
    // The chosen path is shown with native separators.
    QCOMPARE(widget<QTextEdit>("textEdit_calibrationFile")->toPlainText(),
             QDir::toNativeSeparators(QDir(folder).absoluteFilePath("chosen.clb2")));
    // The new path differs from the record, so OK turns on.
    QVERIFY(okButton()->isEnabled());
}

void TestAnalysisDialog::chooserCancelledChangesNothing()
{
    makeDialog();
    ModalAnswerer answerer;
    // Called without a button name, so the chooser is dismissed rather than accepted.
    answerer.answerNext();
    QTest::mouseClick(widget<QToolButton>("toolButton"), Qt::LeftButton);
    // Confirms that a chooser really opened before checking that nothing changed.
    QVERIFY(answerer.answered());
    QCOMPARE(widget<QTextEdit>("textEdit_calibrationFile")->toPlainText(), m_calibrationFile);
    QVERIFY(!okButton()->isEnabled());
}

void TestAnalysisDialog::formFitsDesignedSize()
{
    // Widest contents: longest numbers, suffixes of the 10/3 Gsps rate, CFD
    // group enabled.
    m_record.peakArea = paramsKeys::cfd;
    m_record.chargeMin = -5202e-12;
    m_record.chargeMax = -5201e-12;
    m_record.chargeWidth = 10403.99999e-12;
    m_record.voltageMin = -0.254;
    m_record.voltageMax = -0.253;
    m_record.voltageWidth = 0.761999;
    m_record.timeMin = 993;
    m_record.timeWidth = 994;
    m_record.cfdDelay = 999;
    m_record.cfdRate = 0.999;
    for (int c = 0; c < channelCount; ++c)
        m_record.threshold[c] = -0.253999;
    // Index 2 gives the " x 3/10" suffix, the longest one. The size is checked before show,
    // against the designed 534 by 555.
    m_dialog = std::make_unique<AnalysisDialog>(&m_record, &m_calibration, 2);
    QCOMPARE(m_dialog->size(), QSize(534, 555));
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    // After exposure, the widgets are checked for readable contents at the designed size.
    formcheck::verifyReadable(m_dialog.get(), QSize(534, 555), QStringLiteral("analysisdialog"));
}

VZ_TEST_MAIN(TestAnalysisDialog)
#include "tst_analysisdialog.moc"
