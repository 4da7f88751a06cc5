/*
 * Tests the UDP worker thread against an in-process digitizer emulator that records every request
 * packet it receives. Each test may preset emulator memory or inject faults, set the worker's mode
 * and fields, run one command to completion with runCommand, and then compare the exact request
 * list, the emulator memory, and what reached the fake client's slots. init builds a fresh
 * emulator, client and worker for every test and points the worker at the emulator's address and
 * port. Packet numbers carry on across commands on the same worker, so after a nine-packet ReadAll
 * the next command starts at packet 10.
 */
#include "digitizeremulator.h"
#include "digitizerrequests.h"
#include "qudpthread.h"
#include "registerwrite.h"
#include "testmain.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

using Fault = DigitizerEmulator::Fault;

// The requests that rebuild the information text, from packet number id on.
QList<QByteArray> readInfoRequests(int id)
{
    // Arguments of readRequest are packet number, length, then address, as the timeout message for
    // the last read shows (address 0, length 48). In readAll these follow five earlier reads, so
    // they are packets 6 to 9.
    return { readRequest(id, 20, 0xFFFFFC10), readRequest(id + 1, 2, 0xFFFFFF1C),
             readRequest(id + 2, 2, 0xFFFFFF2C), readRequest(id + 3, 48, 0) };
}

// Twenty bytes placed at 0xFFFFFC10. Offsets 8 to 11 hold the IP, 12 and 13 the TCP port (0x0018 =
// 24) and 18 and 19 the UDP port (0x1234 = 4660). networkSettings writes at 0xFFFFFC18 and
// 0xFFFFFC22, which land on the same offsets.
const QByteArray knownNetBlock = QByteArray::fromHex("0600"
                                                     "0A1B2C3D4E5F"
                                                     "C0A80A05"
                                                     "0018"
                                                     "00000000"
                                                     "1234");
// The text the worker builds from knownNetBlock. It comes before the register text in infoText.
const QString knownNetText = QStringLiteral("--------- Vellinet(EEPROM) Information ---------\n"
                                            "MAC Address : 0A:1B:2C:3D:4E:5F\n"
                                            "IP Address : 192.168.10.05\n"
                                            "TCP Port : 24\n"
                                            "UDP Port : 4660\n"
                                            "Keep Alive : ON\n");

} // namespace

// Stands in for the device client: the worker wires itself to these slots.
class FakeDeviceClient : public QObject
{
    Q_OBJECT
public:
    // Appended from slots that fire during processEvents on the test thread, and read only after
    // that.
    QStringList infoTexts;
    QStringList errors;
    QList<bool> finished() const
    {
        QMutexLocker locker(&m_mutex);
        return m_finished;
    }

public slots:
    void exec(const QString &text) { infoTexts << text; }
    void setTcp(quint16) { }
    // The message is copied at once, so the pointer is not kept past the call.
    void udpError(QString *message) { errors << *message; }
    // m_finished is guarded by m_mutex, unlike the lists above, so finished() can be read while
    // the worker is still running.
    void udpCmdFinished(bool ok)
    {
        QMutexLocker locker(&m_mutex);
        m_finished << ok;
    }

private:
    mutable QMutex m_mutex;
    QList<bool> m_finished;
};

// Exposes the per-attempt poll count. init sets it to 20, and the tests that drop packets lower it
// to 5.
class TestUdpThread : public QUdpThread
{
public:
    using QUdpThread::QUdpThread;
    void setPolls(int polls) { m_pollsPerAttempt = polls; }
};

class TestQUdpThread : public QObject
{
    Q_OBJECT

    DigitizerEmulator *m_emulator = nullptr;
    FakeDeviceClient *m_client = nullptr;
    TestUdpThread *m_worker = nullptr;

    // Returns false if the thread is still running after 30 s. Otherwise it drains the event loop
    // so the worker's queued signals reach the client and any QSignalSpy before the test checks
    // them.
    bool runCommand(int mode)
    {
        m_worker->mode = mode;
        m_worker->start();
        if (!m_worker->wait(30000))
            return false;
        QCoreApplication::processEvents(); // the queued reports
        return true;
    }

private slots:
    void init()
    {
        m_emulator = new DigitizerEmulator;
        QVERIFY(m_emulator->start());
        m_client = new FakeDeviceClient;
        // Parented to the client, so deleting the client in cleanup deletes the worker too.
        m_worker = new TestUdpThread(m_client);
        m_worker->setPolls(20);
        // A new worker has no host yet, so the first setHostIfChanged reports a change.
        QVERIFY(m_worker->setHostIfChanged(m_emulator->address(), m_emulator->udpPort()));
    }
    void cleanup()
    {
        delete m_client; // owns the worker
        m_client = nullptr;
        m_worker = nullptr;
        delete m_emulator;
        m_emulator = nullptr;
    }

    // Repeating the current host and port reports no change, and changing only the port or only
    // the address reports one each time.
    void hostChange()
    {
        QVERIFY(!m_worker->setHostIfChanged(m_emulator->address(), m_emulator->udpPort()));
        QVERIFY(m_worker->setHostIfChanged(m_emulator->address(), quint16(m_emulator->udpPort() + 1)));
        QVERIFY(
            m_worker->setHostIfChanged(QHostAddress(QStringLiteral("127.0.0.2")), m_emulator->udpPort() + 1));
    }

    // A worker that never got a host runs and exits without sending closed, a finish report or an
    // error. It is parented to the local client and so goes away with it.
    void noHostNoCommand()
    {
        FakeDeviceClient client;
        auto *worker = new TestUdpThread(&client);
        QSignalSpy closed(worker, &QPalcor::closed);
        worker->start();
        QVERIFY(worker->wait(5000));
        QCoreApplication::processEvents();
        QCOMPARE(closed.size(), 0);
        QVERIFY(client.finished().isEmpty());
        QVERIFY(client.errors.isEmpty());
    }

    // ReadAll reads 7 bytes at address 7, then four 32-byte startup pages at 0x80 + 32 × page,
    // then rebuilds the information text. It reports finished(true), one info text and
    // closed(true).
    void readAll()
    {
        QSignalSpy closed(m_worker, &QPalcor::closed);
        QVERIFY(runCommand(QUdpThread::ReadAll));
        QList<QByteArray> expected { readRequest(1, 7, 7), readRequest(2, 32, 0x80), readRequest(3, 32, 0xA0),
                                     readRequest(4, 32, 0xC0), readRequest(5, 32, 0xE0) };
        expected << readInfoRequests(6);
        QCOMPARE(m_emulator->requests(), expected);
        QCOMPARE(m_worker->registers, m_emulator->registers());
        for (int page = 0; page < 4; ++page)
            QCOMPARE(m_worker->startupPages[page], m_emulator->page(page));
        QVERIFY(m_worker->pagesValid());
        // The sign flag of a page is bit 0x04 of byte 4 of its image.
        QCOMPARE(m_worker->pageSignFlag(0), bool(m_emulator->page(0).at(4) & 0x04));
        QCOMPARE(m_client->finished(), QList<bool> { true });
        QCOMPARE(m_client->infoTexts, QStringList { m_worker->infoText });
        QVERIFY(m_client->errors.isEmpty());
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.at(0).at(0).toBool(), true);
    }

    // Expected texts follow from register bytes. Bytes 0 to 3 give the FPGA version. The top two
    // bits of byte 6 give the boot page (0xD0 gives 3, 0x20 gives 0). In byte 20, bit 0x04 gives
    // ADC0 and 0x08 gives ADC1. Bytes 32 to 35 give the DRS4 and delay lines (0xC8 = 200). Bytes
    // 36 to 47 are three pairs of 16-bit words, scaled by 2.5/65536 and shown to three figures:
    // 0x8000 gives 1.25 V, 0x0147 gives 0.0125 V and 0x0001 gives 3.81e-05 V.
    void informationText_data()
    {
        QTest::addColumn<QByteArray>("registers");
        QTest::addColumn<QString>("text");
        QByteArray first(48, '\0');
        const QByteArray firstValues = QByteArray::fromHex("01AB0CFF");
        std::copy(firstValues.cbegin(), firstValues.cend(), first.begin());
        first[6] = char(0xD0);
        first[20] = char(0x08);
        const QByteArray firstTail = QByteArray::fromHex("0FA500C8"
                                                         "80004000"
                                                         "FFFF0000"
                                                         "19990147");
        std::copy(firstTail.cbegin(), firstTail.cend(), first.begin() + 32);
        QTest::newRow("boot page 3") << first
                                     << QStringLiteral("--------- Register Information --------------\n"
                                                       "FPGA Version : 01AB0CFF\n"
                                                       "Force Default : ON\n"
                                                       "ADC auto setting : ON\n"
                                                       "EEPROM Boot Page : 3\n"
                                                       "ADC0 Sign Extension : OFF\n"
                                                       "ADC1 Sign Extension : ON\n"
                                                       "DRS4 Config Register : 0x0F\n"
                                                       "DRS4 Write Shift Register : 0xA5\n"
                                                       "DRS4 Write Config Register : 0x00\n"
                                                       "ADC Delay Adjust Register : 200\n"
                                                       "VROFS : 1.25V,0.625V\n"
                                                       "VBIAS : 2.5V,0V\n"
                                                       "VOOFS : 0.25V,0.0125V\n"
                                                       "---------------------------------------------");
        QByteArray second(48, '\0');
        second[3] = char(0x01);
        second[6] = char(0x20);
        second[20] = char(0x04);
        second[37] = char(0x01);
        QTest::newRow("defaults off") << second
                                      << QStringLiteral("--------- Register Information --------------\n"
                                                        "FPGA Version : 00000001\n"
                                                        "Force Default : OFF\n"
                                                        "ADC auto setting : OFF\n"
                                                        "EEPROM Boot Page : 0\n"
                                                        "ADC0 Sign Extension : ON\n"
                                                        "ADC1 Sign Extension : OFF\n"
                                                        "DRS4 Config Register : 0x00\n"
                                                        "DRS4 Write Shift Register : 0x00\n"
                                                        "DRS4 Write Config Register : 0x00\n"
                                                        "ADC Delay Adjust Register : 0\n"
                                                        "VROFS : 3.81e-05V,0V\n"
                                                        "VBIAS : 0V,0V\n"
                                                        "VOOFS : 0V,0V\n"
                                                        "---------------------------------------------");
    }
    void informationText()
    {
        QFETCH(QByteArray, registers);
        QFETCH(QString, text);
        // Both blocks are set before the command, so infoText is the network text followed
        // directly by the register text.
        QVERIFY(m_emulator->setMemory(0, registers));
        QVERIFY(m_emulator->setMemory(0xFFFFFC10, knownNetBlock));
        QVERIFY(runCommand(QUdpThread::ReadAll));
        QCOMPARE(m_worker->infoText, knownNetText + text);
        QCOMPARE(m_client->infoTexts, QStringList { knownNetText + text });
    }

    // After a ReadAll the queued writes are sent in queue order, each after the usual 7-byte
    // status read. Writes taken from the register copy send that copy's current bytes. The
    // 300-byte write is split into 128-byte packets at rising addresses: 0x400 and 0x480 get 128
    // bytes each and 0x500 gets the last 44.
    void writeQueuedRegisters()
    {
        QVERIFY(runCommand(QUdpThread::ReadAll));
        m_emulator->clearRequests();
        m_worker->registers[16] = char(0x05);
        m_worker->registers[36] = char(0x12);
        m_worker->queueRegisterWrite(16, 1);
        m_worker->queueRegisterWrite(36, 4);
        {
            // writeQueue is shared with the worker and must be touched only under queueMutex.
            QMutexLocker locker(&m_worker->queueMutex);
            m_worker->writeQueue.append(new RegisterWrite(false)); // dropped unwritten
        }
        QByteArray big(300, '\0');
        for (int i = 0; i < big.size(); ++i)
            big[i] = char(i * 3);
        m_worker->enqueueWrite(0x400, big);

        QVERIFY(runCommand(QUdpThread::WriteRegisters));
        const QList<QByteArray> expected { readRequest(10, 7, 7),
                                           writeRequest(11, 16, QByteArray::fromHex("05")),
                                           writeRequest(12, 36, m_worker->registers.mid(36, 4)),
                                           writeRequest(13, 0x400, big.mid(0, 128)),
                                           writeRequest(14, 0x480, big.mid(128, 128)),
                                           writeRequest(15, 0x500, big.mid(256, 44)) };
        QCOMPARE(m_emulator->requests(), expected);
        QCOMPARE(m_emulator->memory(16, 1), QByteArray::fromHex("05"));
        QCOMPARE(m_emulator->memory(36, 1), QByteArray::fromHex("12"));
        QCOMPARE(m_emulator->memory(0x400, 300), big);
        QVERIFY(m_worker->writeQueue.isEmpty());
        // One true from the ReadAll and one from the write command.
        QCOMPARE(m_client->finished(), (QList<bool> { true, true }));
        // Writing reports no new information text.
        QCOMPARE(m_client->infoTexts.size(), 1);
    }

    // Three one-byte writes are queued at 0x30, 0x31 and 0x32. A bus error at 0x31 stops the run
    // after that packet. An empty second write is never sent and stops the run with "Write ERROR".
    // In both rows 0x32 is never written, the queue is emptied and no finish is reported.
    void failedQueuedWrite_data()
    {
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<bool>("busError");
        QTest::addColumn<QString>("text");
        QTest::newRow("bus error") << QByteArray::fromHex(
            "02") << true << QStringLiteral("write address: 0x00000031\nlength: 1\n\nQPalcor: Bus Error");
        QTest::newRow("empty data") << QByteArray() << false << QStringLiteral("Write ERROR");
    }
    void failedQueuedWrite()
    {
        QFETCH(QByteArray, second);
        QFETCH(bool, busError);
        QFETCH(QString, text);
        if (busError)
            m_emulator->injectFaultAt(0x31, Fault::BusError);
        m_worker->enqueueWrite(0x30, QByteArray::fromHex("01"));
        m_worker->enqueueWrite(0x31, second);
        m_worker->enqueueWrite(0x32, QByteArray::fromHex("03"));
        QVERIFY(runCommand(QUdpThread::WriteRegisters));
        QList<QByteArray> expected { readRequest(1, 7, 7), writeRequest(2, 0x30, QByteArray::fromHex("01")) };
        if (busError)
            expected << writeRequest(3, 0x31, second);
        QCOMPARE(m_emulator->requests(), expected);
        QCOMPARE(m_client->errors, QStringList { text });
        QVERIFY(m_client->finished().isEmpty());
        QVERIFY(m_worker->writeQueue.isEmpty());
        // Only the first write reached memory: the bus-error write at 0x31 stored nothing.
        QCOMPARE(m_emulator->memory(0x30, 3), QByteArray::fromHex("010000"));
    }

    // The target is IP 0xC0A80A10, TCP 2400 (0x0960) and UDP 4661 (0x1235). The command writes 00
    // to 0xFFFFFCFF, reads one byte at 0xFFFFFC10, writes IP plus TCP port at offset 8 and the UDP
    // port at offset 18, then writes FF to 0xFFFFFCFF, which leaves the emulator reporting the
    // EEPROM protected. It then rebuilds the info text from packet 7 and sends ip once.
    void networkSettings()
    {
        QSignalSpy ipSpy(m_worker, &QPalcor::ip);
        m_worker->setEepromTarget(0xC0A80A10, 2400, 4661);
        QVERIFY(runCommand(QUdpThread::WriteNetworkSettings));
        QList<QByteArray> expected { readRequest(1, 7, 7),
                                     writeRequest(2, 0xFFFFFCFF, QByteArray::fromHex("00")),
                                     readRequest(3, 1, 0xFFFFFC10),
                                     writeRequest(4, 0xFFFFFC18, QByteArray::fromHex("C0A80A100960")),
                                     writeRequest(5, 0xFFFFFC22, QByteArray::fromHex("1235")),
                                     writeRequest(6, 0xFFFFFCFF, QByteArray::fromHex("FF")) };
        expected << readInfoRequests(7);
        QCOMPARE(m_emulator->requests(), expected);
        QCOMPARE(m_emulator->netBlock().mid(8, 6), QByteArray::fromHex("C0A80A100960"));
        QCOMPARE(m_emulator->netBlock().mid(18, 2), QByteArray::fromHex("1235"));
        QVERIFY(m_emulator->eepromProtected());
        QCOMPARE(m_client->finished(), QList<bool> { true });
        QCOMPARE(m_client->infoTexts.size(), 1);
        QVERIFY(
            m_client->infoTexts.at(0).contains(QStringLiteral("IP Address : 192.168.10.16\nTCP Port : 2400\n"
                                                              "UDP Port : 4661\n")));
        QCOMPARE(ipSpy.size(), 1);
        QCOMPARE(ipSpy.at(0).at(0).value<quint32>(), quint32(0xC0A80A10));
    }

    // The bus error hits the six-byte IP and TCP write (packet 4). The FF write to 0xFFFFFCFF
    // still goes out as packet 5, so the EEPROM ends protected even though no finish is reported.
    void failedNetworkSettingsProtectAgain()
    {
        m_emulator->injectFaultAt(0xFFFFFC18, Fault::BusError);
        m_worker->setEepromTarget(0x0A000002, 24, 4660);
        QVERIFY(runCommand(QUdpThread::WriteNetworkSettings));
        QCOMPARE(
            m_client->errors,
            QStringList { QStringLiteral("write address: 0xfffffc18\nlength: 6\n\nQPalcor: Bus Error") });
        QVERIFY(m_client->finished().isEmpty());
        QVERIFY(m_emulator->eepromProtected());
        QCOMPARE(m_emulator->requests().last(), writeRequest(5, 0xFFFFFCFF, QByteArray::fromHex("FF")));
    }

    // Bits 0x0C of byte 4 are replaced by signBits. For 0x0B with 0x04: 0x0B & ~0x0C = 0x03, then
    // | 0x04 = 0x07. Clearing gives 0x03, and 0x07 with 0x04 stays 0x07.
    void pageRewrite_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<quint8>("signBits");
        QTest::addColumn<quint8>("byte4");
        QTest::addColumn<quint8>("expected");
        QTest::newRow("set on page 2") << 2 << quint8(0x04) << quint8(0x0B) << quint8(0x07);
        QTest::newRow("clear on page 0") << 0 << quint8(0x00) << quint8(0x0B) << quint8(0x03);
        QTest::newRow("already set on page 3") << 3 << quint8(0x04) << quint8(0x07) << quint8(0x07);
    }
    void pageRewrite()
    {
        QFETCH(int, page);
        QFETCH(quint8, signBits);
        QFETCH(quint8, byte4);
        QFETCH(quint8, expected);
        // Register 20 is byte 4 of the 32-byte image held in registers 16 to 47.
        QVERIFY(m_emulator->setMemory(20, QByteArray(1, char(byte4))));
        QVERIFY(runCommand(QUdpThread::ReadAll));
        m_emulator->clearRequests();
        m_worker->pageIndex = page;
        m_worker->pageSignBits = signBits;
        QVERIFY(runCommand(QUdpThread::RewriteStartupPage));

        QByteArray image = m_emulator->registers().mid(16, 32);
        image[4] = char(expected);
        // For example, page 2 starts at 0x80 + 64 = 0xC0.
        const quint32 pageAddress = 0x80 + 32 * quint32(page);
        // The sequence is: packet 11 writes 0x80 to register 5, packets 12 to 19 write the image
        // four bytes at a time, packet 20 writes 00 back to register 5, and packet 21 reads the
        // page back. The info rebuild starts at packet 22.
        QList<QByteArray> requests { readRequest(10, 7, 7), writeRequest(11, 5, QByteArray::fromHex("80")) };
        for (int k = 0; k < 8; ++k)
            requests << writeRequest(12 + k, pageAddress + 4 * quint32(k), image.mid(4 * k, 4));
        requests << writeRequest(20, 5, QByteArray::fromHex("00")) << readRequest(21, 32, pageAddress);
        requests << readInfoRequests(22);
        QCOMPARE(m_emulator->requests(), requests);
        QCOMPARE(m_emulator->page(page), image);
        QCOMPARE(m_worker->startupPages[page], image);
        QCOMPARE(m_worker->pageSignFlag(page), bool(expected & 0x04));
        // The second true comes from the rewrite, and its info rebuild adds the second text.
        QCOMPARE(m_client->finished(), (QList<bool> { true, true }));
        QCOMPARE(m_client->infoTexts.size(), 2);
    }

    // A failed page write still turns the page write enable off again.
    void failedPageRewriteDisablesWriting_data()
    {
        // 0xA8 is page 1 (0xA0) plus 8, so the third four-byte write fails. The other row loses
        // the answers to the enable write at register 5 until the attempts run out.
        QTest::addColumn<quint32>("address");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("text");
        QTest::newRow("bus error") << quint32(0xA8) << Fault::BusError
                                   << QStringLiteral(
                                          "write address: 0x000000a8\nlength: 4\n\nQPalcor: Bus Error");
        QTest::newRow("enable answer lost")
            << quint32(5) << Fault::Drop
            << QStringLiteral("write address: 0x00000005\nlength: 1\n\nQPalcor: Socket operation timed out");
    }
    // finished() holds only the ReadAll's true, so a failed rewrite reports no finish. The last
    // packet is still the write that puts register 5 back to 0.
    void failedPageRewriteDisablesWriting()
    {
        QFETCH(quint32, address);
        QFETCH(Fault, fault);
        QFETCH(QString, text);
        QVERIFY(runCommand(QUdpThread::ReadAll));
        m_emulator->clearRequests();
        m_worker->setPolls(5);
        // Drops lose the request, so the enable still takes effect with the first one.
        m_emulator->injectFaultAt(address, fault, fault == Fault::Drop ? 3 : 1);
        m_worker->pageIndex = 1;
        m_worker->pageSignBits = 0x04;
        QVERIFY(runCommand(QUdpThread::RewriteStartupPage));
        QCOMPARE(m_client->errors, QStringList { text });
        QCOMPARE(m_client->finished(), QList<bool> { true });
        QCOMPARE(m_emulator->memory(5, 1), QByteArray(1, '\0'));
        // Only the packet's tail is compared, from byte 3 on.
        QCOMPARE(m_emulator->requests().last().mid(3), QByteArray::fromHex("010000000500"));
    }

    // With no register copy the rewrite sends nothing after the status read, yet still reports
    // finished(true).
    void pageRewriteWithoutRegisters()
    {
        m_worker->pageIndex = 1;
        m_worker->pageSignBits = 0x04;
        QVERIFY(runCommand(QUdpThread::RewriteStartupPage));
        QCOMPARE(m_emulator->requests(), QList<QByteArray> { readRequest(1, 7, 7) });
        QCOMPARE(m_client->finished(), QList<bool> { true });
    }

    // Mode 5 sends the status read, then reports finished(false) and closed(true).
    void unknownCommand()
    {
        QSignalSpy closed(m_worker, &QPalcor::closed);
        QVERIFY(runCommand(5));
        QCOMPARE(m_emulator->requests(), QList<QByteArray> { readRequest(1, 7, 7) });
        QCOMPARE(m_client->finished(), QList<bool> { false });
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.at(0).at(0).toBool(), true);
    }

    // The answer to the 7-byte read at address 7 is cut to 11 bytes. The run reports "Read ERROR"
    // and sends no further request.
    void checkReadFails()
    {
        m_emulator->setShortAnswerLength(8 + 3);
        m_emulator->injectFaultAt(7, Fault::ShortAnswer);
        QVERIFY(runCommand(QUdpThread::ReadAll));
        QCOMPARE(m_client->errors, QStringList { QStringLiteral("Read ERROR") });
        QCOMPARE(m_emulator->requests().size(), 1);
    }

    // Three dropped answers to the 48-byte read at address 0 end in a timeout. The worker keeps
    // its earlier register copy rather than taking 0xEE, and this run adds no finish report.
    void registerReadTimeoutKeepsCopy()
    {
        QVERIFY(runCommand(QUdpThread::ReadAll));
        const QByteArray before = m_worker->registers;
        QVERIFY(m_emulator->setMemory(0, QByteArray::fromHex("EE")));
        m_emulator->injectFaultAt(0, Fault::Drop, 3);
        m_worker->setPolls(5);
        QVERIFY(runCommand(QUdpThread::ReadAll));
        QCOMPARE(m_worker->registers, before);
        QCOMPARE(m_client->errors,
                 QStringList { QStringLiteral("read address: 0x00000000\nlength: 48\n\n"
                                              "QPalcor: Socket operation timed out") });
        QCOMPARE(m_client->finished(), QList<bool> { true });
    }

    // The status read is dropped, so the worker is still waiting when abortAndWait stops it. An
    // abort reports no error and no finish, empties the write queue and still sends closed once.
    void abortedCommandReportsNoError()
    {
        QSignalSpy closed(m_worker, &QPalcor::closed);
        m_emulator->injectFaultAt(7, Fault::Drop, 3);
        m_worker->enqueueWrite(0x30, QByteArray::fromHex("01"));
        m_worker->mode = QUdpThread::WriteRegisters;
        m_worker->start();
        QTRY_COMPARE(m_emulator->requests().size(), 1);
        m_worker->abortAndWait();
        QVERIFY(m_worker->isFinished());
        QCoreApplication::processEvents();
        QVERIFY(m_client->errors.isEmpty());
        QVERIFY(m_client->finished().isEmpty());
        QVERIFY(m_worker->writeQueue.isEmpty());
        QCOMPARE(closed.size(), 1);
    }

    // The device client resets the network stack from the stream reader's
    // thread between commands, through the socket the worker made.
    void resetNetworkStackFromAnotherThread()
    {
        QVERIFY(runCommand(QUdpThread::ReadAll));
        m_emulator->clearRequests();
        // Any Qt warning during the reset, such as one about using the socket from the wrong
        // thread, fails the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        bool reset = false;
        QThread *other = QThread::create([this, &reset] {
            try {
                // An ErrSts thrown by the reset is swallowed and leaves reset false, so the check
                // below fails.
                reset = m_worker->resetNetworkStack();
            } catch (QPalcor::ErrSts) {
            }
        });
        other->start();
        QVERIFY(other->wait(30000));
        delete other;
        QVERIFY(reset);
        QCOMPARE(m_emulator->networkResets(), 1);
        QCOMPARE(m_emulator->requests().size(), 2);
        QVERIFY(runCommand(QUdpThread::ReadAll));
        QCOMPARE(m_client->finished(), (QList<bool> { true, true }));
    }

    // The rows match these rules. Bits 6 to 4 of byte 7 form a signed 3-bit field: 0x70 gives -1,
    // 0x3F gives 3 and 0xC0 gives -4. Writes count as disabled while bit 0x80 of byte 5 is clear.
    // An empty copy gives boot page -1 and no field.
    void registerAccessors_data()
    {
        QTest::addColumn<QByteArray>("registers");
        QTest::addColumn<int>("bootPage");
        QTest::addColumn<bool>("hasField");
        QTest::addColumn<int>("field");
        QTest::addColumn<bool>("writeDisabled");
        QByteArray regs(48, '\0');
        QTest::newRow("empty") << QByteArray() << -1 << false << 0 << false;
        regs[6] = char(0xC0);
        regs[7] = char(0x70);
        QTest::newRow("page 3, field -1") << regs << 3 << true << -1 << true;
        regs[6] = char(0x7F);
        regs[7] = char(0x3F);
        regs[5] = char(0x80);
        QTest::newRow("page 1, field 3") << regs << 1 << true << 3 << false;
        regs[7] = char(0xC0);
        QTest::newRow("field -4") << regs << 1 << true << -4 << false;
    }
    void registerAccessors()
    {
        QFETCH(QByteArray, registers);
        QFETCH(bool, hasField);
        m_worker->registers = registers;
        QTEST(m_worker->bootPage(), "bootPage");
        int field = 0;
        bool disabled = false;
        QCOMPARE(m_worker->register7Field(&field), hasField);
        QCOMPARE(m_worker->pageWriteDisabled(&disabled), hasField);
        QTEST(field, "field");
        QTEST(disabled, "writeDisabled");
        // No startup pages were read in this test, so every page reads as unset and invalid
        // whatever the registers hold.
        QVERIFY(!m_worker->pageSignFlag(0));
        QVERIFY(!m_worker->pagesValid());
    }
};

VZ_TEST_MAIN(TestQUdpThread)
#include "tst_qudpthread.moc"
