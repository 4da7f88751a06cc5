#include "digitizeremulator.h"
#include "loopbackports.h"
#include "qpalcor.h"
#include "qtcpthread.h"
#include "testmain.h"

#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

using StreamFault = DigitizerEmulator::StreamFault;

constexpr int blockSize = DigitizerEmulator::blockSize;
constexpr int recordSize = DigitizerEmulator::recordSize;

// A port on 127.0.0.1 where nobody listens.
quint16 closedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress(QHostAddress::LocalHost), 0))
        return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// Stands in for the device client: takes every block in the reader's thread,
// frees the buffer first, and keeps the block (shared, not copied) as a
// receiver that holds on to data would.
class Receiver : public QObject
{
public:
    explicit Receiver(QTcpThread *reader) : m_reader(reader)
    {
        connect(
            reader, &QTcpThread::received, reader, [this](QByteArray *bytes) { take(bytes); },
            Qt::DirectConnection);
        connect(reader, &QTcpThread::sockConnected, this, [this] { ++connections; });
        connect(reader, &QTcpThread::err, this, [this](const QString &text) { errors << text; });
        connect(reader, &QTcpThread::disconnected, this, [this] { ++ends; });
    }

    QList<QByteArray> blocks() const
    {
        QMutexLocker locker(&m_mutex);
        return m_blocks;
    }
    int blockCount() const { return int(blocks().size()); }

    int connections = 0;
    int ends = 0;
    QStringList errors;

private:
    void take(QByteArray *bytes)
    {
        m_reader->blockFree = true;
        QMutexLocker locker(&m_mutex);
        m_blocks.append(*bytes);
    }

    QTcpThread *m_reader;
    mutable QMutex m_mutex;
    QList<QByteArray> m_blocks;
};

} // namespace

class TestQTcpThread : public QObject
{
    Q_OBJECT

    DigitizerEmulator *m_emulator = nullptr;
    QPalcor *m_palcor = nullptr;
    QTcpThread *m_reader = nullptr;
    Receiver *m_receiver = nullptr;
    QList<int> m_triesAtReset;
    bool m_resetInReader = false;
    QStringList m_texts;

    bool control(quint8 value)
    {
        try {
            return m_palcor->writeByte(4, value) == 1;
        } catch (QPalcor::ErrSts) {
            return false;
        }
    }

    void startReader(quint16 port)
    {
        m_reader = new QTcpThread(QStringLiteral("127.0.0.1"), port, nullptr);
        m_receiver = new Receiver(m_reader);
        m_reader->start();
    }

    // The stream begins once the reader is connected.
    void startStreaming()
    {
        QTRY_COMPARE(m_receiver->connections, 1);
        QVERIFY(control(0xE0));
    }

    // A reader of a port that takes no connection, with tries of 50 ms and
    // the given pause; the owner's network-stack reset, run in the reader's
    // thread as the device client's is, goes to the emulator. Returns the
    // port.
    quint16 startUnansweredReader(const UnansweredTcpPort &unanswered, int pauseMs)
    {
        m_reader = new QTcpThread(QStringLiteral("127.0.0.1"), unanswered.port(), nullptr);
        m_reader->timing = { 50, pauseMs };
        m_receiver = new Receiver(m_reader);
        connect(
            m_reader, &QTcpThread::sockConnectionTimedOut, m_reader,
            [this] {
                m_triesAtReset << m_reader->connectTries();
                m_resetInReader = QThread::currentThread() == m_reader;
                m_palcor->resetNetworkStack();
            },
            Qt::DirectConnection);
        connect(m_reader, &QTcpThread::statusBarText, this, [this](const QString &text) { m_texts << text; });
        m_reader->start();
        return unanswered.port();
    }

    // The reader has ended and said so once.
    void waitForEnd()
    {
        QVERIFY(m_reader->wait(20000));
        QTRY_COMPARE(m_receiver->ends, 1);
        QVERIFY(!m_reader->socket);
    }

private slots:
    void init()
    {
        m_triesAtReset.clear();
        m_resetInReader = false;
        m_texts.clear();
        m_emulator = new DigitizerEmulator;
        QVERIFY(m_emulator->start());
        m_palcor = new QPalcor;
        m_palcor->setHost(m_emulator->address(), m_emulator->udpPort(), m_emulator->tcpPort());
        QVERIFY(m_palcor->open());
    }
    void cleanup()
    {
        if (m_reader)
            m_reader->stop();
        delete m_receiver;
        m_receiver = nullptr;
        delete m_reader;
        m_reader = nullptr;
        delete m_palcor;
        m_palcor = nullptr;
        delete m_emulator;
        m_emulator = nullptr;
    }

    // Every block once, in order, whole; blocks a receiver still holds keep
    // their contents while the reader goes on.
    void blocksArriveOnceInOrder()
    {
        const QList<QByteArray> records = DigitizerEmulator::defaultEventRecords();
        startReader(m_emulator->tcpPort());
        startStreaming();
        QTRY_VERIFY(m_receiver->blockCount() >= 60);
        m_reader->stop();
        waitForEnd();
        QVERIFY(m_receiver->errors.isEmpty());

        const QList<QByteArray> blocks = m_receiver->blocks();
        for (int i = 0; i < blocks.size(); ++i) {
            const QByteArray &block = blocks.at(i);
            QCOMPARE(block.size(), blockSize);
            QCOMPARE(DigitizerEmulator::blockSequence(block), quint32(i));
            QVERIFY(DigitizerEmulator::trailerMatches(block, quint32(i)));
            QCOMPARE(block.left(recordSize), records.at(i % records.size()).left(recordSize));
        }
    }

    // A digitizer without triggers sends nothing for a while: the reader
    // waits on past its read time-out and takes the stream when it comes.
    void quietStreamIsNoError()
    {
        startReader(m_emulator->tcpPort());
        QTRY_COMPARE(m_receiver->connections, 1);
        QTest::qWait(2 * QTcpThread::readTimeoutMs + 500);
        QVERIFY(m_reader->isRunning());
        QVERIFY(control(0xE0));
        QTRY_VERIFY(m_receiver->blockCount() >= 3);
        m_reader->stop();
        waitForEnd();
        QVERIFY(m_receiver->errors.isEmpty());
    }

    void refusedPortGivesItsText()
    {
        const quint16 port = closedPort();
        QVERIFY(port != 0);
        startReader(port);
        QTRY_COMPARE_WITH_TIMEOUT(m_receiver->errors.size(), 1, 10000);
        const QString prefix = QStringLiteral("127.0.0.1:%1 ").arg(port);
        QVERIFY2(m_receiver->errors.first().startsWith(prefix), qPrintable(m_receiver->errors.first()));
        QVERIFY(m_receiver->errors.first().contains(QStringLiteral("refused"), Qt::CaseInsensitive));
        waitForEnd();
        QCOMPARE(m_receiver->connections, 0);
        QVERIFY(m_reader->stopRequested);
    }

    void brokenStartPattern_data()
    {
        QTest::addColumn<int>("goodBlocks");
        QTest::addColumn<bool>("byteByByte");
        QTest::newRow("first block") << 0 << false;
        QTest::newRow("third block") << 2 << false;
        QTest::newRow("first block byte by byte") << 0 << true;
        QTest::newRow("third block byte by byte") << 2 << true;
    }
    // Whether the pattern arrives in one read of a whole block or in reads
    // of a byte each, the block is refused and the stream given up.
    void brokenStartPattern()
    {
        QFETCH(int, goodBlocks);
        QFETCH(bool, byteByByte);
        m_emulator->injectStreamFault(StreamFault::BrokenStartPattern, goodBlocks);
        if (byteByByte)
            m_emulator->injectStreamFault(StreamFault::ByteByByte, goodBlocks);
        startReader(m_emulator->tcpPort());
        startStreaming();
        QTRY_COMPARE_WITH_TIMEOUT(m_receiver->errors.size(), 1, 10000);
        QCOMPARE(m_receiver->errors.first(),
                 QStringLiteral("Failed to read header on stream TCP\nPlease reconnect."));
        waitForEnd();
        QCOMPARE(m_receiver->blockCount(), goodBlocks);
        QCOMPARE(m_receiver->errors.size(), 1);
    }

    void blockSentByteByByteArrivesOnce()
    {
        m_emulator->injectStreamFault(StreamFault::ByteByByte, 0);
        startReader(m_emulator->tcpPort());
        startStreaming();
        QTRY_VERIFY2(m_receiver->blockCount() >= 3, qPrintable(m_receiver->errors.join(QLatin1Char('|'))));
        m_reader->stop();
        waitForEnd();
        QVERIFY(m_receiver->errors.isEmpty());
        const QList<QByteArray> blocks = m_receiver->blocks();
        const QByteArray first = DigitizerEmulator::defaultEventRecords().first();
        QCOMPARE(blocks.first().left(recordSize), first.left(recordSize));
        for (int i = 0; i < blocks.size(); ++i) {
            QCOMPARE(DigitizerEmulator::blockSequence(blocks.at(i)), quint32(i));
            QVERIFY(DigitizerEmulator::trailerMatches(blocks.at(i), quint32(i)));
        }
    }

    // The digitizer closes the stream in the middle of a block: the whole
    // blocks before it arrive, the half block does not, and the close is
    // reported once with the socket's text.
    void closedByDigitizer()
    {
        m_emulator->injectStreamFault(StreamFault::CloseMidBlock, 2);
        startReader(m_emulator->tcpPort());
        startStreaming();
        QTRY_COMPARE_WITH_TIMEOUT(m_receiver->errors.size(), 1, 10000);
        waitForEnd();
        QCOMPARE(m_receiver->blockCount(), 2);
        QVERIFY2(
            m_receiver->errors.first().startsWith(QStringLiteral("127.0.0.1:%1 ").arg(m_emulator->tcpPort())),
            qPrintable(m_receiver->errors.first()));
        QCoreApplication::processEvents();
        QCOMPARE(m_receiver->errors.size(), 1);
    }

    void stop_data()
    {
        QTest::addColumn<bool>("streaming");
        QTest::newRow("waiting for data") << false;
        QTest::newRow("while blocks flow") << true;
    }
    // A stop by the owner is no error.
    void stop()
    {
        QFETCH(bool, streaming);
        startReader(m_emulator->tcpPort());
        QTRY_COMPARE(m_receiver->connections, 1);
        if (streaming) {
            QVERIFY(control(0xE0));
            QTRY_VERIFY(m_receiver->blockCount() > 0);
        }
        m_reader->stop();
        QVERIFY(m_reader->isFinished());
        waitForEnd();
        QCoreApplication::processEvents();
        QVERIFY(m_receiver->errors.isEmpty());
    }

    // A digitizer that takes no connection: 11 tries, "Connection timed
    // out." once, the network-stack reset in the reader's thread, the pause,
    // 11 more tries, then the socket's time-out text. The program waits 1 s
    // a try and 10 s between the series; here the schedule is shortened.
    void timedOutSeries()
    {
        const QTcpThread::Timing program;
        QCOMPARE(program.connectTimeoutMs, 1000);
        QCOMPARE(program.pauseBetweenSeriesMs, 10000);
        UnansweredTcpPort unanswered;
        QVERIFY(unanswered.port() != 0);
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), unanswered.port());
        QVERIFY(!probe.waitForConnected(50));
        QCOMPARE(probe.error(), QAbstractSocket::SocketTimeoutError);
        const QString timedOut = probe.errorString();
        probe.abort();

        const quint16 port = startUnansweredReader(unanswered, 100);
        QTRY_VERIFY2_WITH_TIMEOUT(m_receiver->ends == 1, "the reader's end after both series", 20000);
        QCOMPARE(m_triesAtReset, QList<int> { 11 });
        QVERIFY(m_resetInReader);
        QCOMPARE(m_emulator->networkResets(), 1);
        QCOMPARE(m_reader->connectTries(), 22);
        QCOMPARE(m_texts, QStringList { QStringLiteral("Connection timed out.") });
        QCOMPARE(m_receiver->errors,
                 QStringList { QStringLiteral("127.0.0.1:%1 %2").arg(port).arg(timedOut) });
        QCOMPARE(m_receiver->connections, 0);
    }

    // Asked to stop during the pause, the reader ends with "Aborted" and
    // makes no second series; it does not sit out the pause.
    void stopDuringThePause()
    {
        UnansweredTcpPort unanswered;
        QVERIFY(unanswered.port() != 0);
        startUnansweredReader(unanswered, 600000);
        QTRY_VERIFY2_WITH_TIMEOUT(!m_triesAtReset.isEmpty(), "the end of the first series", 20000);
        QTest::qWait(300);
        QCOMPARE(m_reader->connectTries(), 11);
        QVERIFY(m_reader->isRunning());
        m_reader->stopRequested = true;
        QTRY_VERIFY2_WITH_TIMEOUT(m_receiver->ends == 1, "the reader's end after the stop", 5000);
        QCOMPARE(m_receiver->errors, QStringList { QStringLiteral("Aborted") });
        QCOMPARE(m_reader->connectTries(), 11);
        QCOMPARE(m_emulator->networkResets(), 1);
    }

    void stopBeforeConnectingIsAborted()
    {
        m_reader = new QTcpThread(QStringLiteral("127.0.0.1"), m_emulator->tcpPort(), nullptr);
        m_receiver = new Receiver(m_reader);
        m_reader->stopRequested = true;
        m_reader->start();
        waitForEnd();
        QCOMPARE(m_receiver->errors, QStringList { QStringLiteral("Aborted") });
        QCOMPARE(m_receiver->connections, 0);
    }
};

VZ_TEST_MAIN(TestQTcpThread)
#include "tst_qtcpthread.moc"
