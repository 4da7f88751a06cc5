/*
 * Tests DigitizerEmulator through the QPalcor client and raw QTcpSocket streams, plus
 * EventRecordBuilder, ChargeLineEvents with PulseExtractor, and the standalone emulator program.
 * init starts a fresh emulator on its own ports and opens a QPalcor to it; cleanup deletes the
 * client before the emulator. Acquisition is started and stopped by writing 0xE0 and 0x10 to
 * register 4 through control. Blocks arriving on the TCP socket are collected with readBytes and,
 * after a stop, drain. The blocks are checked for order, sequence numbers, trailers, record
 * contents, injected stream faults and the statistics of the generated spectrum.
 */
#include "digitizeremulator.h"
#include "eventrecordbuilder.h"
#include "chargelineevents.h"
#include "pulseextractor.h"
#include "qpalcor.h"
#include "testmain.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpSocket>

namespace {

// A record is 4 start bytes plus 8 channels of 1024 big-endian 16-bit words: 4 + 8 * 2048 = 16388,
// as wordAt in eventRecordBuilder lays out. A block starts with its record.
constexpr int blockSize = 32772;
constexpr int recordSize = 16388;

// Record i has baseline 10 * i, stop cells 100 * i + 7 and a square pulse of -300 - i on channel i
// over samples 50 to 60. The stream cycles through them, so block i carries record i % 3.
QList<QByteArray> threeRecords()
{
    QList<QByteArray> records;
    for (int i = 0; i < 3; ++i) {
        EventRecordBuilder builder(qint16(10 * i));
        builder.setStopCells(100 * i + 7).addSquarePulse(i, 50, 60, -300 - i);
        records << builder.record();
    }
    return records;
}

// Reads until `bytes` have arrived, the peer closes, or the time is up.
QByteArray readBytes(QTcpSocket &socket, qint64 bytes, int timeoutMs = 10000)
{
    QByteArray data;
    QDeadlineTimer deadline(timeoutMs);
    // Waits in slices of at most 500 ms so a closed peer is noticed soon. It stops early only when
    // nothing is buffered and the socket is no longer connected; an empty slice on a live socket
    // just loops.
    while (data.size() < bytes && !deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0
            && !socket.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 500)))) {
            if (socket.state() != QAbstractSocket::ConnectedState)
                break;
            continue;
        }
        // Reads at most what is still missing, so bytes past `bytes` stay queued for the next
        // call.
        data += socket.read(bytes - data.size());
    }
    return data;
}

// After a stop: the rest of what the emulator sent (whole blocks, `held`
// bytes of them already read), then nothing more within 300 ms.
QByteArray drain(QTcpSocket &socket, const DigitizerEmulator &emulator, qint64 held)
{
    // Expects exactly the bytes of every block counted as sent, minus those already held. For
    // example, 14 blocks sent and 12 read leaves 2 * 32772 bytes. Anything arriving within a
    // further 300 ms is appended, so callers' size checks expose surplus data.
    const qint64 sent = emulator.blocksSent() * blockSize;
    QByteArray data = readBytes(socket, sent - held);
    if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(300))
        data += socket.readAll();
    return data;
}

} // namespace

class TestDigitizerEmulator : public QObject
{
    Q_OBJECT

    DigitizerEmulator *m_emulator = nullptr;
    QPalcor *m_palcor = nullptr;

    // Writes one byte to address 4 and succeeds only when one byte is reported written; a thrown
    // ErrSts becomes false so QVERIFY can report it.
    bool control(quint8 value)
    {
        try {
            return m_palcor->writeByte(4, value) == 1;
        } catch (QPalcor::ErrSts) {
            return false;
        }
    }

private slots:
    void init()
    {
        m_emulator = new DigitizerEmulator;
        QVERIFY(m_emulator->start());
        // Both ports must be bound before a client is pointed at them.
        QVERIFY(m_emulator->udpPort() != 0);
        QVERIFY(m_emulator->tcpPort() != 0);
        m_palcor = new QPalcor;
        m_palcor->setHost(m_emulator->address(), m_emulator->udpPort(), m_emulator->tcpPort());
        QVERIFY(m_palcor->open());
    }
    void cleanup()
    {
        // The client goes before the emulator it talks to.
        delete m_palcor;
        m_palcor = nullptr;
        delete m_emulator;
        m_emulator = nullptr;
    }

    void blockStreamReadBackInOrder_data()
    {
        QTest::addColumn<double>("rate");
        // Rate 0 means no pacing, as the row name says.
        QTest::newRow("as fast as read") << 0.0;
        QTest::newRow("500 per second") << 500.0;
    }
    void blockStreamReadBackInOrder()
    {
        QFETCH(double, rate);
        const QList<QByteArray> records = threeRecords();
        m_emulator->setEventRecords(records);
        m_emulator->setRate(rate);

        QTcpSocket socket;
        socket.connectToHost(m_emulator->address(), m_emulator->tcpPort());
        QVERIFY(socket.waitForConnected(5000));
        // 200 ms of silence shows that blocks flow only after the start command.
        QVERIFY(!socket.waitForReadyRead(200)); // nothing before the start
        QVERIFY(control(0xE0));
        QTRY_VERIFY(m_emulator->isAcquiring());

        const int count = 12;
        QByteArray data = readBytes(socket, qint64(count) * blockSize);
        QCOMPARE(data.size(), count * blockSize);

        QVERIFY(control(0x10));
        QTRY_VERIFY(!m_emulator->isAcquiring());
        // Whatever was under way when the stop came arrives whole.
        data += drain(socket, *m_emulator, data.size());
        // The stop leaves no partial block, and every block the emulator counted has arrived.
        QCOMPARE(data.size() % blockSize, 0);
        QCOMPARE(qint64(data.size() / blockSize), m_emulator->blocksSent());

        for (int i = 0; i < data.size() / blockSize; ++i) {
            const QByteArray block = data.mid(i * blockSize, blockSize);
            // Block i holds record i % 3, begins with the start pattern, and carries sequence
            // number i in its header and trailer.
            QCOMPARE(block.left(recordSize), records.at(i % 3));
            QCOMPARE(block.left(4), QByteArray::fromHex("5555AAAA"));
            QCOMPARE(DigitizerEmulator::blockSequence(block), quint32(i));
            QVERIFY(DigitizerEmulator::trailerMatches(block, quint32(i)));
        }
    }

    void restartBeginsAtSequenceZero()
    {
        QTcpSocket socket;
        socket.connectToHost(m_emulator->address(), m_emulator->tcpPort());
        QVERIFY(socket.waitForConnected(5000));
        m_emulator->setRate(200);
        QVERIFY(control(0xE0));
        QCOMPARE(readBytes(socket, blockSize).size(), blockSize);
        QVERIFY(control(0x10));
        QTRY_VERIFY(!m_emulator->isAcquiring());
        // held is the one block read before the stop.
        QCOMPARE(drain(socket, *m_emulator, blockSize).size() % blockSize, 0);
        QVERIFY(control(0xE0));
        const QByteArray block = readBytes(socket, blockSize);
        QCOMPARE(block.size(), blockSize);
        // After a restart, numbering starts again at zero rather than continuing.
        QCOMPARE(DigitizerEmulator::blockSequence(block), quint32(0));
    }

    // With a spectrum the stream carries ChargeLineEvents's events, sampled at
    // the rate register 20 selects: event n of every acquisition is the
    // same for one seed, and another seed gives other events.
    void spectrumEventsRepeat()
    {
        m_emulator->setRate(200);
        bool written = false;
        try {
            written = m_palcor->writeByte(20, 0x05) == 1; // 2 Gsps, the sign extension kept
        } catch (QPalcor::ErrSts) {
        }
        QVERIFY(written);
        const int count = 3;
        // Each acquisition on a connection of its own: the emulator drops
        // the previous one with whatever it still had to send.
        const auto acquire = [&](quint32 seed) {
            m_emulator->setSpectrum(seed);
            QTcpSocket socket;
            socket.connectToHost(m_emulator->address(), m_emulator->tcpPort());
            QByteArray data;
            // An empty result on failure makes the size checks below fail.
            if (!socket.waitForConnected(5000) || !control(0xE0))
                return data;
            data = readBytes(socket, qint64(count) * blockSize);
            control(0x10);
            return data;
        };
        const QByteArray first = acquire(5);
        const QByteArray again = acquire(5);
        const QByteArray other = acquire(6);
        QCOMPARE(first.size(), count * blockSize);
        QCOMPARE(again.size(), count * blockSize);
        QCOMPARE(other.size(), count * blockSize);
        for (int i = 0; i < count; ++i) {
            // 0.5 ns per sample matches the 2 Gsps selected above.
            const QByteArray expected = ChargeLineEvents::record(5, quint32(i), 0.5);
            QCOMPARE(first.mid(i * blockSize, recordSize), expected);
            QCOMPARE(again.mid(i * blockSize, recordSize), expected);
            // Seed 6 must give a different record for each of the three events.
            QVERIFY(other.mid(i * blockSize, recordSize) != expected);
        }
    }

    void spectrumChargesAtEveryRate_data()
    {
        QTest::addColumn<int>("rateIndex");
        QTest::newRow("1 Gsps") << 0;
        QTest::newRow("2 Gsps") << 1;
        QTest::newRow("10/3 Gsps") << 2;
        QTest::newRow("5 Gsps") << 3;
    }
    // Analysed with a 5 mV threshold, the spectrum's lines lie at their
    // charges at every sampling rate, and channel c's pulse begins about
    // c * 6 ns after channel 0's.
    void spectrumChargesAtEveryRate()
    {
        QFETCH(int, rateIndex);
        const double sampleNs = ChargeLineEvents::sampleNsForRateIndex(rateIndex);
        PulseExtractor extractor;
        extractor.setSamplingInterval(sampleNs * 1e-9);
        for (int ch = 0; ch < EventRecordBuilder::channelCount; ++ch)
            extractor.setThreshold(ch, 0.005);
        const ChargeLineEvents::Line lines[] = { ChargeLineEvents::lowLine, ChargeLineEvents::highLine };
        double sums[2] = { 0, 0 };
        int counts[2] = { 0, 0 };
        double delaySum = 0;
        int delays = 0;
        PulseExtractor::Result result;
        // 400 events of seed 11, each giving one charge per channel. A charge is counted for a
        // line when it lies within 3 sigma of that line's charge, and each line needs more than
        // 500.
        for (quint32 event = 0; event < 400; ++event) {
            const QByteArray record = ChargeLineEvents::record(11, event, sampleNs);
            extractor.analyze(record.constData(), record.size(), result);
            for (int ch = 0; ch < EventRecordBuilder::channelCount; ++ch) {
                const double pc = result.charge[ch] * 1e12;
                for (int l = 0; l < 2; ++l) {
                    if (std::abs(pc - lines[l].chargePc) < 3 * lines[l].sigmaPc) {
                        sums[l] += pc;
                        ++counts[l];
                    }
                }
            }
            // Only events where both channel 0 and channel 7 found a pulse (begin >= 0) count.
            // time[7] is in seconds, and the mean delay in ns must be within 1 ns of 7 *
            // channelDelayNs.
            if (result.begin[0] >= 0 && result.begin[7] >= 0) {
                delaySum += result.time[7] * 1e9;
                ++delays;
            }
        }
        for (int l = 0; l < 2; ++l) {
            QVERIFY(counts[l] > 500);
            // What lies below the threshold on both sides of the Gaussian
            // pulse is not summed.
            const double amplitude = ChargeLineEvents::amplitudeForCharge(lines[l].chargePc * 1e-12);
            // A Gaussian of amplitude A falls to the 0.005 V threshold at the points where
            // erf(sqrt(ln(A / 0.005))) of its area lies between them; 1 - erfc is that erf, the
            // fraction of the charge the extractor sums.
            const double measured
                = lines[l].chargePc * (1.0 - std::erfc(std::sqrt(std::log(amplitude / 0.005))));
            const double mean = sums[l] / counts[l];
            // Allows three standard errors of the mean plus 0.02 pC.
            QVERIFY2(std::abs(mean - measured) < 3 * lines[l].sigmaPc / std::sqrt(counts[l]) + 0.02,
                     qPrintable(QStringLiteral("line at %1 pC: %2 pC expected, %3 pC measured")
                                    .arg(lines[l].chargePc)
                                    .arg(measured)
                                    .arg(mean)));
        }
        QVERIFY(delays > 350);
        QVERIFY2(std::abs(delaySum / delays - 7 * ChargeLineEvents::channelDelayNs) < 1.0,
                 qPrintable(QString::number(delaySum / delays)));
    }

    void streamFaults()
    {
        // Block 1 gets a broken start pattern and block 3 is cut off with the connection closed.
        m_emulator->injectStreamFault(DigitizerEmulator::StreamFault::BrokenStartPattern, 1);
        m_emulator->injectStreamFault(DigitizerEmulator::StreamFault::CloseMidBlock, 3);
        QTcpSocket socket;
        socket.connectToHost(m_emulator->address(), m_emulator->tcpPort());
        QVERIFY(socket.waitForConnected(5000));
        QVERIFY(control(0xE0));
        const QByteArray data = readBytes(socket, 4 * blockSize);
        // Asking for 4 blocks yields 3.5, because the emulator closes halfway through block 3.
        QCOMPARE(data.size(), 3 * blockSize + blockSize / 2);
        QCOMPARE(data.mid(0, 4), QByteArray::fromHex("5555AAAA"));
        // Block 1's start pattern has its halves swapped; blocks 2 and 3 are intact.
        QCOMPARE(data.mid(blockSize, 4), QByteArray::fromHex("AAAA5555"));
        QCOMPARE(data.mid(2 * blockSize, 4), QByteArray::fromHex("5555AAAA"));
        QCOMPARE(data.mid(3 * blockSize, 4), QByteArray::fromHex("5555AAAA"));
        QTRY_VERIFY(socket.state() == QAbstractSocket::UnconnectedState);
    }

    void networkResetDropsTheStream()
    {
        QTcpSocket socket;
        socket.connectToHost(m_emulator->address(), m_emulator->tcpPort());
        QVERIFY(socket.waitForConnected(5000));
        // The first block shows that the emulator has taken the connection.
        m_emulator->setRate(50);
        QVERIFY(control(0xE0));
        QVERIFY(socket.waitForReadyRead(10000));
        // The reset must be counted once and drop the TCP connection.
        QVERIFY(m_palcor->resetNetworkStack());
        QCOMPARE(m_emulator->networkResets(), 1);
        // After the reset the byte at 0xFFFFFF10 is expected to read zero.
        QCOMPARE(m_emulator->memory(0xFFFFFF10, 1), QByteArray(1, '\0'));
        QVERIFY(socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(5000));
    }

    void memoryRules_data()
    {
        QTest::addColumn<quint32>("address");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("accepted");
        // Only the plain register write is accepted; the other rows cover a page write without
        // enable, protected EEPROM, the port register, an address outside memory and a write
        // crossing an area end.
        QTest::newRow("register") << quint32(16) << QByteArray::fromHex("07") << true;
        QTest::newRow("page without enable") << quint32(0x84) << QByteArray::fromHex("07") << false;
        QTest::newRow("protected EEPROM") << quint32(0xFFFFFC18) << QByteArray::fromHex("0A000001") << false;
        QTest::newRow("port register") << quint32(0xFFFFFF1C) << QByteArray::fromHex("0018") << false;
        QTest::newRow("outside memory") << quint32(0x1000) << QByteArray::fromHex("01") << false;
        QTest::newRow("across an area end") << quint32(0xFFE) << QByteArray::fromHex("010203") << false;
    }
    void memoryRules()
    {
        QFETCH(quint32, address);
        QFETCH(QByteArray, data);
        QFETCH(bool, accepted);
        // When memory returns nothing for the range, the content check below is skipped.
        const QByteArray before = m_emulator->memory(address, int(data.size()));
        int code = 1;
        try {
            // A refused write throws ErrSts, whose value must be BusError; code stays 1 when
            // nothing is thrown.
            m_palcor->write(address, data.constData(), uint(data.size()));
        } catch (QPalcor::ErrSts thrown) {
            code = thrown;
        }
        QCOMPARE(code, accepted ? 1 : int(QPalcor::BusError));
        if (!before.isEmpty())
            QCOMPARE(m_emulator->memory(address, int(data.size())), accepted ? data : before);
    }

    void eventRecordBuilder()
    {
        EventRecordBuilder builder(100);
        builder.setStopCell(3, 1000).addSquarePulse(3, 10, 12, -500).addSquarePulse(4, 1, 1, 40000);
        const QByteArray record = builder.record();
        QCOMPARE(record.size(), recordSize);
        QCOMPARE(record.left(4), QByteArray::fromHex("5555AAAA"));
        const auto wordAt = [&record](int ch, int k) {
            const int offset = 4 + 2048 * ch + 2 * k;
            return qint16((quint8(record.at(offset)) << 8) | quint8(record.at(offset + 1)));
        };
        // Word 0 of channel 3 holds its stop cell, 1000; channel 0 has none and reads 0.
        QCOMPARE(wordAt(3, 0), qint16(1000));
        QCOMPARE(wordAt(0, 0), qint16(0));
        // Around the pulse the baseline 100 shows. Samples 10 to 12 read 100 - 500 = -400, and
        // channel 4's 100 + 40000 clips to 32767.
        QCOMPARE(wordAt(3, 9), qint16(100));
        QCOMPARE(wordAt(3, 10), qint16(-400));
        QCOMPARE(wordAt(3, 12), qint16(-400));
        QCOMPARE(wordAt(3, 13), qint16(100));
        QCOMPARE(wordAt(4, 1), qint16(32767));
        QCOMPARE(wordAt(7, 1023), qint16(100));
        QCOMPARE(builder.word(3, 10), qint16(-400));
        QCOMPARE(EventRecordBuilder::countsForVolts(-0.0062), qint16(-100));
        const QByteArray block = builder.block(QByteArray::fromHex("01020304"));
        QCOMPARE(block.size(), blockSize);
        // The 4 bytes given to block follow the record directly, then a zero byte.
        QCOMPARE(block.mid(recordSize, 5), QByteArray::fromHex("0102030400"));
    }

    void program()
    {
        const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/digitizer-emulator");
        QProcess process;
        // Port 0 lets the program pick free ports, which it reports on its first output line.
        process.start(path,
                      { QStringLiteral("--udp-port"), QStringLiteral("0"), QStringLiteral("--tcp-port"),
                        QStringLiteral("0"), QStringLiteral("--rate"), QStringLiteral("50"),
                        QStringLiteral("--seed"), QStringLiteral("3") });
        QVERIFY(process.waitForStarted(5000));
        // Kills the program on every exit from the test, including a failed QVERIFY.
        const auto stopProcess = qScopeGuard([&process] {
            process.kill();
            process.waitForFinished(5000);
        });
        QByteArray out;
        QDeadlineTimer deadline(20000);
        // Collects output until a full line, the 20 s deadline or the program's exit.
        while (!out.contains('\n') && !deadline.hasExpired() && process.state() == QProcess::Running) {
            process.waitForReadyRead(500);
            out += process.readAllStandardOutput();
        }
        const QRegularExpressionMatch match
            = QRegularExpression(QStringLiteral("UDP port (\\d+), TCP port (\\d+)"))
                  .match(QString::fromUtf8(out));
        QVERIFY2(match.hasMatch(), out.constData());

        QPalcor palcor;
        // Only the UDP port is given; readNetInfo must learn the TCP port the program printed.
        palcor.setHost(QHostAddress(QHostAddress::LocalHost), quint16(match.captured(1).toUInt()), 0);
        QVERIFY(palcor.open());
        QCOMPARE(palcor.readNetInfo(), true);
        QCOMPARE(int(palcor.tcpPort()), match.captured(2).toInt());

        // The stream carries the seed's spectrum.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), palcor.tcpPort());
        QVERIFY(socket.waitForConnected(5000));
        bool started = false;
        try {
            started = palcor.writeByte(4, 0xE0) == 1;
        } catch (QPalcor::ErrSts) {
        }
        QVERIFY(started);
        // The first record is event 0 of seed 3, the seed passed on the command line.
        QCOMPARE(readBytes(socket, blockSize).left(recordSize), ChargeLineEvents::record(3, 0));

        // Invalid option values must make the program exit with code 2.
        for (const QStringList &arguments :
             { QStringList { QStringLiteral("--rate"), QStringLiteral("fast") },
               QStringList { QStringLiteral("--seed"), QStringLiteral("-1") } }) {
            QProcess bad;
            bad.start(path, arguments);
            QVERIFY(bad.waitForFinished(20000));
            QCOMPARE(bad.exitCode(), 2);
        }
    }
};

VZ_TEST_MAIN(TestDigitizerEmulator)
#include "tst_digitizeremulator.moc"
