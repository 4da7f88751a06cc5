/*
 * Drives ConnectionDialog against an EmulatedDevice that is set up once for the whole test case.
 * Before each test the target is pointed back at the emulator, the status is set to idle and a
 * fresh dialog is shown; the dialog is destroyed afterwards. The tests cover which buttons are
 * enabled for each mix of edited fields and status, and the question asked when connecting with an
 * edited target. They also check which UDP port ends up stored and used, how a failure from
 * outside the dialog shows when it reappears, and that the form reads well at its designed size.
 */
#include "connectiondialog.h"
#include "emulateddevice.h"
#include "formcheck.h"
#include "modalanswerer.h"
#include "paramskeys.h"
#include "testmain.h"

#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBrowser>
#include <QUdpSocket>

#include <memory>

namespace {

// The device information text expected after any failed connection attempt.
const QString failureText
    = "Can not connect to the digitizer. Please check \"IP Address\", \"UDP Port\" or network.";

// A loopback UDP port nobody listens on.
quint16 closedUdpPort()
{
    // The socket binds an ephemeral loopback port and closes on return, so the port has no
    // listener; 0 means the bind failed, and callers check for it.
    QUdpSocket socket;
    if (!socket.bind(QHostAddress::LocalHost, 0))
        return 0;
    return socket.localPort();
}

} // namespace

class TestConnectionDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void enablingRules_data();
    void enablingRules();
    void applyAndConnect_data();
    void applyAndConnect();
    void failedAttemptElsewhereShownOnNextShow();
    void formReadableAtDesignedSize();

private:
    // Looks a child up by object name, yielding null when none matches.
    template<class T> T *widget(const QString &name) { return m_dialog->findChild<T *>(name); }
    QPushButton *button(const QString &name) { return widget<QPushButton>("pushButton_" + name); }
    QString info() { return widget<QTextBrowser>("textBrowser_deviceInfo")->toPlainText(); }

    EmulatedDevice m_device;
    // Recreated in init and destroyed in cleanup, so no dialog state carries between tests.
    std::unique_ptr<ConnectionDialog> m_dialog;
};

void TestConnectionDialog::initTestCase()
{
    QVERIFY(m_device.setUp());
}

void TestConnectionDialog::cleanupTestCase()
{
    m_device.tearDown();
}

void TestConnectionDialog::init()
{
    // Undoes any target change an earlier test left behind, so the fields start at the emulator's
    // address and ports.
    m_device.pointTargetAtEmulator();
    m_device.status->setStatus(executionStatusTexts::idle);
    m_dialog = std::make_unique<ConnectionDialog>();
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
}

void TestConnectionDialog::cleanup()
{
    m_dialog.reset();
}

void TestConnectionDialog::enablingRules_data()
{
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("apply");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<bool>("connect");

    // Connect follows only an idle status, reset only an edit, and apply needs both.
    QTest::newRow("stored target, idle") << false << "Idle" << false << false << true;
    QTest::newRow("stored target, running") << false << "Running" << false << false << false;
    QTest::newRow("edited, idle") << true << "Idle" << true << true << true;
    QTest::newRow("edited, running") << true << "Running" << false << true << false;
    QTest::newRow("edited, calibrating") << true << "Creating Calibration File" << false << true << false;
}

void TestConnectionDialog::enablingRules()
{
    QFETCH(bool, edited);
    QFETCH(QString, status);
    QFETCH(bool, apply);
    QFETCH(bool, reset);
    QFETCH(bool, connect);

    // The fields show the stored target, address high byte first.
    QCOMPARE(widget<QSpinBox>("spinBox_ip0xff000000")->value(), 127);
    QCOMPARE(widget<QSpinBox>("spinBox_ip0x000000ff")->value(), 1);
    QCOMPARE(widget<QSpinBox>("spinBox_udpPort")->value(), int(m_device.emulator.udpPort()));
    QCOMPARE(widget<QSpinBox>("spinBox_tcpPort")->value(), int(m_device.emulator.tcpPort()));

    if (edited)
        widget<QSpinBox>("spinBox_ip0x0000ff00")->setValue(9);
    // The status changes after the dialog is shown, so the buttons must follow status changes and
    // not only the state at show time.
    m_device.status->setStatus(status);
    QCOMPARE(button("targetApply")->isEnabled(), apply);
    QCOMPARE(button("targetReset")->isEnabled(), reset);
    QCOMPARE(button("connect")->isEnabled(), connect);

    if (reset) {
        QTest::mouseClick(button("targetReset"), Qt::LeftButton);
        // Reset restores the stored byte 0 and, with the fields matching again, disables itself.
        QCOMPARE(widget<QSpinBox>("spinBox_ip0x0000ff00")->value(), 0);
        QVERIFY(!button("targetReset")->isEnabled());
    }
}

void TestConnectionDialog::applyAndConnect_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("editedKept");

    // An empty answer means no question box is expected and none is answered.
    QTest::newRow("apply") << true << "targetApply" << QString() << true;
    QTest::newRow("connect, apply the edit") << true << "connect"
                                             << "Apply" << true;
    QTest::newRow("connect, discard the edit") << true << "connect"
                                               << "Discard" << false;
    QTest::newRow("connect unedited") << false << "connect" << QString() << false;
}

void TestConnectionDialog::applyAndConnect()
{
    QFETCH(bool, edit);
    QFETCH(QString, press);
    QFETCH(QString, answer);
    QFETCH(bool, editedKept);

    const quint16 goodPort = m_device.emulator.udpPort();
    // The emulator keeps its own port, so an applied edit to badPort makes the attempt fail.
    const quint16 badPort = closedUdpPort();
    QVERIFY(badPort != 0);
    if (edit)
        widget<QSpinBox>("spinBox_udpPort")->setValue(badPort);
    // Removing the run file first lets the end of the test tell whether this action wrote it.
    QFile::remove(settingsFilePath(paramsKeys::runFile));
    // Placeholder text shows whether the attempt replaced the device information.
    widget<QTextBrowser>("textBrowser_deviceInfo")->setPlainText("old text");

    ModalAnswerer answerer;
    if (!answer.isEmpty())
        answerer.answerNext(answer);
    QTest::mouseClick(button(press), Qt::LeftButton);
    if (!answer.isEmpty()) {
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.title(), QString("question"));
        QCOMPARE(
            answerer.text(),
            QString("\"Connection Target\" was edited. Do you want to apply changes before connecting?"));
    }
    // Busy until the device client reports the end of the attempt.
    QTRY_VERIFY(button("connect")->isEnabled());

    // Discarding reverts the fields to the stored emulator port, so only an applied edit leaves
    // badPort in both the params and the field.
    const quint16 used = editedKept ? badPort : goodPort;
    QCOMPARE(m_device.params->targetIPParams->udpPort, used);
    QCOMPARE(widget<QSpinBox>("spinBox_udpPort")->value(), int(used));
    if (editedKept) {
        QCOMPARE(info(), failureText);
    } else {
        QTRY_VERIFY2(info().contains("Vellinet"), qPrintable(info()));
    }
    // ".run" holds the target whenever the fields were applied or restored.
    if (edit) {
        // A newly constructed Params is expected to carry the port written to the run file: the
        // applied one, or the restored emulator port after a discard.
        Params saved;
        QCOMPARE(saved.targetIPParams->udpPort, used);
    } else {
        QVERIFY(!QFile::exists(settingsFilePath(paramsKeys::runFile)));
    }
    // Every path ends with the fields equal to the stored target, which leaves apply disabled.
    QVERIFY(!button("targetApply")->isEnabled());
}

void TestConnectionDialog::failedAttemptElsewhereShownOnNextShow()
{
    // Hidden first, so the failure arrives while the dialog is not shown.
    m_dialog->hide();
    m_device.params->targetIPParams->udpPort = closedUdpPort();
    // The attempt goes through the device client directly, not the dialog, to a port with no
    // listener.
    QVERIFY(!m_device.client->connectToDevice());
    QTRY_COMPARE(info(), failureText);
    m_device.pointTargetAtEmulator();
    m_dialog->show();
    // On show the fields reload the stored target, yet the failure text from the hidden period
    // stays.
    QCOMPARE(info(), failureText);
    QCOMPARE(widget<QSpinBox>("spinBox_udpPort")->value(), int(m_device.emulator.udpPort()));
}

void TestConnectionDialog::formReadableAtDesignedSize()
{
    // Connecting first fills the information browser, so the readability check sees real content.
    QTest::mouseClick(button("connect"), Qt::LeftButton);
    QTRY_VERIFY(button("connect")->isEnabled());
    QTRY_VERIFY(info().contains("Vellinet"));
    QCOMPARE(m_dialog->windowTitle(), QString("Connection"));
    formcheck::verifyReadable(m_dialog.get(), QSize(397, 417), "connectiondialog");
}

VZ_TEST_MAIN(TestConnectionDialog)
#include "tst_connectiondialog.moc"
