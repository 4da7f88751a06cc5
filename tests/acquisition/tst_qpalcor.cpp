/*
 * Tests the UDP register client against an in-process digitizer emulator. Each test starts a fresh
 * emulator and a client aimed at its UDP port, then drives reads, writes, network-info reads and
 * EEPROM updates. It compares the emulator's logged request packets, its memory, and the client's
 * thrown codes and error text with expectations. Faults injected into the emulator (dropped,
 * misnumbered, short, foreign or bus-error answers) exercise the retry, time-out and error paths.
 * A subclass exposes the client's attempt and poll counters and adds a hook before each EEPROM
 * protection change, and aborts come from a second thread that waits for a given number of logged
 * requests.
 */
#include "digitizeremulator.h"
#include "digitizerrequests.h"
#include "qpalcor.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QUdpSocket>

#include <functional>
#include <thread>

namespace {

using Fault = DigitizerEmulator::Fault;

// Builds a reproducible byte pattern so transferred data can be checked: byte i is (i*7+seed) mod
// 256, so seed 3 gives 03 0A 11 18 and so on.
QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed) & 0xFF);
    return bytes;
}

// Reaches the client's inner state and shortens its waits, so a silent
// device costs a few hundred milliseconds instead of seconds.
class TestPalcor : public QPalcor
{
public:
    // m_pollsPerAttempt bounds how long one attempt waits for its answer; retryAndTimeoutSettings
    // shows that a one-second time-out maps to 10 polls and the default is 40.
    void setPolls(int polls) { m_pollsPerAttempt = polls; }
    int polls() const { return m_pollsPerAttempt; }
    int attempts() const { return m_attempts; }
    QString errorText() const { return m_errorText; }
    // Guarded because the socket may not exist yet; the faults test uses this text as the expected
    // message for short answers.
    QString socketErrorString() const { return m_socket ? m_socket->errorString() : QString(); }

    // Called before each change of the EEPROM protection.
    std::function<void(bool)> beforeProtect;
    // Runs the hook first and then the real switch, so a test can plant faults on the protection
    // address just before that request is sent.
    bool setEepromWriteEnable(bool enable) override
    {
        if (beforeProtect)
            beforeProtect(enable);
        return QPalcor::setEepromWriteEnable(enable);
    }
};

} // namespace

// Every test gets a new emulator and client from init, so request logs start empty and packet
// numbers start at 1 in each test.
class TestQPalcor : public QObject
{
    Q_OBJECT

    DigitizerEmulator *m_emulator = nullptr;
    TestPalcor *m_palcor = nullptr;

    // Runs one operation and returns the code it threw, or 1 when none.
    template<typename F> int codeOf(F operation)
    {
        // Only ErrSts is caught; any other exception escapes and fails the test.
        try {
            operation();
        } catch (QPalcor::ErrSts code) {
            return int(code);
        }
        // The codes listed in errorTexts_data are 0 and negatives, so 1 stands apart from them as
        // "no error".
        return 1;
    }

    // From another thread: aborts once the emulator has logged `count`
    // requests, and a little later, so the client is inside its wait.
    void abortOnceRequested(int count)
    {
        // Checks every 10 ms for at most 1000 rounds (about 10 s), then aborts anyway rather than
        // hang.
        for (int i = 0; i < 1000 && m_emulator->requests().size() < count; ++i)
            QThread::msleep(10);
        // The pause lets the client send its request and start waiting, so the abort lands inside
        // the wait rather than before the request.
        QThread::msleep(200);
        m_palcor->abort();
    }

private slots:
    void init()
    {
        m_emulator = new DigitizerEmulator;
        QVERIFY(m_emulator->start());
        m_palcor = new TestPalcor;
        // The third argument is the TCP port; it is 0 here because only the UDP channel is
        // exercised.
        m_palcor->setHost(m_emulator->address(), m_emulator->udpPort(), 0);
        // Answers may be slow on a loaded machine; tests that wait for
        // silence shorten this.
        m_palcor->setPolls(20);
        QVERIFY(m_palcor->open());
    }
    void cleanup()
    {
        delete m_palcor;
        m_palcor = nullptr;
        delete m_emulator;
        m_emulator = nullptr;
    }

    // Without setHost, both open and the network-stack reset fail, so a host must be set before
    // any command.
    void openNeedsHost()
    {
        QPalcor palcor;
        QVERIFY(!palcor.open());
        QVERIFY(!palcor.resetNetworkStack());
    }

    // Reads are split into chunks of at most 128 bytes, each with the next packet number and an
    // advanced address. For example, 300 bytes at 0x200 go as 128 at 0x200, 128 at 0x280 and 44 at
    // 0x300. A zero length sends nothing.
    void readRequests_data()
    {
        QTest::addColumn<quint32>("address");
        QTest::addColumn<uint>("length");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::newRow("one byte") << quint32(0x14) << 1u << QList<QByteArray> { readRequest(1, 1, 0x14) };
        QTest::newRow("register block") << quint32(0) << 48u << QList<QByteArray> { readRequest(1, 48, 0) };
        QTest::newRow("128 travels as 0x80")
            << quint32(0x80) << 128u << QList<QByteArray> { readRequest(1, 128, 0x80) };
        QTest::newRow("129 bytes") << quint32(
            0x10) << 129u << QList<QByteArray> { readRequest(1, 128, 0x10), readRequest(2, 1, 0x90) };
        QTest::newRow("300 bytes") << quint32(0x200) << 300u
                                   << QList<QByteArray> { readRequest(1, 128, 0x200),
                                                          readRequest(2, 128, 0x280),
                                                          readRequest(3, 44, 0x300) };
        QTest::newRow("nothing") << quint32(0) << 0u << QList<QByteArray> {};
    }
    void readRequests()
    {
        QFETCH(quint32, address);
        QFETCH(uint, length);
        QFETCH(QList<QByteArray>, expected);
        const QByteArray content = pattern(int(length), 3);
        // Memory is only seeded for a non-empty read.
        if (length > 0)
            QVERIFY(m_emulator->setMemory(address, content));
        QByteArray data(int(length), '\0');
        // read returns the number of bytes it filled, which must be the full length when every
        // chunk is answered.
        QCOMPARE(m_palcor->read(address, data.data(), length), length);
        QCOMPARE(m_emulator->requests(), expected);
        QCOMPARE(data, content);
    }

    // Writes are chunked like reads; note that writeRequest takes (number, address, data) while
    // readRequest takes (number, length, address).
    void writeRequests_data()
    {
        QTest::addColumn<quint32>("address");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QList<QByteArray>>("expected");
        const QByteArray one = QByteArray::fromHex("A5");
        QTest::newRow("one byte") << quint32(20) << one << QList<QByteArray> { writeRequest(1, 20, one) };
        const QByteArray big = pattern(300, 11);
        QTest::newRow("300 bytes") << quint32(0x400) << big
                                   << QList<QByteArray> { writeRequest(1, 0x400, big.mid(0, 128)),
                                                          writeRequest(2, 0x480, big.mid(128, 128)),
                                                          writeRequest(3, 0x500, big.mid(256, 44)) };
    }
    void writeRequests()
    {
        QFETCH(quint32, address);
        QFETCH(QByteArray, data);
        QFETCH(QList<QByteArray>, expected);
        QCOMPARE(m_palcor->write(address, data.constData(), uint(data.size())), uint(data.size()));
        QCOMPARE(m_emulator->requests(), expected);
        // The emulator's memory must now hold exactly the written bytes.
        QCOMPARE(m_emulator->memory(address, int(data.size())), data);
    }

    // Each operation is one request with consecutive numbers 1, 2 and 3. readU16 over the bytes 12
    // 34 yields 0x1234, so the word is taken high byte first.
    void byteOperations()
    {
        QCOMPARE(m_palcor->writeByte(0x30, 0x5A), 1);
        char value = 0;
        QCOMPARE(m_palcor->readByte(0x30, &value), 1);
        QCOMPARE(quint8(value), quint8(0x5A));
        quint16 word = 0;
        QVERIFY(m_emulator->setMemory(0x31, QByteArray::fromHex("1234")));
        QVERIFY(m_palcor->readU16(0x31, &word));
        QCOMPARE(word, quint16(0x1234));
        QCOMPARE(m_emulator->requests(),
                 (QList<QByteArray> { writeRequest(1, 0x30, QByteArray::fromHex("5A")),
                                      readRequest(2, 1, 0x30), readRequest(3, 2, 0x31) }));
    }

    // Byte 2 of each request is its packet number, expected to be (i+1) mod 128. The 128th request
    // therefore carries 0 and the 130th carries 2.
    void packetNumbersWrapAfter127()
    {
        for (int i = 0; i < 130; ++i)
            QCOMPARE(m_palcor->readByte(0x14, nullptr), 1);
        const QList<QByteArray> log = m_emulator->requests();
        QCOMPARE(log.size(), 130);
        for (int i = 0; i < 130; ++i)
            QCOMPARE(int(quint8(log.at(i).at(2))), (i + 1) % 128);
    }

    // Two dropped answers cost two attempts and the third succeeds. Every resend keeps the address
    // but takes a new packet number, and a success leaves the error text empty.
    void retriesOnTimeoutWithNewNumbers()
    {
        // The last attempt is the only one answered: give it time on a busy machine.
        m_palcor->setPolls(10);
        m_emulator->injectFault(Fault::Drop, 2);
        char value = 0;
        QCOMPARE(m_palcor->readByte(0x14, &value), 1);
        QCOMPARE(m_emulator->requests(),
                 (QList<QByteArray> { readRequest(1, 1, 0x14), readRequest(2, 1, 0x14),
                                      readRequest(3, 1, 0x14) }));
        QVERIFY(m_palcor->errorText().isEmpty());
    }

    // A stray answer arriving first is skipped and the real one is read from the same wait, so
    // only one request is sent.
    void foreignAnswerIsIgnored()
    {
        QVERIFY(m_emulator->setMemory(0x14, QByteArray::fromHex("77")));
        m_emulator->injectFault(Fault::ForeignAnswerFirst);
        char value = 0;
        QCOMPARE(m_palcor->readByte(0x14, &value), 1);
        QCOMPARE(quint8(value), quint8(0x77));
        QCOMPARE(m_emulator->requests().size(), 1);
    }

    // times is how many answers the fault spoils. Three drops or three misnumbered answers use up
    // all three default attempts and end in Timeout after 3 requests. A bus error or short answer
    // ends the command at once, after one request.
    void faults_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("text");
        // The expected text starts with the operation context: address in eight hex digits,
        // length, a blank line, then the message.
        const QString readContext = QStringLiteral("read address: 0x00000014\nlength: 1\n\n");
        const QString writeContext = QStringLiteral("write address: 0x00000014\nlength: 1\n\n");
        const QString timedOut = QStringLiteral("QPalcor: Socket operation timed out");
        const QString busError = QStringLiteral("QPalcor: Bus Error");
        for (bool write : { false, true }) {
            const QString context = write ? writeContext : readContext;
            const char *op = write ? "write" : "read";
            QTest::addRow("%s silence", op)
                << write << Fault::Drop << 3 << int(QPalcor::Timeout) << 3 << context + timedOut;
            QTest::addRow("%s wrong packet number", op)
                << write << Fault::WrongPacketNumber << 3 << int(QPalcor::Timeout) << 3 << context + timedOut;
            QTest::addRow("%s bus error", op)
                << write << Fault::BusError << 1 << int(QPalcor::BusError) << 1 << context + busError;
            // The socket's own text; this row's expectation is filled in below.
            QTest::addRow("%s short answer", op)
                << write << Fault::ShortAnswer << 1 << int(QPalcor::SocketError) << 1 << QString();
        }
    }
    void faults()
    {
        QFETCH(bool, write);
        QFETCH(Fault, fault);
        QFETCH(int, times);
        QFETCH(int, code);
        QFETCH(int, requests);
        QFETCH(QString, text);
        const QByteArray before = m_emulator->memory(0x14, 1);
        // Only rows that end in time-out shorten the polls, so the three silent attempts stay
        // brief.
        if (code == QPalcor::Timeout)
            m_palcor->setPolls(3);
        m_emulator->injectFault(fault, times);
        const int thrown = codeOf([&] {
            if (write)
                m_palcor->writeByte(0x14, 0x01);
            else
                m_palcor->readByte(0x14, nullptr);
        });
        QCOMPARE(thrown, code);
        const QList<QByteArray> log = m_emulator->requests();
        QCOMPARE(log.size(), requests);
        // Attempts within one command are numbered 1, 2, 3 in order.
        for (int i = 0; i < log.size(); ++i)
            QCOMPARE(int(quint8(log.at(i).at(2))), i + 1);
        m_palcor->appendErrorText(thrown);
        if (text.isEmpty())
            text = m_palcor->socketErrorString();
        QVERIFY(!text.isEmpty());
        QCOMPARE(m_palcor->errorText(), text);
        // Nothing changed in the device when the request did not go through.
        if (write && fault != Fault::ShortAnswer && fault != Fault::WrongPacketNumber)
            QCOMPARE(m_emulator->memory(0x14, 1), before);
    }

    // setShortAnswerLength(8 + 10) makes the spoiled answer 18 bytes long: 8 bytes plus 10 data
    // bytes.
    void shortDataEndsTheTransfer()
    {
        // The second chunk comes back with 10 of its 128 bytes.
        m_emulator->setShortAnswerLength(8 + 10);
        m_emulator->injectFaultAt(0x280, Fault::ShortAnswer);
        QByteArray data(300, '\0');
        // Reading 300 bytes at 0x200 spoils the chunk at 0x280. The read stops there and returns
        // only the first chunk's 128 bytes, with no exception, and the third chunk is never
        // requested.
        QCOMPARE(m_palcor->read(0x200, data.data(), 300), 128u);
        QCOMPARE(m_emulator->requests().size(), 2);

        m_emulator->injectFaultAt(0, Fault::ShortAnswer);
        // readExact throws UnableToRead instead of returning a short count. Its error text gives
        // the address, the requested length and the read length.
        QCOMPARE(QPalcor::ErrSts(codeOf([&] { m_palcor->readExact(0, data.data(), 48); })),
                 QPalcor::UnableToRead);
        m_palcor->appendErrorText(QPalcor::UnableToRead);
        QCOMPARE(m_palcor->errorText(),
                 QStringLiteral(
                     "address: 0x00000000\nrequest length: 48\nread length: 0\n\nQPalcor: Unable to read"));
    }

    void abortEndsTheWait()
    {
        // A long poll budget and three drops keep the client waiting, so only the abort can end
        // the command early.
        m_palcor->setPolls(40);
        m_emulator->injectFault(Fault::Drop, 3);
        std::thread aborter([this] { abortOnceRequested(1); });
        const int thrown = codeOf([&] { m_palcor->readByte(0x14, nullptr); });
        aborter.join();
        QCOMPARE(thrown, int(QPalcor::Aborted));
        // The abort ends the command inside the first wait, before any retry is sent.
        QCOMPARE(m_emulator->requests().size(), 1);
        m_palcor->appendErrorText(thrown);
        QCOMPARE(m_palcor->errorText(), QStringLiteral("QPalcor: Aborted"));
        // The next command starts afresh.
        QVERIFY(m_palcor->open());
        QCOMPARE(m_palcor->readByte(0x14, nullptr), 1);
    }

    // Maps the numeric codes (0, -1, -2, -4, -5) to their messages; these are the same values
    // ErrSts throws in the other tests.
    void errorTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("aborted") << 0 << QStringLiteral("QPalcor: Aborted");
        QTest::newRow("write") << -1 << QStringLiteral("QPalcor: Unable to write");
        QTest::newRow("read") << -2 << QStringLiteral("QPalcor: Unable to read");
        QTest::newRow("bus") << -4 << QStringLiteral("QPalcor: Bus Error");
        QTest::newRow("time-out") << -5 << QStringLiteral("QPalcor: Socket operation timed out");
    }
    void errorTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        m_palcor->appendErrorText(code);
        QCOMPARE(m_palcor->errorText(), text);
        // A successful open clears the accumulated error text.
        QVERIFY(m_palcor->open());
        QVERIFY(m_palcor->errorText().isEmpty());
    }

    // setRetry(2) keeps 3 attempts while setRetry(4) gives 5, and zero or negative retries keep
    // the default of 3. setTimeout(1) gives 10 polls, while zero or negative seconds keep 40.
    void retryAndTimeoutSettings_data()
    {
        QTest::addColumn<int>("retries");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("polls");
        QTest::newRow("defaults kept") << 0 << 0 << 3 << 40;
        QTest::newRow("two retries") << 2 << 0 << 3 << 40;
        QTest::newRow("four retries, one second") << 4 << 1 << 5 << 10;
        QTest::newRow("negative ignored") << -1 << -3 << 3 << 40;
    }
    void retryAndTimeoutSettings()
    {
        TestPalcor palcor;
        QFETCH(int, retries);
        QFETCH(int, seconds);
        palcor.setRetry(retries);
        palcor.setTimeout(seconds);
        QTEST(palcor.attempts(), "attempts");
        QTEST(palcor.polls(), "polls");
    }

    // Block layout as the expected text reads it: byte 0 flags, bytes 2–7 MAC, 8–11 IP, 12–13 TCP
    // port, 18–19 UDP port, all high byte first. Keep-alive is flag bit 0x04, so 0x06 prints ON
    // and 0x03 prints OFF. Each IP octet prints in at least two digits, so 5 becomes "05" and 0
    // becomes "00".
    void netInfo_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("ip");
        QTest::newRow("keep-alive on") << QByteArray::fromHex("0600"
                                                              "0A1B2C3D4E5F"
                                                              "C0A80A05"
                                                              "0018"
                                                              "00000000"
                                                              "1234")
                                       << QStringLiteral("--------- Vellinet(EEPROM) Information ---------\n"
                                                         "MAC Address : 0A:1B:2C:3D:4E:5F\n"
                                                         "IP Address : 192.168.10.05\n"
                                                         "TCP Port : 24\n"
                                                         "UDP Port : 4660\n"
                                                         "Keep Alive : ON\n")
                                       << quint32(0xC0A80A05);
        QTest::newRow("keep-alive off") << QByteArray::fromHex("0300"
                                                               "000000000001"
                                                               "0A000001"
                                                               "FFFF"
                                                               "00000000"
                                                               "0000")
                                        << QStringLiteral("--------- Vellinet(EEPROM) Information ---------\n"
                                                          "MAC Address : 00:00:00:00:00:01\n"
                                                          "IP Address : 10.00.00.01\n"
                                                          "TCP Port : 65535\n"
                                                          "UDP Port : 0\n"
                                                          "Keep Alive : OFF\n")
                                        << quint32(0x0A000001);
    }
    void netInfo()
    {
        QFETCH(QByteArray, block);
        QFETCH(QString, text);
        QFETCH(quint32, ip);
        // netInfoAddress is 0xFFFFFC10, the address of the 20-byte read below.
        QVERIFY(m_emulator->setMemory(QPalcor::netInfoAddress, block));
        QVERIFY(m_palcor->readNetInfo());
        // After the 20-byte block, two 2-byte reads fetch the ports in use. This is why tcpPort
        // and udpPort then equal the emulator's live ports and not the block's values, such as 24
        // and 4660.
        QCOMPARE(m_emulator->requests(),
                 (QList<QByteArray> { readRequest(1, 20, 0xFFFFFC10), readRequest(2, 2, 0xFFFFFF1C),
                                      readRequest(3, 2, 0xFFFFFF2C) }));
        QCOMPARE(m_palcor->tcpPort(), m_emulator->tcpPort());
        QCOMPARE(m_palcor->udpPort(), m_emulator->udpPort());

        QSignalSpy ipSpy(m_palcor, &QPalcor::ip);
        QSignalSpy tcpSpy(m_palcor, QOverload<int>::of(&QPalcor::tcpPort));
        QSignalSpy udpSpy(m_palcor, QOverload<int>::of(&QPalcor::udpPort));
        QString out = QStringLiteral("before\n");
        // netInfoText appends to the string rather than replacing it. It emits ip, tcpPort and
        // udpPort with the values from the block, not the live ports.
        QVERIFY(m_palcor->netInfoText(&out));
        QCOMPARE(out, QStringLiteral("before\n") + text);
        QCOMPARE(ipSpy.size(), 1);
        QCOMPARE(ipSpy.at(0).at(0).value<quint32>(), ip);
        QCOMPARE(tcpSpy.at(0).at(0).toInt(), (quint8(block.at(12)) << 8) | quint8(block.at(13)));
        QCOMPARE(udpSpy.at(0).at(0).toInt(), (quint8(block.at(18)) << 8) | quint8(block.at(19)));
    }

    void failedNetInfoGivesNoText()
    {
        // The 20-byte block comes back with only 2 data bytes, so readNetInfo fails.
        m_emulator->setShortAnswerLength(8 + 2);
        m_emulator->injectFaultAt(QPalcor::netInfoAddress, Fault::ShortAnswer);
        QVERIFY(!m_palcor->readNetInfo());
        QSignalSpy ipSpy(m_palcor, &QPalcor::ip);
        QString out;
        // After a failed readNetInfo, netInfoText writes nothing and emits no ip signal.
        QVERIFY(!m_palcor->netInfoText(&out));
        QVERIFY(out.isEmpty());
        QCOMPARE(ipSpy.size(), 0);
    }

    void resetNetworkStack()
    {
        // Seeds the control byte with 05; the expected reset reads it and writes it back with bit
        // 0x80 set (85), and the emulator counts one reset.
        QVERIFY(m_emulator->setMemory(QPalcor::stackControlAddress, QByteArray::fromHex("05")));
        QVERIFY(m_palcor->resetNetworkStack());
        QCOMPARE(m_emulator->requests(),
                 (QList<QByteArray> { readRequest(1, 1, 0xFFFFFF10),
                                      writeRequest(2, 0xFFFFFF10, QByteArray::fromHex("85")) }));
        QCOMPARE(m_emulator->networkResets(), 1);
    }

    void eepromWrite_data()
    {
        QTest::addColumn<quint8>("flags");
        QTest::newRow("keep-alive already on") << quint8(0x04);
        QTest::newRow("keep-alive off") << quint8(0x01);
    }
    // Expected order: unlock by writing 00 at 0xFFFFFCFF, read the flags, and add keep-alive bit
    // 0x04 only when it is missing. Then write IP plus TCP port (C0A80A10, 0x0960 = 2400) at
    // 0xFFFFFC18, write the UDP port 0x1235 = 4661 at 0xFFFFFC22, and lock with FF.
    void eepromWrite()
    {
        QFETCH(quint8, flags);
        QVERIFY(m_emulator->setMemory(QPalcor::netInfoAddress, QByteArray(1, char(flags))));
        m_palcor->writeEeprom(0xC0A80A10, 4661, 2400);

        QList<QByteArray> expected { writeRequest(1, 0xFFFFFCFF, QByteArray::fromHex("00")),
                                     readRequest(2, 1, 0xFFFFFC10) };
        // The running number shifts the later writes by one when the flags write is skipped.
        int id = 3;
        if (!(flags & 0x04))
            expected << writeRequest(id++, 0xFFFFFC10, QByteArray(1, char(flags | 0x04)));
        expected << writeRequest(id, 0xFFFFFC18, QByteArray::fromHex("C0A80A100960"));
        expected << writeRequest(id + 1, 0xFFFFFC22, QByteArray::fromHex("1235"));
        expected << writeRequest(id + 2, 0xFFFFFCFF, QByteArray::fromHex("FF"));
        QCOMPARE(m_emulator->requests(), expected);
        const QByteArray block = m_emulator->netBlock();
        QCOMPARE(quint8(block.at(0)), quint8(flags | 0x04));
        // Offsets 8 and 18 in the block are 0xFFFFFC18 and 0xFFFFFC22 minus the block start
        // 0xFFFFFC10.
        QCOMPARE(block.mid(8, 6), QByteArray::fromHex("C0A80A100960"));
        QCOMPARE(block.mid(18, 2), QByteArray::fromHex("1235"));
        QVERIFY(m_emulator->eepromProtected());
    }

    // Every failure row expects Protection to be written back afterwards. The last request is a
    // write (byte 1 is 0x80) whose bytes from 3 on read 01 FFFFFCFF FF: length 1, the protection
    // address, value FF. In the locked row no fault is planted and the emulator's lock alone
    // yields BusError.
    void eepromProtectionRestoredAfterFailure_data()
    {
        QTest::addColumn<quint8>("flags");
        QTest::addColumn<quint32>("address");
        // One fault per request to that address, in turn.
        QTest::addColumn<QList<Fault>>("faults");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<int>("code");
        const QList<Fault> silence { Fault::Drop, Fault::Drop, Fault::Drop };
        QTest::newRow("enable answer lost")
            << quint8(0x04) << quint32(0xFFFFFCFF) << silence << false << int(QPalcor::Timeout);
        QTest::newRow("flags read cut short")
            << quint8(0x04) << quint32(0xFFFFFC10) << QList<Fault> { Fault::ShortAnswer } << false
            << int(QPalcor::SocketError);
        // The read of the flags gets through (a stray answer first), their write fails.
        QTest::newRow("flags write bus error")
            << quint8(0x00) << quint32(0xFFFFFC10)
            << QList<Fault> { Fault::ForeignAnswerFirst, Fault::BusError } << false << int(QPalcor::BusError);
        QTest::newRow("address write times out")
            << quint8(0x04) << quint32(0xFFFFFC18) << silence << false << int(QPalcor::Timeout);
        QTest::newRow("port write bus error")
            << quint8(0x04) << quint32(0xFFFFFC22) << QList<Fault> { Fault::BusError } << false
            << int(QPalcor::BusError);
        QTest::newRow("locked EEPROM")
            << quint8(0x04) << quint32(0) << QList<Fault> {} << true << int(QPalcor::BusError);
    }
    void eepromProtectionRestoredAfterFailure()
    {
        QFETCH(quint8, flags);
        QFETCH(quint32, address);
        QFETCH(QList<Fault>, faults);
        QFETCH(bool, locked);
        QFETCH(int, code);
        QVERIFY(m_emulator->setMemory(QPalcor::netInfoAddress, QByteArray(1, char(flags))));
        m_emulator->setEepromLocked(locked);
        // Only rows that time out shorten the polls.
        if (code == QPalcor::Timeout)
            m_palcor->setPolls(5);
        for (Fault fault : faults)
            m_emulator->injectFaultAt(address, fault);
        QCOMPARE(codeOf([&] { m_palcor->writeEeprom(0x0A000002, 4660, 24); }), code);
        QVERIFY(m_emulator->eepromProtected());
        const QList<QByteArray> log = m_emulator->requests();
        QVERIFY(!log.isEmpty());
        QCOMPARE(log.last().at(1), char(0x80));
        QCOMPARE(log.last().mid(3), QByteArray::fromHex("01FFFFFCFFFF"));
    }

    // When putting the protection back fails as well, the error text still
    // tells of the first failure only.
    void eepromRestoreFailureKeepsFirstError()
    {
        // The address write fails with BusError. The hook then drops every answer to the
        // protection write, but only when enable is false, so the restore times out too. The
        // command must still throw the first BusError, and the error text names the 6-byte write
        // at 0xFFFFFC18.
        m_palcor->setPolls(5);
        m_emulator->injectFaultAt(0xFFFFFC18, Fault::BusError);
        m_palcor->beforeProtect = [this](bool enable) {
            if (!enable)
                m_emulator->injectFaultAt(0xFFFFFCFF, Fault::Drop, 3);
        };
        QCOMPARE(codeOf([&] { m_palcor->writeEeprom(0x0A000002, 4660, 24); }), int(QPalcor::BusError));
        QVERIFY(!m_emulator->eepromProtected());
        m_palcor->appendErrorText(QPalcor::BusError);
        QCOMPARE(m_palcor->errorText(),
                 QStringLiteral("write address: 0xfffffc18\nlength: 6\n\nQPalcor: Bus Error"));
    }

    void eepromRestoreAfterAbort()
    {
        // The first three logged requests are the unlock, the flags read and the address write, so
        // the abort hits while the address write waits.
        m_emulator->injectFaultAt(0xFFFFFC18, Fault::Drop, 3);
        m_palcor->setPolls(40);
        // Aborts while the address write waits for its answer.
        std::thread aborter([this] { abortOnceRequested(3); });
        QCOMPARE(codeOf([&] { m_palcor->writeEeprom(0x0A000002, 4660, 24); }), int(QPalcor::Aborted));
        aborter.join();
        QVERIFY(m_emulator->eepromProtected());
        // Protection is still put back after the abort, as request number 4 writing FF at
        // 0xFFFFFCFF.
        QCOMPARE(m_emulator->requests().last(), writeRequest(4, 0xFFFFFCFF, QByteArray::fromHex("FF")));
    }
};

VZ_TEST_MAIN(TestQPalcor)
#include "tst_qpalcor.moc"
