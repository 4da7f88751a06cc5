#include "deviceclient.h"

#include "deviceinitparams.h"
#include "deviceipparams.h"
#include "deviceparams.h"
#include "executionstatus.h"
#include "guithread.h"
#include "params.h"
#include "qtcpthread.h"
#include "qudpthread.h"
#include "runinfo.h"
#include "sharedobjects.h"
#include "storageparams.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QMessageBox>
#include <QMetaObject>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <cmath>

namespace {

constexpr int workerPollMs = 10;
constexpr int readerPollMs = 100;

} // namespace

DeviceClient::DeviceClient(Params *params) : params(params), rawFile(new QFile)
{
    udpThread = new QUdpThread(this);
    connect(udpThread, &QPalcor::ip, this, &DeviceClient::ipReceived);
    connect(udpThread, qOverload<int>(&QPalcor::udpPort), this, &DeviceClient::udpPortReceived);
    connect(udpThread, qOverload<int>(&QPalcor::tcpPort), this, &DeviceClient::tcpPortReceived);
    // Stamped in the worker's thread while its command is the current one;
    // the queued udpError then knows whose failure it reports.
    connect(
        udpThread, &QPalcor::error, this, [this] { m_failedSerial = m_commandSerial.load(); },
        Qt::DirectConnection);
    connect(this, &DeviceClient::statusBarText, this, &SharedObjects::setStatusBarText);
    m_writer = QThread::create([this] { writerLoop(); });
    m_writer->setObjectName(QStringLiteral("raw-file writer"));
    m_writer->start();
}

DeviceClient::~DeviceClient()
{
    m_stopWanted = true;
    m_streamStart.waitForFinished();
    if (tcpThread) {
        tcpThread->stop();
        delete tcpThread;
        tcpThread = nullptr;
    }
    drainWriter();
    {
        QMutexLocker locker(&m_queueMutex);
        m_writerQuit = true;
        m_queueChanged.wakeAll();
    }
    m_writer->wait();
    delete m_writer;
    udpThread->abortAndWait();
    delete udpThread;
    udpThread = nullptr;
    if (rawFile->isOpen())
        rawFile->close();
    delete rawFile;
    delete runInfo;
}

// --- register commands --------------------------------------------------

std::unique_lock<QMutex> DeviceClient::lockForCommand()
{
    return std::unique_lock<QMutex>(commandMutex, std::chrono::milliseconds(commandLimitMs));
}

std::unique_lock<QMutex> DeviceClient::lockInBackground()
{
    std::unique_lock<QMutex> lock(commandMutex, std::defer_lock);
    const QDeadlineTimer deadline(backgroundLockMs);
    while (!lock.try_lock_for(std::chrono::milliseconds(workerPollMs))) {
        if (m_stopWanted || deadline.hasExpired())
            break;
    }
    return lock;
}

void DeviceClient::endWorkerRun()
{
    udpThread->endCommand();
}

bool DeviceClient::runCommandLocked(int mode, bool waitForOutcome, const std::atomic<bool> *cancel)
{
    const auto cancelled = [cancel] {
        return cancel && cancel->load();
    };
    // The previous run must be over before the flag is cleared: its late
    // report would otherwise be taken for this command's.
    endWorkerRun();
    // Given up before it went out: it never does.
    if (cancelled())
        return false;
    ++m_commandSerial;
    commandDone = false;
    commandResult = false;
    udpThread->mode = mode;
    udpThread->start();
    // A clock, not a count of sleeps: on a loaded machine the sleeps
    // overrun, and the wait would outlast the protocol's own retry.
    const QDeadlineTimer deadline(commandLimitMs);
    while (!cancelled()) {
        if (commandDone)
            return commandResult;
        if (deadline.hasExpired())
            break;
        QThread::msleep(commandPollMs);
    }
    if (!waitForOutcome)
        return false;
    // A success is reported before the worker ends; a failure is not
    // reported at all within this call.
    while (udpThread->isRunning()) {
        if (cancelled())
            udpThread->endCommand();
        else
            QThread::msleep(workerPollMs);
    }
    return commandDone && commandResult;
}

bool DeviceClient::readRegisters()
{
    const std::unique_lock<QMutex> lock = lockForCommand();
    return lock.owns_lock() && readRegistersLocked();
}

bool DeviceClient::readRegistersLocked()
{
    return runCommandLocked(QUdpThread::ReadAll);
}

bool DeviceClient::writeRegisters()
{
    const std::unique_lock<QMutex> lock = lockForCommand();
    return lock.owns_lock() && runCommandLocked(QUdpThread::WriteRegisters);
}

bool DeviceClient::writeIpPort(quint32 ip, quint16 tcpPort, quint16 udpPort)
{
    const std::unique_lock<QMutex> lock = lockForCommand();
    if (!lock.owns_lock())
        return false;
    endWorkerRun();
    udpThread->setEepromTarget(ip, tcpPort, udpPort);
    if (!runCommandLocked(QUdpThread::WriteNetworkSettings))
        return false;
    params->deviceIPParams->ip = ip;
    params->deviceIPParams->tcpPort = tcpPort;
    params->deviceIPParams->udpPort = udpPort;
    return true;
}

bool DeviceClient::writeStartupAdcRange(bool adcSignExtension, int page)
{
    const std::unique_lock<QMutex> lock = lockForCommand();
    if (!lock.owns_lock())
        return false;
    endWorkerRun();
    udpThread->pageIndex = page;
    udpThread->pageSignBits = quint8(adcSignExtension ? 1 << 2 : 0);
    return runCommandLocked(QUdpThread::RewriteStartupPage);
}

// --- register copy ------------------------------------------------------

int DeviceClient::registerLocked(quint32 address) const
{
    if (address >= quint32(udpThread->registers.size()))
        return 0;
    return quint8(udpThread->registers.at(int(address)));
}

void DeviceClient::setRegisterByteLocked(uint address, quint8 value)
{
    endWorkerRun();
    if (address < uint(udpThread->registers.size()))
        udpThread->registers[int(address)] = char(value);
    udpThread->queueRegisterWrite(address, 1);
}

bool DeviceClient::holdRegisterLocked(quint32 address)
{
    if (address < quint32(udpThread->registers.size()))
        return true;
    // Without the copy a setter would queue an empty write and the command
    // would change nothing, so the device is read first.
    if (!runCommandLocked(QUdpThread::ReadAll))
        return false;
    endWorkerRun();
    return address < quint32(udpThread->registers.size());
}

void DeviceClient::setRegisterByte(uint address, quint8 value)
{
    const std::unique_lock<QMutex> lock = lockForCommand();
    if (lock.owns_lock())
        setRegisterByteLocked(address, value);
}

void DeviceClient::setControlRegister(quint8 value)
{
    setRegisterByte(controlRegister, value);
}

// --- device parameters --------------------------------------------------

bool DeviceClient::readDeviceParams()
{
    int initPage = 0;
    bool ok = false;
    {
        const std::unique_lock<QMutex> lock = lockForCommand();
        if (!lock.owns_lock())
            return false;
        ok = readDeviceParamsLocked(&initPage);
    }
    emit initPageReceived(initPage);
    emit deviceRegisterRead();
    return ok;
}

bool DeviceClient::readDeviceParamsLocked(int *initPage)
{
    const bool ok = runCommandLocked(QUdpThread::ReadAll);
    endWorkerRun();
    DeviceParams *device = params->deviceParams;
    device->setTriggerSource(registerLocked(triggerSourceRegister) & 0x0F);
    device->setTriggerDelay(registerLocked(triggerDelayRegister) * triggerDelayStepNs);
    device->setSamplingRateIndex(registerLocked(samplingRateRegister) & 0x03);
    *initPage = registerLocked(6);
    return ok;
}

bool DeviceClient::writeDeviceParams(const DeviceParams &p)
{
    const std::unique_lock<QMutex> lock = lockForCommand();
    return lock.owns_lock() && writeDeviceParamsLocked(p);
}

bool DeviceClient::writeDeviceParamsLocked(const DeviceParams &p)
{
    endWorkerRun();
    if (!holdRegisterLocked(samplingRateRegister))
        return false;
    setRegisterByteLocked(triggerSourceRegister, quint8(p.triggerSource));
    const double steps = std::trunc(p.triggerDelay / triggerDelayStepNs + 0.5);
    const qint64 code = std::isfinite(steps) && std::fabs(steps) < 1e15 ? qint64(steps) : 0;
    setRegisterByteLocked(triggerDelayRegister, quint8(code & 0xFF));
    const int rate = (registerLocked(samplingRateRegister) & 0xFC) | (p.samplingRateIndex & 0x03);
    setRegisterByteLocked(samplingRateRegister, quint8(rate));
    return runCommandLocked(QUdpThread::WriteRegisters);
}

bool DeviceClient::connectToDevice()
{
    bool ok = false;
    bool readBack = false;
    int initPage = 0;
    {
        // A run's start or stop that waits for its answer holds the mutex
        // and goes on undisturbed: this read fails after a command's time
        // instead. A command whose caller has given up ends here.
        const std::unique_lock<QMutex> lock = lockForCommand();
        if (lock.owns_lock()) {
            endWorkerRun();
            const DeviceIPParams *target = params->targetIPParams;
            udpThread->setHostIfChanged(QHostAddress(target->ip), target->udpPort);
            ok = readRegistersLocked();
            if (ok) {
                writeDeviceParamsLocked(*params->deviceParams);
                readDeviceParamsLocked(&initPage);
                readBack = true;
            }
        }
    }
    if (readBack) {
        emit initPageReceived(initPage);
        emit deviceRegisterRead();
    }
    emit udpUpdatingFinished(ok);
    return ok;
}

DeviceParams *DeviceClient::deviceParams()
{
    return params->deviceParams;
}

DeviceIPParams *DeviceClient::deviceIpParams()
{
    return params->deviceIPParams;
}

// --- acquisition --------------------------------------------------------

bool DeviceClient::writeControlLocked(quint8 value, bool waitForOutcome, const std::atomic<bool> *cancel)
{
    endWorkerRun();
    if (!holdRegisterLocked(controlRegister))
        return false;
    setRegisterByteLocked(controlRegister, value);
    return runCommandLocked(QUdpThread::WriteRegisters, waitForOutcome, cancel);
}

bool DeviceClient::startLocked(const std::atomic<bool> *cancel)
{
    m_acceptBlocks = true;
    // The run's storing follows what the digitizer really did, also when it
    // answered later than the polls last.
    const bool ok = writeControlLocked(startCommandValue, true, cancel);
    running = ok;
    if (!ok)
        m_acceptBlocks = false;
    return ok;
}

bool DeviceClient::startAcquisition()
{
    bool ok = false;
    {
        const std::unique_lock<QMutex> lock = lockForCommand();
        ok = lock.owns_lock() && startLocked(nullptr);
    }
    emit started(ok);
    return ok;
}

void DeviceClient::startForStream(quint64 acquisition)
{
    bool ok = false;
    bool abandoned = false;
    {
        const std::unique_lock<QMutex> lock = lockInBackground();
        abandoned = m_stopWanted || acquisition != m_acquisition;
        // Without the worker the start never went out: nothing to stop.
        if (!abandoned && lock.owns_lock()) {
            ok = startLocked(&m_stopWanted);
            abandoned = !ok && m_stopWanted;
            // The digitizer may have taken a start whose answer was lost;
            // the run ends now and must not leave it sending.
            if (!ok && !abandoned)
                running = !writeControlLocked(stopCommandValue, false);
        }
    }
    QMetaObject::invokeMethod(
        this, [this, acquisition, ok, abandoned] { streamStartFinished(acquisition, ok, abandoned); },
        Qt::QueuedConnection);
}

void DeviceClient::streamStartFinished(quint64 acquisition, bool ok, bool abandoned)
{
    // Given up for a stop, the start is nobody's concern any more.
    if (abandoned)
        return;
    // A stream may end before its start's outcome is in; the outcome is
    // still told then, unless the next acquisition has begun, which waits
    // for its own.
    const bool current = acquisition == m_acquisition;
    if (current || !tcpThread)
        emit started(ok);
    if (ok || !current)
        return;
    // The digitizer did not start: the run ends instead of waiting for
    // events that never come.
    if (tcpThread)
        tcpThread->stopRequested = true;
    showWrongIpPortWarning(vossig::boxParent());
}

bool DeviceClient::stopAcquisition()
{
    if (tcpThread)
        tcpThread->stopRequested = true;
    m_stopWanted = true;
    // What holds the worker now gives way: a start still waiting for its
    // answer, the tries of a command nobody waits for, or the reader's
    // reset of the network stack. The abort is repeated while the stop
    // waits, as a command clears it when it begins; and the stop, too,
    // waits at most a command's time.
    std::unique_lock<QMutex> lock(commandMutex, std::defer_lock);
    const QDeadlineTimer deadline(commandLimitMs);
    do {
        udpThread->abort();
    } while (!lock.try_lock_for(std::chrono::milliseconds(workerPollMs)) && !deadline.hasExpired());
    if (!lock.owns_lock())
        return false;
    const bool ok = writeControlLocked(stopCommandValue, false);
    running = !ok;
    return ok;
}

void DeviceClient::startTcp()
{
    if (!tcpThread) {
        const DeviceIPParams *target = params->targetIPParams;
        tcpThread = new QTcpThread(QHostAddress(target->ip).toString(), target->tcpPort, this);
        connect(tcpThread, &QTcpThread::sockConnected, this, &DeviceClient::connected);
        connect(tcpThread, &QTcpThread::disconnected, this, &DeviceClient::onTcpClosed);
        connect(tcpThread, &QTcpThread::err, this, &DeviceClient::error);
        connect(tcpThread, &QTcpThread::received, this, &DeviceClient::updateData, Qt::DirectConnection);
        connect(tcpThread, &QTcpThread::sockConnectionTimedOut, this, &DeviceClient::resetVellinet,
                Qt::DirectConnection);
    }
    eventCount = 0;
    m_stopWanted = false;
    tcpThread->start();
}

void DeviceClient::setRunInfo(const RunInfo &run)
{
    drainWriter();
    delete runInfo;
    runInfo = new RunInfo(run);
    rawFileIndex = 0;
    m_rawFileSize = 0;
    m_storingFailed = false;
    m_acceptBlocks = false;
}

bool DeviceClient::openNextRawFile()
{
    if (!runInfo)
        return false;
    runInfo->makeRunDir();
    if (rawFile->isOpen())
        rawFile->close();
    rawFile->setFileName(runInfo->rawFilePath(rawFileIndex));
    ++rawFileIndex;
    m_rawFileSize = 0;
    if (rawFile->fileName().isEmpty())
        return false;
    return rawFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
}

void DeviceClient::failStoring(const QString &text)
{
    m_storingFailed = true;
    if (rawFile->isOpen())
        rawFile->close();
    // Called by the writer thread; the box may come after the client is gone.
    vossig::showLaterOnGuiThread([client = QPointer<DeviceClient>(this), text] {
        if (client)
            client->showOneBoxAtATime(&client->m_storingBoxOpen, QStringLiteral("warning"), text);
    });
}

void DeviceClient::queueRecord(const QByteArray &block)
{
    QMutexLocker locker(&m_queueMutex);
    while (m_queue.size() >= size_t(writeQueueBlocks))
        m_queueChanged.wait(&m_queueMutex);
    m_queue.push_back(block);
    m_queueChanged.wakeAll();
}

void DeviceClient::writerLoop()
{
    for (;;) {
        QByteArray block;
        {
            QMutexLocker locker(&m_queueMutex);
            while (m_queue.empty() && !m_writerQuit)
                m_queueChanged.wait(&m_queueMutex);
            if (m_queue.empty())
                return;
            block = std::move(m_queue.front());
            m_queue.pop_front();
            m_writing = true;
            m_queueChanged.wakeAll();
        }
        storeRecord(block);
        block = QByteArray();
        QMutexLocker locker(&m_queueMutex);
        m_writing = false;
        m_queueChanged.wakeAll();
    }
}

void DeviceClient::drainWriter()
{
    QMutexLocker locker(&m_queueMutex);
    while (!m_queue.empty() || m_writing)
        m_queueChanged.wait(&m_queueMutex);
}

void DeviceClient::storeRecord(const QByteArray &block)
{
    if (m_storingFailed || block.size() < eventRecordSize)
        return;
    if (!rawFile->isOpen() && !openNextRawFile()) {
        failStoring(QStringLiteral("could not open %1").arg(rawFile->fileName()));
        return;
    }
    const qint64 limit = qint64(params->storageParams->maxFileSize) * 1000000;
    if (limit < m_rawFileSize + eventRecordSize && !openNextRawFile()) {
        failStoring(QStringLiteral("could not open %1").arg(rawFile->fileName()));
        return;
    }
    if (rawFile->write(block.constData(), eventRecordSize) != eventRecordSize) {
        // Readers take a file as whole records; a torn last one goes.
        rawFile->resize(m_rawFileSize);
        failStoring(QStringLiteral("could not write %1").arg(rawFile->fileName()));
        return;
    }
    m_rawFileSize += eventRecordSize;
}

// --- slots --------------------------------------------------------------

void DeviceClient::connected()
{
    // The reader ended, or a stop was handled (it asks the reader to end
    // first), before this queued report came: no start may follow.
    if (!tcpThread || tcpThread->stopRequested)
        return;
    // The answer may take the protocol's every retry; the window does not
    // wait for it.
    const quint64 acquisition = m_acquisition.load();
    m_streamStart = QtConcurrent::run([this, acquisition] { startForStream(acquisition); });
}

void DeviceClient::onTcpClosed()
{
    // Whatever start of this acquisition has not gone out by now never does.
    ++m_acquisition;
    m_stopWanted = true;
    m_acceptBlocks = false;
    drainWriter();
    if (rawFile->isOpen())
        rawFile->close();
    if (QTcpThread *reader = tcpThread) {
        tcpThread = nullptr;
        while (!reader->wait(readerPollMs)) { }
        delete reader;
    }
    emit tcpClosed();
}

void DeviceClient::showOneBoxAtATime(bool *open, const QString &title, const QString &text)
{
    if (*open) {
        emit statusBarText(text);
        return;
    }
    *open = true;
    QMessageBox::warning(vossig::boxParent(), title, text, QMessageBox::Ok);
    *open = false;
}

void DeviceClient::error(QString message)
{
    showOneBoxAtATime(&m_errorBoxOpen, QStringLiteral("error"), message);
}

void DeviceClient::updateData(QByteArray *bytes)
{
    if (tcpThread)
        tcpThread->blockFree = true;
    if (!m_acceptBlocks)
        return;
    const ExecutionStatus *status = SharedObjects::executionStatus;
    if (params->storageParams->enableStoring && status && status->isRunning())
        queueRecord(*bytes);
    ++eventCount;
    emit dataReceived(*bytes);
}

void DeviceClient::exec(QString device_information)
{
    {
        // Without the worker the page flags stay as they were.
        const std::unique_lock<QMutex> lock = lockForCommand();
        if (lock.owns_lock()) {
            endWorkerRun();
            QList<bool> *pages = params->deviceInitParams->signedPages;
            for (int page = 0; page < QUdpThread::pageCount && page < pages->size(); ++page)
                (*pages)[page] = udpThread->pageSignFlag(page);
        }
    }
    emit devInfoReceived(device_information);
}

void DeviceClient::setTcp(quint16) { }

void DeviceClient::udpError(QString *)
{
    // A failure of an earlier command arriving late says nothing about the
    // command under way.
    if (m_failedSerial.load() != m_commandSerial.load())
        return;
    commandDone = true;
    commandResult = false;
}

void DeviceClient::udpCmdFinished(bool bOK)
{
    commandResult = bOK;
    commandDone = true;
}

void DeviceClient::ipReceived(uint ip)
{
    params->deviceIPParams->ip = ip;
}

void DeviceClient::udpPortReceived(int port)
{
    params->deviceIPParams->udpPort = quint16(port);
}

void DeviceClient::tcpPortReceived(int port)
{
    params->deviceIPParams->tcpPort = quint16(port);
}

bool DeviceClient::resetVellinet()
{
    if (!udpThread)
        return false;
    emit statusBarText(statusBarMessages::triedToResetVellinet);
    const std::unique_lock<QMutex> lock = lockInBackground();
    // The reader that asks is being stopped: the reset is of no use to it,
    // and the stop is not to wait for it.
    if (!lock.owns_lock())
        return false;
    endWorkerRun();
    if (m_stopWanted)
        return false;
    return udpThread->resetNetworkStack();
}

void showWrongIpPortWarning(QWidget *parent)
{
    QMessageBox::warning(parent, QStringLiteral("warning"), QStringLiteral("wrong IP address or UDP port."),
                         QMessageBox::Ok);
}
