/*
 * Drives DeviceIpDialog against an EmulatedDevice and checks its widgets, the exact requests it
 * sends and the shared model in m_device.params. initTestCase connects once and snapshots the
 * emulator's first 0x100 bytes. init restores that snapshot before every test, reads the device so
 * the model holds its IP settings and page flags, then opens a fresh dialog. Tests find widgets by
 * object name, click buttons, and compare the emulator's request log, memory and the model with
 * expected values. Faults and modal warnings are set up through the emulator and ModalAnswerer
 * around single clicks.
 */
#include "deviceinitparams.h"
#include "deviceipdialog.h"
#include "digitizerrequests.h"
#include "emulateddevice.h"
#include "formcheck.h"
#include "modalanswerer.h"
#include "qudpthread.h"
#include "testmain.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>

#include <memory>

namespace {

using Fault = DigitizerEmulator::Fault;

// Value of byte 1 of a request that marks it as a write.
constexpr quint8 writeCommand = 0x80;
// Start-up pages fill the addresses [0x80, 0x100): 128 bytes in 32-byte pages, so pages 0 to 3.
constexpr quint32 pagesBegin = 0x80;
constexpr quint32 pagesEnd = 0x100;

// The address is the big-endian 32-bit value in bytes 4 to 7, so the request must hold at least 8
// bytes; bytes 00 00 00 A0 give 0xA0.
quint32 requestAddress(const QByteArray &request)
{
    return quint32(quint8(request.at(4))) << 24 | quint32(quint8(request.at(5))) << 16
        | quint32(quint8(request.at(6))) << 8 | quint32(quint8(request.at(7)));
}

bool isWrite(const QByteArray &request)
{
    return quint8(request.at(1)) == writeCommand;
}

// The start-up pages a list of requests wrote into.
QList<int> pagesWritten(const QList<QByteArray> &requests)
{
    QList<int> pages;
    for (const QByteArray &r : requests) {
        const quint32 address = requestAddress(r);
        if (isWrite(r) && address >= pagesBegin && address < pagesEnd) {
            // A write at 0xA5 gives (0xA5 - 0x80) / 32 = 37 / 32 = page 1. Pages keep the order of
            // their first write, so comparing with a sorted list also checks that pages are
            // written in ascending order.
            const int page = int(address - pagesBegin) / 32;
            if (!pages.contains(page))
                pages << page;
        }
    }
    return pages;
}

// Every write request, its packet number left out.
QList<QByteArray> writesWithoutNumbers(const QList<QByteArray> &requests)
{
    QList<QByteArray> writes;
    // r is taken by value, so zeroing byte 2 leaves the log untouched, and the writes then compare
    // equal to writeRequest(0, ...) whatever packet numbers the dialog used.
    for (QByteArray r : requests) {
        if (!isWrite(r))
            continue;
        r[2] = 0;
        writes << r;
    }
    return writes;
}

} // namespace

class TestDeviceIpDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void fieldsEqualToModelDisableWriteAndReset();
    void writeRunsEepromSequence();
    void failedWriteWarnsAndKeepsTypedValues();
    void saveRewritesOnlyChangedPages_data();
    void saveRewritesOnlyChangedPages();
    void failedPageStopsAtIt();
    void formReadableAtDesignedSize();

private:
    // findChild returns null when no child of that type has the name.
    template<class T> T *widget(const QString &name) { return m_dialog->findChild<T *>(name); }
    // Octet spin boxes are named after their mask: "0xff000000" edits the first octet, which is
    // 127 for 127.0.0.1.
    QSpinBox *field(const QString &mask) { return widget<QSpinBox>("spinBox_ip" + mask); }
    QPushButton *button(const QString &name) { return widget<QPushButton>("pushButton_" + name); }
    void selectPage(int page, bool isSigned);
    // Reads the device and waits until its page flags and network settings
    // have reached the model.
    void readDevice();

    // Shared by every test and restored to m_pristine by init; m_dialog is rebuilt for each test.
    EmulatedDevice m_device;
    QByteArray m_pristine;
    std::unique_ptr<DeviceIpDialog> m_dialog;
};

void TestDeviceIpDialog::initTestCase()
{
    // The snapshot is taken once, before any test writes, so each init can restore the same
    // memory.
    QVERIFY(m_device.setUp());
    QVERIFY(m_device.connect());
    m_pristine = m_device.emulator.memory(0, 0x100);
}

void TestDeviceIpDialog::cleanupTestCase()
{
    m_device.tearDown();
}

void TestDeviceIpDialog::init()
{
    // Faults go first, so neither the restore nor the read meets one left by a failed test.
    m_device.emulator.clearFaults();
    QVERIFY(m_device.emulator.setMemory(0, m_pristine));
    // The model is refreshed before the dialog exists, so the dialog opens from the device's
    // current values.
    readDevice();
    m_dialog = std::make_unique<DeviceIpDialog>();
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
}

void TestDeviceIpDialog::cleanup()
{
    m_dialog.reset();
}

void TestDeviceIpDialog::readDevice()
{
    const QByteArray netBlock = m_device.emulator.netBlock();
    const quint32 ip = quint32(quint8(netBlock.at(8))) << 24 | quint32(quint8(netBlock.at(9))) << 16
        | quint32(quint8(netBlock.at(10))) << 8 | quint32(quint8(netBlock.at(11)));
    // Zeroing the IP makes QTRY_COMPARE wait for the new read instead of passing on the previous
    // test's value.
    m_device.params->deviceIPParams->ip = 0;
    QVERIFY(m_device.client->readRegisters());
    QTRY_COMPARE(m_device.params->deviceIPParams->ip, ip);
    // A page counts as signed when bit 0x04 of its byte 4 is set; each model flag must reach that
    // value.
    for (int page = 0; page < DeviceInitParams::pageCount; ++page)
        QTRY_COMPARE(m_device.params->deviceInitParams->signedPages->at(page),
                     bool(m_device.emulator.page(page).at(4) & 0x04));
}

void TestDeviceIpDialog::selectPage(int page, bool isSigned)
{
    auto *radio
        = widget<QRadioButton>(QString("radioButton_%1%2").arg(isSigned ? "signed" : "unsigned").arg(page));
    // A real mouse click near the button's left edge, vertically centred, goes through the
    // dialog's own handling, which setChecked would bypass.
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
    QVERIFY(radio->isChecked());
}

void TestDeviceIpDialog::fieldsEqualToModelDisableWriteAndReset()
{
    // The emulator's EEPROM holds 127.0.0.1 and the ports it listens on.
    QCOMPARE(field("0xff000000")->value(), 127);
    QCOMPARE(field("0x000000ff")->value(), 1);
    QCOMPARE(widget<QSpinBox>("spinBox_udpPort")->value(), int(m_device.emulator.udpPort()));
    QCOMPARE(widget<QLabel>("label_currentPage")->text(), QString("1"));
    QVERIFY(widget<QRadioButton>("radioButton_signed0")->isChecked());
    QVERIFY(widget<QRadioButton>("radioButton_unsigned3")->isChecked());
    // While every field equals the model, both write and reset stay disabled.
    QVERIFY(!button("writeIpPort")->isEnabled());
    QVERIFY(!button("resetIpPort")->isEnabled());

    field("0x0000ff00")->setValue(7);
    QVERIFY(button("writeIpPort")->isEnabled());
    QVERIFY(button("resetIpPort")->isEnabled());
    // Neither rule looks at the execution status.
    m_device.status->setStatus(executionStatusTexts::running);
    // With the status set to running, a change still enables write.
    field("0x0000ff00")->setValue(8);
    QVERIFY(button("writeIpPort")->isEnabled());
    m_device.status->setStatus(executionStatusTexts::idle);
    field("0x0000ff00")->setValue(0);
    QVERIFY(!button("writeIpPort")->isEnabled());
    QVERIFY(!button("resetIpPort")->isEnabled());

    // The octet box wraps: 255 stepped up gives 0 rather than staying at 255.
    field("0x00ff0000")->setValue(255);
    field("0x00ff0000")->stepUp();
    QCOMPARE(field("0x00ff0000")->value(), 0);

    widget<QSpinBox>("spinBox_tcpPort")->setValue(99);
    // Reset puts every field back to the model, here the emulator's TCP port, and so disables
    // itself.
    QTest::mouseClick(button("resetIpPort"), Qt::LeftButton);
    QCOMPARE(widget<QSpinBox>("spinBox_tcpPort")->value(), int(m_device.emulator.tcpPort()));
    QVERIFY(!button("resetIpPort")->isEnabled());

    // The boot page shown is the one the device reports when the dialog opens.
    QByteArray regs = m_device.emulator.registers();
    // After this register byte is set, the label is expected to read 3 once the dialog is shown
    // again, so the page is fetched from the device on each show.
    regs[6] = char(0xC0);
    QVERIFY(m_device.emulator.setMemory(0, regs));
    m_dialog->hide();
    m_dialog->show();
    QCOMPARE(widget<QLabel>("label_currentPage")->text(), QString("3"));
}

void TestDeviceIpDialog::writeRunsEepromSequence()
{
    // Saved to show that writing the device's address leaves the separate target address alone.
    const quint32 targetIp = m_device.params->targetIPParams->ip;
    QSignalSpy texts(m_dialog.get(), &DeviceIpDialog::statusBarText);
    field("0xff000000")->setValue(1);
    field("0x00ff0000")->setValue(2);
    field("0x0000ff00")->setValue(3);
    field("0x000000ff")->setValue(4);
    widget<QSpinBox>("spinBox_tcpPort")->setValue(0x1234);
    widget<QSpinBox>("spinBox_udpPort")->setValue(0x5678);
    // Cleared after typing so only the click's requests are compared.
    m_device.emulator.clearRequests();
    QTest::mouseClick(button("writeIpPort"), Qt::LeftButton);

    // Protection off, address and TCP port, UDP port, protection on.
    const QList<QByteArray> expected = { writeRequest(0, 0xFFFFFCFF, QByteArray::fromHex("00")),
                                         writeRequest(0, 0xFFFFFC18, QByteArray::fromHex("010203041234")),
                                         writeRequest(0, 0xFFFFFC22, QByteArray::fromHex("5678")),
                                         writeRequest(0, 0xFFFFFCFF, QByteArray::fromHex("FF")) };
    // Address and TCP port go in one write, 01 02 03 04 then 12 34, starting at 0xFFFFFC18.
    // Protection is switched off first and back on last, so the emulator must end protected.
    QCOMPARE(writesWithoutNumbers(m_device.emulator.requests()), expected);
    QVERIFY(m_device.emulator.eepromProtected());
    QCOMPARE(m_device.params->deviceIPParams->ip, quint32(1 << 24 | 2 << 16 | 3 << 8 | 4));
    QCOMPARE(m_device.params->deviceIPParams->tcpPort, quint16(0x1234));
    QCOMPARE(m_device.params->deviceIPParams->udpPort, quint16(0x5678));
    QCOMPARE(m_device.params->targetIPParams->ip, targetIp);
    // Success gives exactly one status text, and both buttons turn off because the fields now
    // equal the new model values.
    QCOMPARE(texts.count(), 1);
    QCOMPARE(texts.at(0).at(0).toString(), QString("Changed IP address or port number."));
    QVERIFY(!button("writeIpPort")->isEnabled());
    QVERIFY(!button("resetIpPort")->isEnabled());

    // Put the emulator's own settings back for the tests that follow.
    QVERIFY(m_device.client->writeIpPort(QHostAddress(QHostAddress::LocalHost).toIPv4Address(),
                                         m_device.emulator.tcpPort(), m_device.emulator.udpPort()));
}

void TestDeviceIpDialog::failedWriteWarnsAndKeepsTypedValues()
{
    const quint32 before = m_device.params->deviceIPParams->ip;
    QSignalSpy texts(m_dialog.get(), &DeviceIpDialog::statusBarText);
    field("0x000000ff")->setValue(200);
    // The fault hits the address-and-port write, the second request of the sequence.
    m_device.emulator.injectFaultAt(0xFFFFFC18, Fault::BusError, 10);
    // Presses OK on the next modal box, so the warning does not block the click.
    ModalAnswerer answerer;
    answerer.answerNext("OK");
    QTest::mouseClick(button("writeIpPort"), Qt::LeftButton);
    // Cleared right after the click, so no later request meets the fault.
    m_device.emulator.clearFaults();

    QCOMPARE(answerer.count(), 1);
    QCOMPARE(answerer.title(), QString("warning"));
    QCOMPARE(answerer.text(), QString("wrong IP address or UDP port."));
    // The model takes new values only on success: no status text, the old IP kept, the typed 200
    // left in place and both buttons still enabled for another try.
    QCOMPARE(texts.count(), 0);
    QCOMPARE(m_device.params->deviceIPParams->ip, before);
    QCOMPARE(field("0x000000ff")->value(), 200);
    QVERIFY(button("writeIpPort")->isEnabled());
    QVERIFY(button("resetIpPort")->isEnabled());
}

void TestDeviceIpDialog::saveRewritesOnlyChangedPages_data()
{
    // Pages to switch to signed and to unsigned, starting from the restored memory, where only
    // page 0 is signed.
    QTest::addColumn<QList<int>>("toSigned");
    QTest::addColumn<QList<int>>("toUnsigned");

    QTest::newRow("page 2 only") << QList<int> { 2 } << QList<int> {};
    // Sign 3 and unsign 0: changed is {3, 0}, sorted {0, 3}, and afterwards only page 3 reads as
    // signed.
    QTest::newRow("pages 0 and 3") << QList<int> { 3 } << QList<int> { 0 };
}

void TestDeviceIpDialog::saveRewritesOnlyChangedPages()
{
    QFETCH(QList<int>, toSigned);
    QFETCH(QList<int>, toUnsigned);

    for (int page : toSigned)
        selectPage(page, true);
    for (int page : toUnsigned)
        selectPage(page, false);
    // A radio change differing from the model enables save.
    QVERIFY(button("saveInitParams")->isEnabled());
    m_device.emulator.clearRequests();
    QTest::mouseClick(button("saveInitParams"), Qt::LeftButton);

    QList<int> changed = toSigned + toUnsigned;
    std::sort(changed.begin(), changed.end());
    // Only changed pages may be written; unchanged ones must not appear in the log.
    QCOMPARE(pagesWritten(m_device.emulator.requests()), changed);
    for (int page = 0; page < DeviceInitParams::pageCount; ++page) {
        // Page 0 stays signed unless the row unsigns it; any other page is signed only when the
        // row signs it.
        const bool expected = toSigned.contains(page) || (page == 0 && !toUnsigned.contains(0));
        QCOMPARE(bool(m_device.emulator.page(page).at(4) & 0x04), expected);
        QTRY_COMPARE(m_device.params->deviceInitParams->signedPages->at(page), expected);
    }
    // The pages were read back afterwards.
    QCOMPARE(m_device.emulator.requests().last(),
             readRequest(quint8(m_device.emulator.requests().last().at(2)), 48, 0));
}

void TestDeviceIpDialog::failedPageStopsAtIt()
{
    selectPage(1, true);
    selectPage(3, true);
    // pagesBegin + 32 is the first address of page 1, so of the selected pages 1 and 3 the first
    // one fails.
    m_device.emulator.injectFaultAt(pagesBegin + 32, Fault::BusError, 10);
    m_device.emulator.clearRequests();
    ModalAnswerer answerer;
    answerer.answerNext("OK");
    QTest::mouseClick(button("saveInitParams"), Qt::LeftButton);
    m_device.emulator.clearFaults();

    QCOMPARE(answerer.count(), 1);
    QCOMPARE(answerer.text(), QString("wrong IP address or UDP port."));
    // The failing page 1 write is still logged, but page 3 is never written, so its flag stays
    // clear. The warning text is the same as for the IP write.
    QCOMPARE(pagesWritten(m_device.emulator.requests()), QList<int> { 1 });
    QVERIFY(!(m_device.emulator.page(3).at(4) & 0x04));
}

void TestDeviceIpDialog::formReadableAtDesignedSize()
{
    QCOMPARE(m_dialog->windowTitle(), QString("Startup Parameter"));
    formcheck::verifyReadable(m_dialog.get(), QSize(398, 404), "deviceipdialog");
}

VZ_TEST_MAIN(TestDeviceIpDialog)
#include "tst_deviceipdialog.moc"
