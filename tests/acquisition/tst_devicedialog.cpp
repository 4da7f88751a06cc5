/*
 * Drives a DeviceDialog against an emulated digitizer and checks the dialog's form, the device
 * registers and the saved run file together. The emulated device is set up and connected once for
 * all tests. Before each test, init clears faults, sets the status to idle, writes known trigger
 * and sampling registers, makes the client read them into the model, and then opens a new dialog.
 * Each test edits the form through real widgets, presses OK or Cancel, and compares the registers,
 * the model, the status-bar signal and the run file.
 */
#include "devicedialog.h"
#include "deviceparams.h"
#include "emulateddevice.h"
#include "formcheck.h"
#include "modalanswerer.h"
#include "paramskeys.h"
#include "testmain.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

namespace {

using Fault = DigitizerEmulator::Fault;

// Byte offsets into the emulator's register memory, since setDevice indexes the array from
// registers() and writes it back starting at address 0.
constexpr quint32 triggerSourceRegister = 16;
constexpr quint32 triggerDelayRegister = 17;
constexpr quint32 samplingRateRegister = 20;

} // namespace

class TestDeviceDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void typedDelaySnapsAndRegisterHoldsIt_data();
    void typedDelaySnapsAndRegisterHoldsIt();
    void okWritesAllThreeAndSavesReadBack();
    void unchangedFormKeepsOkOffAndCancelSendsNothing();
    void failedWriteWarnsAndKeepsModel();
    void controlsFollowExecutionStatus_data();
    void controlsFollowExecutionStatus();
    void formReadableAtDesignedSize();

private:
    // Looks a child up by object name; the tests dereference the result directly, so a renamed
    // widget fails as a crash rather than as a comparison.
    template<class T> T *widget(const QString &name) { return m_dialog->findChild<T *>(name); }
    QPushButton *okButton() { return widget<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok); }
    void typeDelay(const QString &text);
    // The device holds these registers and the model has read them.
    void setDevice(quint8 source, quint8 delaySteps, quint8 rate);

    // Shared by every test function and connected only once, so each test relies on init to reset
    // its faults, status and registers.
    EmulatedDevice m_device;
    // Recreated for each test, so no form state leaks from one test to the next.
    std::unique_ptr<DeviceDialog> m_dialog;
};

void TestDeviceDialog::initTestCase()
{
    QVERIFY(m_device.setUp());
    QVERIFY(m_device.connect());
}

void TestDeviceDialog::cleanupTestCase()
{
    m_device.tearDown();
}

void TestDeviceDialog::init()
{
    m_device.emulator.clearFaults();
    m_device.status->setStatus(executionStatusTexts::idle);
    // Delay 0x77 steps gives a model delay of 0x77 * 6.4 ns, which failedWriteWarnsAndKeepsModel
    // checks after its failed write.
    setDevice(0, 0x77, 0);
    m_dialog = std::make_unique<DeviceDialog>();
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
}

void TestDeviceDialog::cleanup()
{
    m_dialog.reset();
}

void TestDeviceDialog::typeDelay(const QString &text)
{
    auto *box = widget<QDoubleSpinBox>("doubleSpinBox_triggerDelay");
    box->setFocus();
    // Selecting the existing text makes the keystrokes replace it rather than add to it.
    box->findChild<QLineEdit *>()->selectAll();
    QTest::keyClicks(box, text);
    // Taking focus away makes the spin box finish editing, so the typed text becomes its value
    // before the test looks at OK.
    box->clearFocus();
}

void TestDeviceDialog::setDevice(quint8 source, quint8 delaySteps, quint8 rate)
{
    QByteArray regs = m_device.emulator.registers();
    regs[triggerSourceRegister] = char(source);
    regs[triggerDelayRegister] = char(delaySteps);
    // Only bits 0 and 1 are replaced, and the upper six bits of the register are kept, so rate
    // must be at most 3 or it spills into those kept bits.
    regs[samplingRateRegister] = char((quint8(regs.at(samplingRateRegister)) & 0xFC) | rate);
    QVERIFY(m_device.emulator.setMemory(0, regs));
    // The model is loaded from the device here, so the dialog created afterwards starts from these
    // values.
    QVERIFY(m_device.client->readDeviceParams());
}

void TestDeviceDialog::typedDelaySnapsAndRegisterHoldsIt_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("applied");
    QTest::addColumn<int>("steps");

    // A typed delay is rounded down to whole 6.4 ns steps: 12.7 gives 1 step (6.4), 19.1 gives 2
    // steps (12.8), and 100 gives 15 steps (96.0); 255 steps (1632) is the ceiling, so 5000 is
    // clamped to it.
    QTest::newRow("6.3 ns") << "6.3" << 0.0 << 0;
    QTest::newRow("12.7 ns") << "12.7" << 6.4 << 1;
    QTest::newRow("12.8 ns") << "12.8" << 12.8 << 2;
    QTest::newRow("19.1 ns") << "19.1" << 12.8 << 2;
    QTest::newRow("100 ns") << "100" << 96.0 << 15;
    QTest::newRow("the largest") << "1632" << 1632.0 << 255;
    QTest::newRow("beyond the largest") << "5000" << 1632.0 << 255;
}

void TestDeviceDialog::typedDelaySnapsAndRegisterHoldsIt()
{
    QFETCH(QString, typed);
    QFETCH(double, applied);
    QFETCH(int, steps);

    QSignalSpy texts(m_dialog.get(), &DeviceDialog::statusBarText);
    typeDelay(typed);
    QVERIFY(okButton()->isEnabled());
    QTest::mouseClick(okButton(), Qt::LeftButton);

    QCOMPARE(widget<QDoubleSpinBox>("doubleSpinBox_triggerDelay")->value(), applied);
    QCOMPARE(int(quint8(m_device.emulator.registers().at(triggerDelayRegister))), steps);
    QCOMPARE(m_device.params->deviceParams->triggerDelay, steps * 6.4);
    // A successful OK emits exactly one status-bar text and closes the dialog.
    QCOMPARE(texts.count(), 1);
    QCOMPARE(texts.at(0).at(0).toString(), QString("Changed trigger or sampling rate."));
    QVERIFY(!m_dialog->isVisible());
}

void TestDeviceDialog::okWritesAllThreeAndSavesReadBack()
{
    // Removing the file first means the Params read below can only find what this OK wrote.
    QFile::remove(settingsFilePath(paramsKeys::runFile));
    widget<QComboBox>("comboBox_triggerSelect")->setCurrentIndex(1);
    widget<QComboBox>("comboBox_samplingRate")->setCurrentIndex(2);
    typeDelay("100");
    QTest::mouseClick(okButton(), Qt::LeftButton);

    const QByteArray regs = m_device.emulator.registers();
    QCOMPARE(int(regs.at(triggerSourceRegister)), 1);
    QCOMPARE(int(regs.at(triggerDelayRegister)), 15);
    // The sampling rate takes bits 0 and 1 only; the sign-extension bit stays.
    QCOMPARE(int(regs.at(samplingRateRegister)), 0x04 | 2);

    // ".run" holds what was read back from the device.
    Params saved;
    QCOMPARE(saved.deviceParams->triggerSource, 1);
    QCOMPARE(saved.deviceParams->triggerDelay, 96.0);
    QCOMPARE(saved.deviceParams->samplingRateIndex, 2);

    // A reopening starts from the model.
    m_dialog->show();
    // After a successful OK, the form equals the model, so OK starts out disabled again.
    QCOMPARE(widget<QDoubleSpinBox>("doubleSpinBox_triggerDelay")->value(), 96.0);
    QVERIFY(!okButton()->isEnabled());
}

void TestDeviceDialog::unchangedFormKeepsOkOffAndCancelSendsNothing()
{
    QVERIFY(!okButton()->isEnabled());
    // 761.6 ns is 0x77 steps of 6.4 ns, which is the delay the model already holds from init, so
    // the form still counts as unchanged.
    typeDelay("761.6");
    QVERIFY(!okButton()->isEnabled());
    widget<QComboBox>("comboBox_samplingRate")->setCurrentIndex(3);
    QVERIFY(okButton()->isEnabled());
    widget<QComboBox>("comboBox_samplingRate")->setCurrentIndex(0);
    QVERIFY(!okButton()->isEnabled());

    widget<QComboBox>("comboBox_triggerSelect")->setCurrentIndex(1);
    // Clearing the request log means an empty log afterwards proves that Cancel sent nothing to
    // the device.
    m_device.emulator.clearRequests();
    QTest::mouseClick(widget<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Cancel),
                      Qt::LeftButton);
    QVERIFY(!m_dialog->isVisible());
    QVERIFY(m_device.emulator.requests().isEmpty());
    // The abandoned edit is gone.
    QCOMPARE(widget<QComboBox>("comboBox_triggerSelect")->currentIndex(), 0);
}

void TestDeviceDialog::failedWriteWarnsAndKeepsModel()
{
    // Saves the current model first so the file's bytes can be compared after the failed write.
    QVERIFY(m_device.params->saveRunParams(settingsFilePath(paramsKeys::runFile)));
    QFile run(settingsFilePath(paramsKeys::runFile));
    QVERIFY(run.open(QIODevice::ReadOnly));
    const QByteArray before = run.readAll();
    run.close();

    QSignalSpy texts(m_dialog.get(), &DeviceDialog::statusBarText);
    typeDelay("19.1");
    m_device.emulator.injectFault(Fault::BusError, 100);
    ModalAnswerer answerer;
    // The failed write brings up a modal warning; the answerer closes it so the click can return.
    answerer.answerNext("OK");
    QTest::mouseClick(okButton(), Qt::LeftButton);
    m_device.emulator.clearFaults();

    QCOMPARE(answerer.count(), 1);
    QCOMPARE(answerer.title(), QString("warning"));
    QCOMPARE(answerer.text(), QString("wrong IP address or UDP port."));
    QCOMPARE(texts.count(), 0);
    QVERIFY(!m_dialog->isVisible());
    // The form keeps the snapped value that was typed, while the model and the run file keep the
    // old ones.
    QCOMPARE(widget<QDoubleSpinBox>("doubleSpinBox_triggerDelay")->value(), 12.8);
    QCOMPARE(m_device.params->deviceParams->triggerDelay, 0x77 * 6.4);
    QVERIFY(run.open(QIODevice::ReadOnly));
    QCOMPARE(run.readAll(), before);
}

void TestDeviceDialog::controlsFollowExecutionStatus_data()
{
    QTest::addColumn<QString>("status");
    QTest::newRow("measurement") << "Running";
    QTest::newRow("calibration") << "Creating Calibration File";
}

void TestDeviceDialog::controlsFollowExecutionStatus()
{
    QFETCH(QString, status);
    const QStringList controls
        = { "comboBox_triggerSelect", "doubleSpinBox_triggerDelay", "comboBox_samplingRate" };
    // Fetched up front because Cancel must stay usable while the other controls are locked.
    QPushButton *cancel = widget<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Cancel);
    // Makes a pending edit, so that once the status returns to idle OK comes back enabled.
    widget<QComboBox>("comboBox_samplingRate")->setCurrentIndex(1);
    QVERIFY(okButton()->isEnabled());

    m_device.status->setStatus(status);
    for (const QString &name : controls)
        QVERIFY2(!widget<QWidget>(name)->isEnabled(), qPrintable(name));
    QVERIFY(!okButton()->isEnabled());
    QVERIFY(cancel->isEnabled());

    m_device.status->setStatus(executionStatusTexts::idle);
    for (const QString &name : controls)
        QVERIFY2(widget<QWidget>(name)->isEnabled(), qPrintable(name));
    QVERIFY(okButton()->isEnabled());
}

void TestDeviceDialog::formReadableAtDesignedSize()
{
    // Hiding and showing again reloads the form from the model, which now holds source 1, the
    // largest delay and rate index 2.
    setDevice(1, 255, 2);
    m_dialog->hide();
    m_dialog->show();
    QCOMPARE(widget<QComboBox>("comboBox_samplingRate")->currentText(), QString("10/3Gsps"));
    QCOMPARE(widget<QDoubleSpinBox>("doubleSpinBox_triggerDelay")->text(), QString("1632.0 ns"));
    QCOMPARE(m_dialog->windowTitle(), QString("Trigger and Sampling Rate"));
    // Checks that the filled form is readable at its designed size of 304 by 245.
    formcheck::verifyReadable(m_dialog.get(), QSize(304, 245), "devicedialog");
}

VZ_TEST_MAIN(TestDeviceDialog)
#include "tst_devicedialog.moc"
