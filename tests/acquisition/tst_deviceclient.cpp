#include "busypool.h"
#include "deviceclient.h"
#include "deviceinitparams.h"
#include "deviceipparams.h"
#include "deviceparams.h"
#include "digitizeremulator.h"
#include "eventloopgaps.h"
#include "executionstatus.h"
#include "filesizelimit.h"
#include "modalanswerer.h"
#include "nextmodal.h"
#include "paramsworkspace.h"
#include "qtcpthread.h"
#include "qudpthread.h"
#include "runinfo.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThreadPool>
#include <QUdpSocket>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>

namespace {

using Fault = DigitizerEmulator::Fault;
using StreamFault = DigitizerEmulator::StreamFault;

constexpr int recordSize = DigitizerEmulator::recordSize;
constexpr quint8 readCommand = 0xC0;
constexpr quint8 writeCommand = 0x80;

struct Request
{
    quint8 command;
    quint32 address;
    QByteArray data;
};

Request parse(const QByteArray &datagram)
{
    Request r { quint8(datagram.at(1)), 0, datagram.mid(8) };
    for (int i = 4; i < 8; ++i)
        r.address = (r.address << 8) | quint8(datagram.at(i));
    return r;
}

QList<Request> parsed(const QList<QByteArray> &datagrams)
{
    QList<Request> out;
    for (const QByteArray &d : datagrams)
        out << parse(d);
    return out;
}

// Index of the first request matching, from `from` on; -1 when none.
int find(const QList<Request> &requests, quint8 command, quint32 address, int from = 0)
{
    for (int i = from; i < requests.size(); ++i) {
        if (requests.at(i).command == command && requests.at(i).address == address)
            return i;
    }
    return -1;
}

// Register writes as "address=hex data", in the order sent.
QStringList registerWrites(const QList<Request> &requests)
{
    QStringList out;
    for (const Request &r : requests) {
        if (r.command == writeCommand && r.address < 48)
            out << QStringLiteral("%1=%2").arg(r.address).arg(QString::fromLatin1(r.data.toHex()));
    }
    return out;
}

// What is asked of the device client while a retry series of an earlier
// command goes on.
enum class Call { ReadRegisters, ReadDeviceParams, Stop, DeviceInformation, Reset, Connect };

// Whether the request is a write of the start value into the control register.
bool isStartWrite(const Request &r)
{
    return r.command == writeCommand && r.address == DeviceClient::controlRegister
        && r.data == QByteArray(1, char(DeviceClient::startCommandValue));
}

// A UDP port on 127.0.0.1 where nobody answers.
quint16 silentUdpPort()
{
    QUdpSocket socket;
    if (!socket.bind(QHostAddress(QHostAddress::LocalHost), 0))
        return 0;
    return socket.localPort();
}

// The one receiver of dataReceived, in the reader's thread.
class BlockCounter
{
public:
    explicit BlockCounter(DeviceClient *client)
    {
        QObject::connect(
            client, &DeviceClient::dataReceived, client,
            [this](const QByteArray &raw) {
                QMutexLocker locker(&m_mutex);
                m_sequences << DigitizerEmulator::blockSequence(raw);
                if (raw.size() != DigitizerEmulator::blockSize)
                    ++m_wrongSizes;
            },
            Qt::DirectConnection);
    }
    QList<quint32> sequences() const
    {
        QMutexLocker locker(&m_mutex);
        return m_sequences;
    }
    int count() const { return int(sequences().size()); }
    int wrongSizes() const
    {
        QMutexLocker locker(&m_mutex);
        return m_wrongSizes;
    }

private:
    mutable QMutex m_mutex;
    QList<quint32> m_sequences;
    int m_wrongSizes = 0;
};

} // namespace

class TestDeviceClient : public QObject, ParamsWorkspace
{
    Q_OBJECT

    DigitizerEmulator *m_emulator = nullptr;
    ExecutionStatus *m_status = nullptr;
    DeviceClient *m_client = nullptr;
    QList<bool> m_started;
    int m_closed = 0;
    const RunInfo m_run { 7, QDate(2026, 1, 2) };

    void pointAtEmulator()
    {
        params->targetIPParams->ip = QHostAddress(QHostAddress::LocalHost).toIPv4Address();
        params->targetIPParams->udpPort = m_emulator->udpPort();
        params->targetIPParams->tcpPort = m_emulator->tcpPort();
    }

    // The worker talks to the emulator, but nothing has been read yet.
    void setHostOnly()
    {
        m_client->udpThread->setHostIfChanged(m_emulator->address(), m_emulator->udpPort());
    }

    // Starts the stream of a run and lets at least `blocks` blocks through.
    // A box the test does not answer itself would hold the wait inside its
    // own loop for ever; it is closed and named instead, and a stream that
    // ends early ends the wait too.
    void runUntil(int blocks, const BlockCounter &counter)
    {
        ModalAnswerer unexpected;
        unexpected.answerNext(QString(), 20000);
        m_client->setRunInfo(m_run);
        m_client->startTcp();
        QTRY_VERIFY2_WITH_TIMEOUT(counter.count() >= blocks || unexpected.answered() || m_closed > 0,
                                  "the run's blocks", 20000);
        QVERIFY2(
            !unexpected.answered(),
            qPrintable(
                QStringLiteral("a box \"%1\" saying \"%2\"").arg(unexpected.title(), unexpected.text())));
        QVERIFY2(
            counter.count() >= blocks,
            qPrintable(
                QStringLiteral("%1 of %2 blocks, then the stream ended").arg(counter.count()).arg(blocks)));
    }

    void stopRun()
    {
        QVERIFY(m_client->stopAcquisition());
        QTRY_COMPARE_WITH_TIMEOUT(m_closed, 1, 10000);
        QVERIFY(!m_client->tcpThread);
    }

    // As the reader does after its first series of timed-out tries.
    bool resetFromAnotherThread()
    {
        bool reset = false;
        std::unique_ptr<QThread> other(QThread::create([this, &reset] {
            QMetaObject::invokeMethod(m_client, "resetVellinet", Qt::DirectConnection,
                                      Q_RETURN_ARG(bool, reset));
        }));
        other->start();
        return other->wait(10000) && reset;
    }

    // Asks for one thing of the client, as a user or the reader would;
    // whether it went through.
    bool ask(Call call)
    {
        switch (call) {
        case Call::ReadRegisters:
            return m_client->readRegisters();
        case Call::ReadDeviceParams:
            return m_client->readDeviceParams();
        case Call::Stop:
            return m_client->stopAcquisition() && quint8(m_emulator->registers().at(4)) == 0x10;
        case Call::DeviceInformation: {
            QSignalSpy info(m_client, &DeviceClient::devInfoReceived);
            return QMetaObject::invokeMethod(m_client, "exec", Qt::DirectConnection, Q_ARG(QString, "text"))
                && info.size() == 1;
        }
        case Call::Reset:
            return resetFromAnotherThread() && m_emulator->networkResets() == 1;
        case Call::Connect:
            return m_client->connectToDevice();
        }
        return false;
    }

    // A command gives up after its 2 s while the worker goes on through the
    // protocol's tries: the write of the trigger source is left unanswered
    // three times, 12 s in all, and nobody waits for it any more.
    void leaveARetrySeries()
    {
        QVERIFY(m_client->connectToDevice());
        m_emulator->injectFaultAt(DeviceClient::triggerSourceRegister, Fault::Drop, 3);
        QVERIFY(!m_client->writeDeviceParams(*params->deviceParams));
        QVERIFY(m_client->udpThread->isRunning());
    }

    // Starts the stream of a run whose start the digitizer does not take:
    // the run ends with the register warning, which is answered.
    void startRunThatFails(ModalAnswerer &answerer)
    {
        answerer.answerNext(QString(), 40000);
        m_client->setRunInfo(m_run);
        m_client->startTcp();
        QTRY_VERIFY_WITH_TIMEOUT(answerer.answered(), 40000);
        QCOMPARE(answerer.title(), QStringLiteral("warning"));
        QCOMPARE(answerer.text(), QStringLiteral("wrong IP address or UDP port."));
    }

    int writesTo(quint32 address) const
    {
        int count = 0;
        for (const Request &r : parsed(m_emulator->requests()))
            count += r.command == writeCommand && r.address == address ? 1 : 0;
        return count;
    }

    QList<QByteArray> rawFiles() const
    {
        QList<QByteArray> files;
        for (int i = 0; QFile::exists(m_run.rawFilePath(i)); ++i) {
            QFile file(m_run.rawFilePath(i));
            if (!file.open(QIODevice::ReadOnly))
                return {};
            files << file.readAll();
        }
        return files;
    }

private slots:
    void initTestCase()
    {
        publishParams();
        m_status = new ExecutionStatus;
        SharedObjects::executionStatus = m_status;
    }
    void cleanupTestCase()
    {
        SharedObjects::executionStatus = nullptr;
        delete m_status;
        withdrawParams();
    }
    void init()
    {
        QVERIFY(renewWorkspace());
        m_emulator = new DigitizerEmulator;
        QVERIFY(m_emulator->start());
        params->storageParams->enableStoring = true;
        params->storageParams->maxFileSize = 1000;
        params->deviceParams->setTriggerSource(0);
        params->deviceParams->setTriggerDelay(0.0);
        params->deviceParams->setSamplingRateIndex(0);
        m_status->setStatus(executionStatusTexts::running);
        pointAtEmulator();
        m_client = new DeviceClient(params);
        m_started.clear();
        m_closed = 0;
        connect(m_client, &DeviceClient::started, this, [this](bool ok) { m_started << ok; });
        connect(m_client, &DeviceClient::tcpClosed, this, [this] { ++m_closed; });
    }
    void cleanup()
    {
        delete m_client;
        m_client = nullptr;
        delete m_emulator;
        m_emulator = nullptr;
    }

    void connectReadsWritesAndReadsBack()
    {
        params->deviceParams->setTriggerSource(1);
        params->deviceParams->setTriggerDelay(100.0);
        params->deviceParams->setSamplingRateIndex(2);
        QSignalSpy finished(m_client, &DeviceClient::udpUpdatingFinished);
        QSignalSpy info(m_client, &DeviceClient::devInfoReceived);
        QSignalSpy initPage(m_client, &DeviceClient::initPageReceived);

        QVERIFY(m_client->connectToDevice());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), true);

        const QList<Request> requests = parsed(m_emulator->requests());
        const int firstRead = find(requests, readCommand, 0);
        const int firstWrite = find(requests, writeCommand, 16);
        QVERIFY(firstRead >= 0);
        QVERIFY(firstWrite > firstRead);
        QVERIFY(find(requests, readCommand, 0, firstWrite) > firstWrite);
        // 100 ns is 16 steps of 6.4 ns; the sign-extension bits of register
        // 20 stay as read.
        QCOMPARE(registerWrites(requests), (QStringList { "16=01", "17=10", "20=06" }));
        QCOMPARE(m_emulator->registers().mid(16, 5), QByteArray::fromHex("0110000006"));

        QCOMPARE(params->deviceParams->triggerSource, 1);
        QCOMPARE(params->deviceParams->triggerDelay, 102.4);
        QCOMPARE(params->deviceParams->samplingRateIndex, 2);
        QCOMPARE(initPage.last().first().toInt(), 0x40);

        QTRY_VERIFY(!info.isEmpty());
        QVERIFY(info.last().first().toString().contains(QStringLiteral("Register Information")));
        QTRY_COMPARE(params->deviceIPParams->tcpPort, m_emulator->tcpPort());
        QCOMPARE(params->deviceIPParams->udpPort, m_emulator->udpPort());
        QCOMPARE(params->deviceIPParams->ip, QHostAddress(QHostAddress::LocalHost).toIPv4Address());
        QCOMPARE(*params->deviceInitParams->signedPages, (QList<bool> { true, false, false, false }));
    }

    void connectToAbsentDeviceWritesNothing()
    {
        params->targetIPParams->udpPort = silentUdpPort();
        QSignalSpy finished(m_client, &DeviceClient::udpUpdatingFinished);
        QVERIFY(!m_client->connectToDevice());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(m_emulator->requests().isEmpty());
    }

    // A command that answers only after its caller gave up must not lend
    // its success to the next command.
    void lateSuccessIsNotTheNextResult()
    {
        setHostOnly();
        m_client->udpThread->setTimeout(3);
        m_emulator->injectFaultAt(7, Fault::Drop, 1);
        // Only the register block read of the next command hits this.
        m_emulator->injectFaultAt(0, Fault::BusError, 1);
        QVERIFY(!m_client->writeRegisters());
        QVERIFY(!m_client->readRegisters());
        QCOMPARE(find(parsed(m_emulator->requests()), readCommand, 0), m_emulator->requests().size() - 1);
    }

    // Nor a late failure its failure.
    void lateFailureIsNotTheNextResult()
    {
        setHostOnly();
        m_client->udpThread->setTimeout(1);
        m_emulator->injectFaultAt(7, Fault::BusError, 1);
        QVERIFY(!m_client->writeRegisters());
        // The failure report waits in this thread's queue while the next
        // command runs slowly in another thread.
        m_emulator->injectFaultAt(7, Fault::Drop, 1);
        QFuture<bool> next = QtConcurrent::run([this] { return m_client->writeRegisters(); });
        for (int i = 0; i < 500 && m_emulator->requests().size() < 2; ++i)
            QThread::msleep(10);
        QCOMPARE(m_emulator->requests().size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(next.isFinished(), 10000);
        QVERIFY(next.result());
    }

    void startAndStopReadTheDeviceFirst()
    {
        setHostOnly();
        QVERIFY(m_client->startAcquisition());
        QList<Request> requests = parsed(m_emulator->requests());
        const int read = find(requests, readCommand, 0);
        QVERIFY(read >= 0);
        QVERIFY(find(requests, writeCommand, 4) > read);
        QCOMPARE(quint8(m_emulator->registers().at(4)), quint8(0xE0));
        QTRY_VERIFY(m_emulator->isAcquiring());
        QVERIFY(m_client->running);
        QVERIFY(m_client->stopAcquisition());
        QCOMPARE(quint8(m_emulator->registers().at(4)), quint8(0x10));
        QVERIFY(!m_emulator->isAcquiring());
        QVERIFY(!m_client->running);
    }

    void startWithoutAnswerFails()
    {
        setHostOnly();
        m_emulator->injectFault(Fault::Drop, 1000);
        QVERIFY(!m_client->startAcquisition());
        QCOMPARE(find(parsed(m_emulator->requests()), writeCommand, 4), -1);
        QVERIFY(!m_client->running);
        QTRY_COMPARE(m_started, QList<bool> { false });
    }

    // Storing follows the digitizer's real answer to the start, also when
    // it came after the command's polls ran out.
    void slowStartStillStores()
    {
        QVERIFY(m_client->connectToDevice());
        m_client->udpThread->setTimeout(3);
        m_emulator->injectFaultAt(7, Fault::Drop, 1);
        BlockCounter counter(m_client);
        runUntil(5, counter);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(m_started, QList<bool> { true }, 10000);
        stopRun();
        const QList<QByteArray> files = rawFiles();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.first().size(), qint64(counter.count()) * recordSize);
    }

    // With 1 MB files: 61 records fill one (a 62nd would pass 10^6 bytes);
    // every record of the stream is in the files once, in order, from the
    // first one the digitizer sent.
    void rawFilesRotateAndHoldEveryRecord()
    {
        params->storageParams->maxFileSize = 1;
        m_emulator->setRecordSequence(true);
        QVERIFY(m_client->connectToDevice());
        BlockCounter counter(m_client);
        runUntil(130, counter);
        if (QTest::currentTestFailed())
            return;
        stopRun();

        const QList<QByteArray> files = rawFiles();
        const qint64 stored = m_client->eventCount;
        QCOMPARE(qint64(counter.count()), stored);
        QCOMPARE(counter.wrongSizes(), 0);
        QCOMPARE(files.size(), int((stored + 60) / 61));
        const QList<QByteArray> records = DigitizerEmulator::defaultEventRecords();
        quint32 next = 0;
        for (int f = 0; f < files.size(); ++f) {
            const QByteArray &file = files.at(f);
            QCOMPARE(file.size() % recordSize, 0);
            if (f + 1 < files.size())
                QCOMPARE(file.size(), 61 * recordSize);
            for (int offset = 0; offset < file.size(); offset += recordSize) {
                const QByteArray record = file.mid(offset, recordSize);
                QCOMPARE(DigitizerEmulator::recordSequence(record), next);
                QCOMPARE(record.left(recordSize - 4), records.at(next % records.size()).left(recordSize - 4));
                ++next;
            }
        }
        QCOMPARE(qint64(next), stored);
        for (int i = 0; i < counter.count(); ++i)
            QCOMPARE(counter.sequences().at(i), quint32(i));
    }

    void nothingStoredUnlessStoringWhileRunning_data()
    {
        QTest::addColumn<bool>("storing");
        QTest::addColumn<QString>("status");
        QTest::newRow("storing off") << false << executionStatusTexts::running;
        QTest::newRow("calibration") << true << executionStatusTexts::creatingCalibrationFile;
        QTest::newRow("idle") << true << executionStatusTexts::idle;
    }
    void nothingStoredUnlessStoringWhileRunning()
    {
        QFETCH(bool, storing);
        QFETCH(QString, status);
        params->storageParams->enableStoring = storing;
        m_status->setStatus(status);
        QVERIFY(m_client->connectToDevice());
        BlockCounter counter(m_client);
        runUntil(20, counter);
        if (QTest::currentTestFailed())
            return;
        stopRun();
        QVERIFY(!QFileInfo::exists(m_run.rawFilePath(0)));
        QCOMPARE(qint64(counter.count()), qint64(m_client->eventCount));
    }

    void rawFileFailure_data()
    {
        QTest::addColumn<bool>("openFails");
        QTest::newRow("open") << true;
        QTest::newRow("write") << false;
    }
    // The user hears of it once, storing ends, the events still flow.
    void rawFileFailure()
    {
        QFETCH(bool, openFails);
        QVERIFY(m_client->connectToDevice());
        QString runDir = m_run.runDir();
        runDir.chop(1);
        if (openFails)
            QVERIFY(ws->writeFile(QDir(ws->path()).relativeFilePath(runDir), "not a folder"));
        ModalAnswerer answerer;
        answerer.answerNext(QString(), 20000);
        BlockCounter counter(m_client);
        {
            std::unique_ptr<FileSizeLimit> limit(openFails ? nullptr : new FileSizeLimit);
            runUntil(30, counter);
            // Once the reader has ended every record has met the disk, so
            // the warning is on its way.
            stopRun();
        }
        QTRY_VERIFY2_WITH_TIMEOUT(answerer.answered(), "the raw file's warning after the run", 5000);
        QCOMPARE(answerer.title(), QStringLiteral("warning"));
        const QString expected
            = openFails ? QStringLiteral("could not open %1") : QStringLiteral("could not write %1");
        QCOMPARE(answerer.text(), expected.arg(m_run.rawFilePath(0)));
        answerer.answerNext(QString(), 500);
        QTest::qWait(600);
        QCOMPARE(answerer.count(), 1);
        QVERIFY(!QFileInfo::exists(m_run.rawFilePath(1)));
        if (!openFails)
            QCOMPARE(QFileInfo(m_run.rawFilePath(0)).size(), 0);
        QCOMPARE(qint64(counter.count()), qint64(m_client->eventCount));
    }

    void runEndsWithABox_data()
    {
        QTest::addColumn<bool>("startFails");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<bool>>("started");
        // The digitizer refuses the start: nothing will come, so the run
        // ends instead of waiting.
        QTest::newRow("start refused")
            << true << QStringLiteral("warning") << QStringLiteral("wrong IP address or UDP port.")
            << QList<bool> { false };
        QTest::newRow("broken start pattern")
            << false << QStringLiteral("error")
            << QStringLiteral("Failed to read header on stream TCP\nPlease reconnect.")
            << QList<bool> { true };
    }
    void runEndsWithABox()
    {
        QFETCH(bool, startFails);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QList<bool>, started);
        QVERIFY(m_client->connectToDevice());
        if (startFails)
            m_emulator->injectFaultAt(4, Fault::BusError, 1);
        else
            m_emulator->injectStreamFault(StreamFault::BrokenStartPattern, 0);
        // The box opens over the program's window, not in the middle of the
        // screen, where a dialog's box at the same time would hide it.
        QMainWindow window;
        ModalAnswerer answerer;
        answerer.answerNext(QString(), 20000);
        BlockCounter counter(m_client);
        m_client->setRunInfo(m_run);
        m_client->startTcp();
        QTRY_VERIFY_WITH_TIMEOUT(answerer.answered(), 20000);
        QCOMPARE(answerer.title(), title);
        QCOMPARE(answerer.text(), text);
        QCOMPARE(answerer.parentWindow(), &window);
        QTRY_COMPARE_WITH_TIMEOUT(m_closed, 1, 10000);
        QVERIFY(!m_client->tcpThread);
        QTRY_COMPARE(m_started, started);
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(counter.count(), 0);
        QVERIFY(rawFiles().isEmpty());
        if (startFails)
            QVERIFY(!m_emulator->isAcquiring());
    }

    // The stream may end before its start's answer is in: the first answer
    // is lost, the digitizer starts and sends a broken block, and the retry
    // answers only after the reader has gone. The outcome is still told,
    // and it warns of nothing more, as the run already ended with its box.
    void startOutcomeAfterTheStreamEndedIsTold()
    {
        QVERIFY(m_client->connectToDevice());
        m_emulator->injectFaultAt(4, Fault::WrongPacketNumber, 1000);
        m_emulator->injectStreamFault(StreamFault::BrokenStartPattern, 0);
        ModalAnswerer answerer;
        answerer.answerNext(QString(), 20000);
        // From the start taking effect the GUI thread waits until the reader
        // has ended and the start's answer is in, so that the reader's end
        // and then the outcome arrive in this order.
        bool held = false;
        const QMetaObject::Connection hold = connect(
            m_emulator, &DigitizerEmulator::acquisitionChanged, this,
            [this, &held](bool on) {
                if (!on || held)
                    return;
                held = true;
                QVERIFY2(m_client->tcpThread && m_client->tcpThread->wait(20000), "the reader's end");
                m_emulator->clearFaults();
                QVERIFY2(QThreadPool::globalInstance()->waitForDone(20000), "the start's outcome");
            },
            Qt::QueuedConnection);
        m_client->setRunInfo(m_run);
        m_client->startTcp();
        QTRY_VERIFY2_WITH_TIMEOUT(held, "the start taking effect", 20000);
        disconnect(hold);
        QTRY_COMPARE_WITH_TIMEOUT(m_closed, 1, 10000);
        QTRY_COMPARE(m_started, QList<bool> { true });
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(answerer.title(), QStringLiteral("error"));
    }

    void aNewCommandEndsASeriesNobodyWaitsFor_data()
    {
        QTest::addColumn<int>("call");
        QTest::newRow("read") << int(Call::ReadRegisters);
        QTest::newRow("device parameters") << int(Call::ReadDeviceParams);
        QTest::newRow("stop") << int(Call::Stop);
        // Reads the start-up pages the worker holds, once it has ended.
        QTest::newRow("device information") << int(Call::DeviceInformation);
        // From the reader's thread, with a socket of its own: the abort
        // that ended the series must not end the reset too.
        QTest::newRow("network-stack reset") << int(Call::Reset);
        // What the main window does before it opens a device dialog.
        QTest::newRow("connect") << int(Call::Connect);
    }
    // Whoever needs the worker next does not wait up to 12 s behind the
    // tries of a command whose caller has given up: that series ends.
    void aNewCommandEndsASeriesNobodyWaitsFor()
    {
        QFETCH(int, call);
        leaveARetrySeries();
        if (QTest::currentTestFailed())
            return;
        QElapsedTimer clock;
        clock.start();
        const bool ok = ask(Call(call));
        const qint64 ms = clock.elapsed();
        QVERIFY(ok);
        QVERIFY2(ms < standStillLimitMs, qPrintable(QStringLiteral("came back after %1 ms").arg(ms)));
        // The connection's write and the series' first try; its second may
        // go out too when a loaded machine lets the call come late, but the
        // series was not waited out: its third never does.
        QVERIFY(writesTo(DeviceClient::triggerSourceRegister) < 4);
    }

    void aUserCommandDoesNotWaitForARunsStart_data()
    {
        QTest::addColumn<int>("call");
        QTest::addColumn<bool>("carriedOut");
        QTest::newRow("read") << int(Call::ReadRegisters) << false;
        QTest::newRow("device parameters") << int(Call::ReadDeviceParams) << false;
        // The text is shown; the page flags wait for the worker.
        QTest::newRow("device information") << int(Call::DeviceInformation) << true;
        // The main window then keeps the device dialog closed and warns.
        QTest::newRow("connect") << int(Call::Connect) << false;
    }
    // A run's start waits in the background for an answer that the silent
    // digitizer does not give, up to the protocol's 12 s. A device dialog
    // opened then does not stand still behind it: its command fails within
    // a command's time.
    void aUserCommandDoesNotWaitForARunsStart()
    {
        QFETCH(int, call);
        QFETCH(bool, carriedOut);
        QVERIFY(m_client->connectToDevice());
        m_emulator->clearRequests();
        m_emulator->injectFaultAt(DeviceClient::controlRegister, Fault::Drop, 3);
        ModalAnswerer answerer;
        answerer.answerNext(QString(), 40000);
        m_client->setRunInfo(m_run);
        m_client->startTcp();
        QTRY_VERIFY_WITH_TIMEOUT(
            [this] {
                const QList<Request> requests = parsed(m_emulator->requests());
                return std::any_of(requests.cbegin(), requests.cend(), isStartWrite);
            }(),
            10000);

        QElapsedTimer clock;
        clock.start();
        const bool ok = ask(Call(call));
        const qint64 ms = clock.elapsed();
        QVERIFY2(ms < standStillLimitMs, qPrintable(QStringLiteral("came back after %1 ms").arg(ms)));
        QCOMPARE(ok, carriedOut);
        // The start goes on to its own end: the run ends with the warning.
        QTRY_VERIFY_WITH_TIMEOUT(answerer.answered(), 40000);
        QCOMPARE(answerer.text(), QStringLiteral("wrong IP address or UDP port."));
        QTRY_COMPARE_WITH_TIMEOUT(m_closed, 1, 10000);
        QCOMPARE(m_started, QList<bool> { false });
    }

    // The first answer to the run's start is lost; while the start waits
    // for its retry the user opens a device dialog, which connects first.
    // That does not end the start: the retry's answer starts the run.
    void aStartWhoseAnswerWasLostOutlastsADeviceDialog()
    {
        QVERIFY(m_client->connectToDevice());
        m_emulator->clearRequests();
        m_emulator->injectFaultAt(DeviceClient::controlRegister, Fault::Drop, 1);
        ModalAnswerer unexpected;
        unexpected.answerNext(QString(), 30000);
        BlockCounter counter(m_client);
        m_client->setRunInfo(m_run);
        m_client->startTcp();
        const auto startWrites = [this] {
            const QList<Request> requests = parsed(m_emulator->requests());
            return std::count_if(requests.cbegin(), requests.cend(), isStartWrite);
        };
        QTRY_VERIFY_WITH_TIMEOUT(startWrites() > 0, 10000);

        QElapsedTimer clock;
        clock.start();
        m_client->connectToDevice();
        const qint64 ms = clock.elapsed();
        QVERIFY2(ms < standStillLimitMs, qPrintable(QStringLiteral("came back after %1 ms").arg(ms)));
        QTRY_COMPARE_WITH_TIMEOUT(m_started, QList<bool> { true }, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(counter.count() > 0, 10000);
        QVERIFY2(!unexpected.answered(), qPrintable(unexpected.text()));
        // The lost try and its retry, nothing sent anew.
        QCOMPARE(startWrites(), 2);
        QVERIFY(m_client->running);
        QVERIFY(m_client->stopAcquisition());
        QTRY_COMPARE_WITH_TIMEOUT(m_closed, 1, 10000);
    }

    // The failed start of the stream is followed by a stop, which goes on
    // through the protocol's tries in the background while the digitizer
    // stays silent. A stop asked for then on the GUI thread (the stop
    // trigger, the calibration's, a device dialog's command) comes back
    // within a command's time and says it failed.
    void stopAfterAnUnansweredStartComesBack()
    {
        QVERIFY(m_client->connectToDevice());
        m_emulator->injectFault(Fault::Drop, 1000000);
        ModalAnswerer answerer;
        startRunThatFails(answerer);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(m_started, QList<bool> { false });
        QVERIFY(m_client->udpThread->isRunning());

        QElapsedTimer clock;
        clock.start();
        const bool stopped = m_client->stopAcquisition();
        const qint64 ms = clock.elapsed();
        QVERIFY(!stopped);
        QVERIFY2(ms < standStillLimitMs, qPrintable(QStringLiteral("came back after %1 ms").arg(ms)));
        QTRY_COMPARE_WITH_TIMEOUT(m_closed, 1, 10000);
        QCOMPARE(answerer.count(), 1);
    }

    // The reader resets the digitizer's network stack after its first
    // series of connection tries; against a silent digitizer that reset
    // lasts the protocol's 12 s. Stopping that reader does not wait for it.
    void stopDoesNotWaitForTheReadersReset()
    {
        QVERIFY(m_client->connectToDevice());
        m_emulator->injectFault(Fault::Drop, 1000000);
        m_emulator->clearRequests();
        bool reset = true;
        std::unique_ptr<QThread> reader(QThread::create([this, &reset] {
            QMetaObject::invokeMethod(m_client, "resetVellinet", Qt::DirectConnection,
                                      Q_RETURN_ARG(bool, reset));
        }));
        reader->start();
        QTRY_VERIFY_WITH_TIMEOUT(
            find(parsed(m_emulator->requests()), readCommand, QPalcor::stackControlAddress) >= 0, 10000);

        QElapsedTimer clock;
        clock.start();
        const bool stopped = m_client->stopAcquisition();
        const qint64 ms = clock.elapsed();
        QVERIFY(reader->wait(30000));
        QVERIFY(!stopped);
        QVERIFY(!reset);
        QVERIFY2(ms < standStillLimitMs, qPrintable(QStringLiteral("came back after %1 ms").arg(ms)));
        // A reset that the stopped reader asks for only now sends nothing.
        const qsizetype sent = m_emulator->requests().size();
        QVERIFY(!resetFromAnotherThread());
        QCOMPARE(m_emulator->requests().size(), sent);
    }

    // The digitizer takes the start, but every answer to it is lost: the
    // run ends with the warning, and the digitizer is stopped again rather
    // than left sending with nobody reading.
    void startWithEveryAnswerLostLeavesTheDigitizerStopped()
    {
        params->storageParams->enableStoring = false;
        m_emulator->setRate(100);
        QVERIFY(m_client->connectToDevice());
        m_client->udpThread->setTimeout(1);
        m_emulator->injectFaultAt(DeviceClient::controlRegister, Fault::WrongPacketNumber, 3);
        QList<bool> changes;
        connect(
            m_emulator, &DigitizerEmulator::acquisitionChanged, this, [&changes](bool on) { changes << on; },
            Qt::QueuedConnection);
        ModalAnswerer answerer;
        startRunThatFails(answerer);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(m_closed, 1, 10000);
        QCOMPARE(m_started, QList<bool> { false });
        QTRY_COMPARE(changes, (QList<bool> { true, false }));
        QVERIFY(!m_emulator->isAcquiring());
        QVERIFY(!m_client->running);
    }

    // The reader may end by itself right after it connected, before the
    // GUI thread has taken the report of the connection: no start may follow
    // then, or the digitizer would be started with nobody reading. The
    // reader's end is held back until the report and every start it might
    // cause are through: the box of its error comes between the two. The
    // box's own loop delivers the end, and a start that sees it gives up,
    // so the starts are awaited when the box is shown, before that loop.
    void noStartForAReaderThatEndedBeforeItsReport()
    {
        QVERIFY(m_client->connectToDevice());
        // Left sending by an earlier session, with a broken first block.
        m_emulator->injectStreamFault(StreamFault::BrokenStartPattern, 0);
        m_emulator->setAcquiring(true);
        m_emulator->clearRequests();
        QString text;
        onNextModal([&text](QWidget *box) {
            if (auto *message = qobject_cast<QMessageBox *>(box))
                text = message->text();
            box->close();
        });
        bool held = false;
        const ShowWatch startsFirst([&held](QWidget *window) {
            if (window->isModal())
                held = QThreadPool::globalInstance()->waitForDone(30000);
        });
        m_client->setRunInfo(m_run);
        m_client->startTcp();
        // No event loop turns until the reader has ended.
        QVERIFY(m_client->tcpThread->wait(20000));
        QTRY_COMPARE_WITH_TIMEOUT(m_closed, 1, 30000);
        QVERIFY(held);
        QCOMPARE(text, QStringLiteral("Failed to read header on stream TCP\nPlease reconnect."));
        QVERIFY(m_started.isEmpty());
        const QList<Request> requests = parsed(m_emulator->requests());
        QVERIFY(std::none_of(requests.cbegin(), requests.cend(), isStartWrite));
    }

    // A stop that comes after the report of the connection, while the
    // start it asked for still waits for a thread of the pool: the start
    // never goes out, and nothing reaches the digitizer after the stop.
    void noStartAfterAStopThatCameWhileItWaited()
    {
        QVERIFY(m_client->connectToDevice());
        // Sending already, so that the reader reads from its first moment
        // and the report of its connection can be waited for.
        m_emulator->setAcquiring(true);
        m_emulator->clearRequests();
        {
            BusyPool busy;
            QVERIFY(busy.isReady());
            m_client->setRunInfo(m_run);
            const qint64 sentBefore = m_emulator->blocksSent();
            m_client->startTcp();
            // 2000 blocks (65 MB) are far more than the sockets hold in
            // front of a reader that does not read, so the reader has
            // reported its connection by then.
            QElapsedTimer clock;
            clock.start();
            while (m_emulator->blocksSent() < sentBefore + 2000 && clock.elapsed() < 30000)
                QThread::msleep(10);
            QVERIFY2(m_emulator->blocksSent() >= sentBefore + 2000, "the reader did not read the stream");
            // The report: the start is handed to the pool, which is busy.
            QCoreApplication::sendPostedEvents(m_client, QEvent::MetaCall);
            QVERIFY(m_client->stopAcquisition());
            QVERIFY(!m_emulator->isAcquiring());
        }
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QTRY_COMPARE_WITH_TIMEOUT(m_closed, 1, 10000);
        const QList<Request> requests = parsed(m_emulator->requests());
        QVERIFY(!requests.isEmpty());
        QCOMPARE(requests.last().command, writeCommand);
        QCOMPARE(requests.last().address, DeviceClient::controlRegister);
        QCOMPARE(requests.last().data, QByteArray(1, char(DeviceClient::stopCommandValue)));
        QVERIFY(std::none_of(requests.cbegin(), requests.cend(), isStartWrite));
        QVERIFY(!m_emulator->isAcquiring());
        QVERIFY(m_started.isEmpty());
    }

    void aCommandWaitsForTheWorkerAtMostACommandsTime_data()
    {
        QTest::addColumn<int>("call");
        QTest::newRow("read") << int(Call::ReadRegisters);
        QTest::newRow("connect") << int(Call::Connect);
        QTest::newRow("stop") << int(Call::Stop);
        QTest::newRow("start") << -1;
    }
    // Whatever holds the worker and does not give way, a command asked for
    // on the GUI thread fails after a command's time instead of waiting.
    void aCommandWaitsForTheWorkerAtMostACommandsTime()
    {
        QFETCH(int, call);
        QVERIFY(m_client->connectToDevice());
        m_emulator->clearRequests();
        QSemaphore held;
        QSemaphore release;
        std::unique_ptr<QThread> holder(QThread::create([this, &held, &release] {
            QMutexLocker locker(&m_client->commandMutex);
            held.release();
            release.tryAcquire(1, 30000);
        }));
        holder->start();
        QVERIFY(held.tryAcquire(1, 10000));
        QElapsedTimer clock;
        clock.start();
        const bool ok = call < 0 ? m_client->startAcquisition() : ask(Call(call));
        const qint64 ms = clock.elapsed();
        release.release();
        QVERIFY(holder->wait(30000));
        QVERIFY(!ok);
        QVERIFY2(ms < standStillLimitMs, qPrintable(QStringLiteral("came back after %1 ms").arg(ms)));
        QVERIFY(m_emulator->requests().isEmpty());
    }

    // A start given up (for a stop) before the worker was started for it
    // never goes out.
    void aCommandGivenUpBeforeItsWorkerStartsIsNotSent()
    {
        QVERIFY(m_client->connectToDevice());
        m_emulator->clearRequests();
        const std::atomic<bool> cancel { true };
        {
            QMutexLocker locker(&m_client->commandMutex);
            QVERIFY(!m_client->writeControlLocked(DeviceClient::startCommandValue, true, &cancel));
        }
        const QList<Request> requests = parsed(m_emulator->requests());
        QVERIFY(std::none_of(requests.cbegin(), requests.cend(), isStartWrite));
        QVERIFY(!m_emulator->isAcquiring());
    }

    // Closing the program while the stream flows ends the reader.
    void destroyedWhileStreaming()
    {
        QVERIFY(m_client->connectToDevice());
        BlockCounter counter(m_client);
        runUntil(5, counter);
        QPointer<QTcpThread> reader = m_client->tcpThread;
        delete m_client;
        m_client = nullptr;
        QVERIFY(!reader);
    }

    void resetBeforeAnyCommandSendsNothing()
    {
        setHostOnly();
        QVERIFY(!resetFromAnotherThread());
        QVERIFY(m_emulator->requests().isEmpty());
    }

    // The reader resets the network stack from its own thread, with a
    // socket of that thread: the worker's socket stays the worker's.
    void resetFromTheReaderThread()
    {
        QVERIFY(m_client->connectToDevice());
        // The worker binds its socket anew for each command; the last one
        // is the socket it holds now.
        const quint16 workerPort = m_emulator->requestPorts().last();
        m_emulator->clearRequests();
        QSignalSpy text(m_client, &DeviceClient::statusBarText);
        QVERIFY(resetFromAnotherThread());
        QCOMPARE(m_emulator->networkResets(), 1);
        QCOMPARE(text.size(), 1);
        QCOMPARE(text.first().first().toString(), statusBarMessages::triedToResetVellinet);
        const QList<quint16> ports = m_emulator->requestPorts();
        QCOMPARE(ports.size(), 2);
        QVERIFY(ports.first() != workerPort);
        QVERIFY(ports.last() != workerPort);
        QVERIFY(m_client->readRegisters());
    }
};

VZ_TEST_MAIN(TestDeviceClient)
#include "tst_deviceclient.moc"
