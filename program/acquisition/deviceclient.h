#ifndef DEVICECLIENT_H
#define DEVICECLIENT_H

#include <QByteArray>
#include <QFuture>
#include <QMutex>
#include <QObject>
#include <QString>

#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <mutex>

class DeviceIPParams;
class DeviceParams;
class Params;
class QFile;
class QTcpThread;
class QThread;
class QUdpThread;
class QWidget;
class RunInfo;

// The program's one link to the digitizer. Register commands run through the
// register worker one at a time and block their caller (about 2 s at most
// when the digitizer does not answer); the event stream is read by a reader
// thread that this object creates for each acquisition. While a measurement
// runs, every block passes through updateData in the reader thread: its
// event record goes to the run's raw files, and the whole block goes on
// through dataReceived to the one receiver connected at the time.
class DeviceClient : public QObject
{
    Q_OBJECT
    // A command given up before its worker starts is checked on the
    // command itself.
    friend class TestDeviceClient;

public:
    static constexpr quint32 controlRegister = 4;
    static constexpr quint32 triggerSourceRegister = 16;
    static constexpr quint32 triggerDelayRegister = 17;
    static constexpr quint32 samplingRateRegister = 20;
    static constexpr quint8 startCommandValue = 0xE0;
    static constexpr quint8 stopCommandValue = 0x10;
    static constexpr double triggerDelayStepNs = 6.4;
    // A register command's caller waits this long for its report (polled
    // every commandPollMs), and a user's command as long for the worker.
    static constexpr int commandPolls = 200;
    static constexpr int commandPollMs = 10;
    static constexpr int commandLimitMs = commandPolls * commandPollMs;
    // How long a command that runs in the background (a stream's start, the
    // reader's reset of the network stack) waits for the worker: the
    // protocol's whole series of tries of a command before it.
    static constexpr int backgroundLockMs = 12000;
    // Blocks waiting for the raw-file writer; a full queue holds the reader.
    static constexpr int writeQueueBlocks = 32;

    explicit DeviceClient(Params *params);
    ~DeviceClient() override;

    // Register commands: each returns whether the digitizer carried it out.
    bool readRegisters();
    bool writeRegisters();
    bool writeIpPort(quint32 ip, quint16 tcpPort, quint16 udpPort);
    bool writeStartupAdcRange(bool adcSignExtension, int page);

    // Change the register copy (when it holds the register) and queue the
    // write for the next writeRegisters.
    void setRegisterByte(uint address, quint8 value);
    void setControlRegister(quint8 value);

    bool readDeviceParams();
    bool writeDeviceParams(const DeviceParams &params);
    // Reads the device at the connection target and, when that works, writes
    // the trigger and sampling settings and reads them back. The result is
    // that of the first read.
    bool connectToDevice();
    DeviceParams *deviceParams();
    DeviceIPParams *deviceIpParams();

    bool startAcquisition();
    bool stopAcquisition();
    void startTcp();
    void setRunInfo(const RunInfo &run);
    bool openNextRawFile();

    Params *params;
    QTcpThread *tcpThread = nullptr;
    QUdpThread *udpThread = nullptr;
    QMutex commandMutex;
    std::atomic<bool> commandDone { false };
    std::atomic<bool> commandResult { false };
    QFile *rawFile = nullptr;
    RunInfo *runInfo = nullptr;
    int rawFileIndex = 0;
    std::atomic<bool> running { false };
    std::atomic<qint64> eventCount { 0 };

signals:
    void devInfoReceived(QString device_information);
    void initPageReceived(int number);
    void adcCodingReceived(bool adc0_extension, bool adc1_extension);
    void deviceRegisterRead();
    void dataReceived(QByteArray raw);
    void udpUpdatingFinished(bool result);
    void started(bool result);
    void tcpClosed();
    void statusBarText(QString text);

private slots:
    void connected();
    void onTcpClosed();
    void error(QString message);
    void updateData(QByteArray *bytes);
    void exec(QString device_information);
    void setTcp(quint16 port);
    void udpError(QString *message);
    void udpCmdFinished(bool bOK);
    void ipReceived(uint ip);
    void udpPortReceived(int port);
    void tcpPortReceived(int port);
    bool resetVellinet();

private:
    // The command mutex for a command a user asked for (a device dialog,
    // the device information): a command running in the background may
    // hold it for the protocol's 12 s (a run's start waiting for its answer,
    // the reader's reset of the network stack), and the caller waits for
    // it at most a command's 2 s. Not owned then: the command fails, as
    // one the digitizer does not answer.
    std::unique_lock<QMutex> lockForCommand();
    // The command mutex for a command that runs in the background: waited
    // for until backgroundLockMs have passed or a stop is wanted.
    std::unique_lock<QMutex> lockInBackground();

    // The forms below expect commandMutex held by the caller.

    // A worker that still runs while the mutex is held belongs to a command
    // whose caller has stopped waiting for it: it pauses after its command,
    // or it goes on through the protocol's tries, up to 12 s when the
    // digitizer does not answer. Whoever needs the worker now ends that run
    // instead of waiting it out, so that no caller waits long beyond its
    // own command's 2 s.
    void endWorkerRun();
    // Starts one run of the worker and polls for its report. With
    // waitForOutcome, a command still busy when the polls run out is waited
    // for and its own outcome returned. Once *cancel is set the worker is
    // aborted and the outcome taken as it stands.
    bool runCommandLocked(int mode, bool waitForOutcome = false, const std::atomic<bool> *cancel = nullptr);
    // True when the register copy holds the register, after reading the
    // device first when it does not.
    bool holdRegisterLocked(quint32 address);
    bool readRegistersLocked();
    bool writeDeviceParamsLocked(const DeviceParams &params);
    // Reads the device and takes its trigger and sampling settings into the
    // parameters; *initPage gets the boot-page register.
    bool readDeviceParamsLocked(int *initPage);
    void setRegisterByteLocked(uint address, quint8 value);
    int registerLocked(quint32 address) const;
    bool writeControlLocked(quint8 value, bool waitForOutcome, const std::atomic<bool> *cancel = nullptr);
    // The start command; the run's events are taken from here on.
    bool startLocked(const std::atomic<bool> *cancel);
    // The start the open stream asks for, in a pool thread: given up when
    // the acquisition was stopped before it went out or while it waits for
    // the digitizer's answer. The outcome goes to streamStartFinished.
    void startForStream(quint64 acquisition);
    void streamStartFinished(quint64 acquisition, bool ok, bool abandoned);

    // Raw files are written in a thread of their own, behind a short queue,
    // so that the disk and the analysis of the next event work at once. The
    // queue holds the blocks themselves (shared, not copied); the order of
    // the records stays that of the stream.
    void queueRecord(const QByteArray &block);
    void writerLoop();
    // Returns once every queued record is written (or dropped).
    void drainWriter();
    void storeRecord(const QByteArray &block);
    // Ends storing for this run and tells the user from the GUI thread.
    void failStoring(const QString &text);

    QThread *m_writer = nullptr;
    QMutex m_queueMutex;
    QWaitCondition m_queueChanged;
    std::deque<QByteArray> m_queue;
    bool m_writing = false;
    bool m_writerQuit = false;

    qint64 m_rawFileSize = 0;
    bool m_storingFailed = false;
    // Whether a block that arrives belongs to the run: from the moment its
    // start command goes out (the digitizer may send before it answers)
    // until the acquisition ends, unless the start failed. A digitizer left
    // sending by an earlier acquisition sends blocks before that; they are
    // neither counted nor analysed nor stored, so that a run's count, its
    // histograms and its raw files hold the same events.
    std::atomic<bool> m_acceptBlocks { false };
    // Stop was asked for the acquisition under way: its start, if it has
    // not gone out yet, never does, and one that waits for its answer is
    // cut short (the stop command follows it).
    std::atomic<bool> m_stopWanted { false };
    // Counts ended acquisitions: a start not yet sent when its acquisition
    // ended is not sent, and an outcome that arrives after that no longer
    // ends a stream or warns.
    std::atomic<quint64> m_acquisition { 0 };
    QFuture<void> m_streamStart;
    std::atomic<quint64> m_commandSerial { 0 };
    std::atomic<quint64> m_failedSerial { 0 };
    // Shows the box unless one of its kind is still open; then the text
    // goes to the status bar. A run that Repeat starts while the user has
    // not yet answered may fail the same way, and its box would otherwise
    // open inside the first one, one more for every run.
    void showOneBoxAtATime(bool *open, const QString &title, const QString &text);
    // A stream-error box is open.
    bool m_errorBoxOpen = false;
    // A raw-file box is open.
    bool m_storingBoxOpen = false;
};

// The box every failed register operation shows.
void showWrongIpPortWarning(QWidget *parent);

#endif // DEVICECLIENT_H
