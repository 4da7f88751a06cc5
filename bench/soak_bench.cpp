// soak-bench: whole measurement runs of the measurement form against the
// loopback digitizer emulator, streaming as fast as the reader reads, for a
// bounded time, with every register and stream fault of the emulator
// injected again and again in a fixed schedule. It checks that
// - every run ends within a bound and the GUI thread never stops turning
//   its event loop (a hang is reported and ends the process with 3);
// - each fault shows what the user is meant to see: a register failure the
//   "warning" box "wrong IP address or UDP port." at its caller, a fault the
//   protocol's retries cover nothing at all, a stream fault the reader's
//   text in a box titled "error";
// - the raw files of every run hold whole records only, their sequence
//   numbers rising by one from file to file (a run may end early at a fault,
//   never with a torn, lost, doubled or reordered record), and as many as
//   the run received, analysed and wrote into its information file;
// - closing the window during a run (the form's part of it) ends the run as
//   Stop does, stops the digitizer and records the run whole, also when the
//   digitizer refuses or does not answer the stop; the next session, a new
//   device client and form, offers the next run number;
// - a run neither starts nor counts anything while the log book replays a
//   run into the analyser: Start waits, a start that comes anyway is
//   refused with a word to the user, and the run started after the replay
//   holds only its own events;
// - what the main window does before it opens a device dialog (it reads the
//   device from the GUI thread) while a run's start waits for the
//   digitizer's answer comes back within a command's 2 s and leaves the
//   start alone: a start whose first answer was lost still starts its run,
//   one the digitizer never answers still ends it with the warning;
// - a calibration whose digitizer goes away (the stream breaks, no register
//   request is answered), or falls silent while its window is closed, ends
//   with its stream: "Idle", the analyser free, "Cancelled creating
//   calibration data." in the status bar, the boxes of that way, and the
//   next measurement starts and runs as any other.
// Message boxes are recorded and closed as by their close button (a
// calibration's questions answered with Start and Close), so the runs go
// on unattended. Exit code 0 only when everything held.
//
//   soak-bench [--seconds S] [--seed N]
//
// S defaults to 240: every register fault at every site once or twice, each
// stream fault several times (some on one of a run's first blocks, some with
// Repeat ticked). The seed picks the blocks the stream faults hit.

#include "analyzer.h"
#include "benchanalysisparams.h"
#include "calibrationdialog.h"
#include "calibrationparams.h"
#include "calibrationtable.h"
#include "deviceclient.h"
#include "deviceipparams.h"
#include "deviceparams.h"
#include "digitizeremulator.h"
#include "eventloopwait.h"
#include "executionstatus.h"
#include "graphstatus.h"
#include "logbookform.h"
#include "measform.h"
#include "measparams.h"
#include "nextmodal.h"
#include "params.h"
#include "peakbinparams.h"
#include "qudpthread.h"
#include "runinfo.h"
#include "sharedobjects.h"
#include "storageparams.h"
#include "tempworkspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

using Fault = DigitizerEmulator::Fault;
using StreamFault = DigitizerEmulator::StreamFault;

const QString wrongIpText = QStringLiteral("wrong IP address or UDP port.");
const QString headerText = QStringLiteral("Failed to read header on stream TCP\nPlease reconnect.");
const QString calibrationStartQuestion = QStringLiteral(
    "Please input constant voltage as a reference to each channel before creating a calibration file. "
    "Are you sure you want to start creating a calibration file?");
const QString calibrationCloseQuestion
    = QStringLiteral("Creating the file will be cancelled. Are you sure you want to close the dialog?");

// Where a fault is injected.
enum class Site {
    None,
    Stream, // into the event stream, some blocks after the run's first
    Repeat, // into the stream, with Repeat ticked: the next run follows
    Connect, // the first request of the start's device read
    Start, // the start command (the first write of register 4 of the run)
    Stop, // the stop command sent by the Stop button
    Close, // the window is closed while events flow
    CloseRepeat, // the same with Repeat ticked: no next run, Repeat kept
    CloseAtStart, // closed while the start command waits for its answer
    CloseStopFails, // closed while events flow, Repeat ticked, the stop fails
    StartDuringReplay, // Start while the log book replays a run
    DialogAtStart, // a device dialog's read of the device while the start waits for its answer
    CalibrationGone, // a calibration's digitizer goes away; its window is closed afterwards
    CalibrationSilentClose, // a calibration's digitizer falls silent; the window is closed, its stop fails
};

// What the user must see.
enum class Expect {
    Nothing, // no box, the run ends as asked
    WrongIpNoRun, // "wrong IP address or UDP port.", no run starts
    WrongIpRunEnds, // "wrong IP address or UDP port.", the run ends
    HeaderError, // the reader's header text in a box titled "error"
    ClosedError, // "host:port " and the socket's text in a box titled "error"
    AnalyserBusy, // the replay's hold on the analyser, told at a start that came anyway
};

struct Episode
{
    Site site;
    Fault fault;
    int times;
    StreamFault streamFault;
    Expect expect;
    const char *note;
    // The faulty block also goes out one byte per write.
    bool slowly = false;
};

constexpr Fault noFault = Fault::Drop; // unused where the site is no register site
constexpr StreamFault noStreamFault = StreamFault::ByteByByte;

// The stream episodes take a second or two each; a register episode up to
// 15 s, as a failed command runs its retries out. The two lists take turns,
// stream first, so that a short soak meets every stream fault.
const Episode streamEpisodes[] = {
    { Site::None, noFault, 0, noStreamFault, Expect::Nothing, nullptr },
    { Site::Stream, noFault, 0, StreamFault::BrokenStartPattern, Expect::HeaderError, nullptr },
    { Site::Stream, noFault, 0, StreamFault::CloseMidBlock, Expect::ClosedError, nullptr },
    { Site::Stream, noFault, 0, StreamFault::ByteByByte, Expect::Nothing, nullptr },
    { Site::Stream, noFault, 0, StreamFault::BrokenStartPattern, Expect::HeaderError, nullptr, true },
    { Site::Repeat, noFault, 0, StreamFault::BrokenStartPattern, Expect::HeaderError, nullptr },
    { Site::Repeat, noFault, 0, StreamFault::CloseMidBlock, Expect::ClosedError, nullptr },
    { Site::Close, noFault, 0, noStreamFault, Expect::Nothing, nullptr },
    { Site::CloseRepeat, noFault, 0, noStreamFault, Expect::Nothing, nullptr },
    { Site::StartDuringReplay, noFault, 0, noStreamFault, Expect::AnalyserBusy, nullptr },
};
// A register command gives up after 2 s while one attempt of the protocol
// lasts 4 s, so a single lost answer fails every command but the start
// (which waits for the digitizer's own outcome).
const char *const slowerThanTheCommand = "one attempt outlasts the 2 s a command is given";
// The start's first try is lost and its retry answered, some 4 s on: the
// device dialog's read comes while it waits.
const char *const firstTryLost = "the start's retry is answered; the run is stopped by hand";
const char *const startNeverAnswered = "the start fails after its every try and ends the run";
// A digitizer gone answers no register request of the calibration's end.
constexpr int everyRequest = 1000000;
const Episode registerEpisodes[] = {
    { Site::Connect, Fault::ForeignAnswerFirst, 1, noStreamFault, Expect::Nothing, nullptr },
    { Site::Connect, Fault::BusError, 1, noStreamFault, Expect::WrongIpNoRun, nullptr },
    { Site::Start, Fault::ShortAnswer, 1, noStreamFault, Expect::WrongIpRunEnds, nullptr },
    { Site::CalibrationGone, Fault::Drop, everyRequest, StreamFault::CloseMidBlock, Expect::Nothing,
      nullptr },
    { Site::Stop, Fault::ForeignAnswerFirst, 1, noStreamFault, Expect::Nothing, nullptr },
    { Site::Stop, Fault::BusError, 1, noStreamFault, Expect::WrongIpRunEnds, nullptr },
    { Site::Start, Fault::ForeignAnswerFirst, 1, noStreamFault, Expect::Nothing, nullptr },
    { Site::Connect, Fault::ShortAnswer, 1, noStreamFault, Expect::WrongIpNoRun, nullptr },
    { Site::Start, Fault::Drop, 1, noStreamFault, Expect::Nothing, nullptr },
    { Site::DialogAtStart, Fault::Drop, 1, noStreamFault, Expect::Nothing, firstTryLost },
    { Site::Start, Fault::BusError, 1, noStreamFault, Expect::WrongIpRunEnds, nullptr },
    { Site::Connect, Fault::WrongPacketNumber, 3, noStreamFault, Expect::WrongIpNoRun, nullptr },
    { Site::Stop, Fault::ShortAnswer, 1, noStreamFault, Expect::WrongIpRunEnds, nullptr },
    { Site::Start, Fault::Drop, 3, noStreamFault, Expect::WrongIpRunEnds, nullptr },
    { Site::DialogAtStart, Fault::Drop, 3, noStreamFault, Expect::WrongIpRunEnds, startNeverAnswered },
    { Site::Stop, Fault::Drop, 1, noStreamFault, Expect::WrongIpRunEnds, slowerThanTheCommand },
    { Site::Connect, Fault::Drop, 1, noStreamFault, Expect::WrongIpNoRun, slowerThanTheCommand },
    { Site::CalibrationSilentClose, Fault::Drop, everyRequest, noStreamFault, Expect::Nothing, nullptr },
    { Site::Stop, Fault::WrongPacketNumber, 3, noStreamFault, Expect::WrongIpRunEnds, nullptr },
    { Site::Start, Fault::WrongPacketNumber, 3, noStreamFault, Expect::WrongIpRunEnds, nullptr },
    { Site::Connect, Fault::Drop, 3, noStreamFault, Expect::WrongIpNoRun, nullptr },
    { Site::CloseAtStart, Fault::Drop, 1, noStreamFault, Expect::Nothing, nullptr },
    { Site::CloseStopFails, Fault::BusError, 1, noStreamFault, Expect::WrongIpRunEnds, nullptr },
    { Site::CloseStopFails, Fault::Drop, 3, noStreamFault, Expect::WrongIpRunEnds, nullptr },
};

const Episode &episodeAt(int k)
{
    constexpr int streams = int(sizeof(streamEpisodes) / sizeof(streamEpisodes[0]));
    constexpr int registers = int(sizeof(registerEpisodes) / sizeof(registerEpisodes[0]));
    return k % 2 == 0 ? streamEpisodes[(k / 2) % streams] : registerEpisodes[(k / 2) % registers];
}

// The emulator's fault enums are Q_ENUMs: their names come from the meta-object.
template<typename E> QString faultName(E fault)
{
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(int(fault)));
}

QString episodeName(const Episode &e)
{
    switch (e.site) {
    case Site::None:
        return QStringLiteral("no fault");
    case Site::Stream:
        return QStringLiteral("stream %1%2")
            .arg(faultName(e.streamFault), e.slowly ? QStringLiteral(" byte by byte") : QString());
    case Site::Repeat:
        return QStringLiteral("stream %1, Repeat ticked").arg(faultName(e.streamFault));
    case Site::Connect:
        return QStringLiteral("%1 x%2 at the device read").arg(faultName(e.fault)).arg(e.times);
    case Site::Start:
        return QStringLiteral("%1 x%2 at the start command").arg(faultName(e.fault)).arg(e.times);
    case Site::Stop:
        return QStringLiteral("%1 x%2 at the stop command").arg(faultName(e.fault)).arg(e.times);
    case Site::Close:
        return QStringLiteral("window closed mid-run");
    case Site::CloseRepeat:
        return QStringLiteral("window closed mid-run, Repeat ticked");
    case Site::CloseAtStart:
        return QStringLiteral("window closed while the start's answer is %1").arg(faultName(e.fault));
    case Site::CloseStopFails:
        return QStringLiteral("window closed, Repeat ticked, %1 x%2 at the stop")
            .arg(faultName(e.fault))
            .arg(e.times);
    case Site::StartDuringReplay:
        return QStringLiteral("Start while the log book replays a run");
    case Site::DialogAtStart:
        return QStringLiteral("device dialog while the start's answer is %1 x%2")
            .arg(faultName(e.fault))
            .arg(e.times);
    case Site::CalibrationGone:
        return QStringLiteral("calibration loses its digitizer, window closed after");
    case Site::CalibrationSilentClose:
        return QStringLiteral("calibration's digitizer silent, window closed");
    }
    return QString();
}

QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

struct Box
{
    QString title;
    QString text;
};

QString boxesShown(const QList<Box> &boxes)
{
    QStringList list;
    for (const Box &box : boxes)
        list << QStringLiteral("%1: \"%2\"").arg(box.title, oneLine(box.text));
    return list.isEmpty() ? QStringLiteral("no box") : list.join(QStringLiteral(", "));
}

// Every modal box shown is recorded and closed as by its close button, or
// answered with one of the buttons given to answerWith. Several watches
// stay armed, so a box opened inside another one's event loop is taken too.
class BoxRecorder
{
public:
    // A question's close button is its No: the buttons to press instead.
    void answerWith(const QStringList &buttonTexts) { m_answers = buttonTexts; }
    void arm()
    {
        while (m_armed < 3) {
            ++m_armed;
            armNextModal([this](QWidget *modal) {
                --m_armed;
                arm();
                Box box { modal->windowTitle(), QString() };
                QAbstractButton *answer = nullptr;
                if (auto *message = qobject_cast<QMessageBox *>(modal)) {
                    box.text = message->text();
                    for (QAbstractButton *button : message->buttons()) {
                        if (m_answers.contains(button->text()))
                            answer = button;
                    }
                }
                m_boxes.append(box);
                if (answer)
                    answer->click();
                else
                    modal->close();
            });
        }
    }
    QList<Box> take() { return std::exchange(m_boxes, {}); }
    bool anyOpen() const
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->isModal())
                return true;
        }
        return false;
    }

private:
    int m_armed = 0;
    QList<Box> m_boxes;
    QStringList m_answers;
};

// The GUI thread touches the heartbeat from its event loop; a watchdog
// thread ends the process when it stops, since a blocked GUI thread would
// never get to report the hang itself.
std::atomic<qint64> heartbeatMs { 0 };
std::atomic<bool> watchdogQuit { false };
// The episode under way; null outside the episodes.
std::atomic<const Episode *> currentEpisode { nullptr };

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

void settle(int ms)
{
    waitFor([] { return false; }, ms);
}

struct RawCheck
{
    qint64 records = 0;
    int files = 0;
    QStringList faults;
};

// Whole records only, and the sequence numbers rise by one across the
// run's files in index order.
RawCheck checkRawFiles(const RunInfo &run)
{
    RawCheck check;
    qint64 previous = -1;
    QByteArray record(eventRecordSize, '\0');
    // In the order they were written; the run's own list is in name order.
    QList<int> indices = run.rawFileIndices();
    std::sort(indices.begin(), indices.end());
    for (int index : std::as_const(indices)) {
        QFile file(run.rawFilePath(index));
        ++check.files;
        if (!file.open(QIODevice::ReadOnly)) {
            check.faults << QStringLiteral("%1 cannot be read").arg(file.fileName());
            continue;
        }
        if (file.size() % eventRecordSize != 0)
            check.faults
                << QStringLiteral("%1: %2 bytes, not whole records").arg(file.fileName()).arg(file.size());
        while (file.read(record.data(), eventRecordSize) == eventRecordSize) {
            const qint64 sequence = DigitizerEmulator::recordSequence(record);
            if (previous >= 0 && sequence <= previous)
                check.faults << QStringLiteral(
                                    "file %1: record %2 carries %3 after %4 (doubled or reordered)")
                                    .arg(index)
                                    .arg(check.records)
                                    .arg(sequence)
                                    .arg(previous);
            else if (previous >= 0 && sequence != previous + 1)
                check.faults << QStringLiteral("file %1: record %2 carries %3 after %4 (records lost)")
                                    .arg(index)
                                    .arg(check.records)
                                    .arg(sequence)
                                    .arg(previous);
            previous = sequence;
            ++check.records;
        }
    }
    return check;
}

struct StartedRun
{
    RunInfo run;
    qint64 received = -1; // blocks, when its stream has ended
    qint64 analysed = -1;
};

struct Tally
{
    const char *note = nullptr;
    int injected = 0;
    int early = 0; // stream faults on one of a run's first four blocks
    int episodes = 0;
    qint64 milliseconds = 0;
    QMap<QString, int> messages; // "title: text" -> count; "none" for no box
    // Reads of the device from the GUI thread while a start waited.
    int deviceReads = 0;
    int deviceReadsFailed = 0;
    qint64 longestStallMs = 0;
};

class Soak
{
public:
    Soak(int seconds, quint32 seed) : m_seconds(seconds), m_random(seed) { }

    bool setUp()
    {
        if (!m_workspace.isValid() || !m_emulator.start())
            return false;
        m_emulator.setRate(0);
        m_emulator.setRecordSequence(true);
        m_params.storageParams->baseDir = m_workspace.path();
        m_params.storageParams->enableStoring = true;
        m_params.storageParams->autoSaveHistogram = false;
        // Small files, so that every run also moves on to further files.
        m_params.storageParams->maxFileSize = 2;
        m_params.targetIPParams->ip = QHostAddress(QHostAddress::LocalHost).toIPv4Address();
        m_params.targetIPParams->udpPort = m_emulator.udpPort();
        m_params.targetIPParams->tcpPort = m_emulator.tcpPort();
        m_params.deviceParams->setSamplingRateIndex(0);
        *m_params.measPeakBinParams = benchAnalysisParams();
        CalibrationTable zero;
        zero.allocate();
        const QString calibration
            = QDir(m_workspace.mkdir(QStringLiteral("calibration"))).filePath(QStringLiteral("zero.clb2"));
        if (!zero.save(calibration))
            return false;
        m_params.measCalibrationParams->calibrationFile = calibration;
        m_params.verCalibrationParams->calibrationFile = calibration;
        *m_params.verPeakBinParams = benchAnalysisParams();
        m_params.measParams->repeat = false;
        SharedObjects::params = &m_params;
        SharedObjects::executionStatus = &m_status;
        SharedObjects::graphStatus = &m_graphs;
        SharedObjects::analyzer = &m_analyzer;
        // A recorded run far longer than any episode, for the log book to
        // replay; its date keeps it apart from the soak's own runs.
        m_replaySource.setTitle(QStringLiteral("replay source"));
        if (!m_replaySource.saveInformation())
            return false;
        QFile endless(m_replaySource.rawFilePath(0));
        if (!endless.open(QIODevice::WriteOnly) || !endless.resize(qint64(eventRecordSize) * 1000000))
            return false;
        endless.close();
        m_logBook = new LogBookForm;
        if (!beginSession())
            return false;
        m_runNo->setValue(1);
        m_boxes.arm();
        return true;
    }

    // What the program's start creates: the device client, then the form,
    // which offers the run number the last session left.
    bool beginSession()
    {
        m_client = new DeviceClient(&m_params);
        SharedObjects::deviceClient = m_client;
        // As the program's start-up: the client learns its target here, and
        // a calibration's start, unlike a run's, reads nothing before.
        m_client->connectToDevice();
        m_form = new MeasForm;
        m_start = m_form->findChild<QPushButton *>(QStringLiteral("pushButton_start"));
        m_stop = m_form->findChild<QPushButton *>(QStringLiteral("pushButton_stop"));
        m_runNo = m_form->findChild<QSpinBox *>(QStringLiteral("spinBox_runNo"));
        if (!m_start || !m_stop || !m_runNo)
            return false;
        QObject::connect(m_form, &MeasForm::closeReady, [this] { ++m_closesReady; });
        QObject::connect(m_client, &DeviceClient::started, [this](bool ok) {
            ++m_startsAnswered;
            m_startsFailed += ok ? 0 : 1;
        });
        QObject::connect(m_form, &MeasForm::measurementStarted, [this] {
            ++m_runsStarted;
            m_runs.append({ RunInfo(m_runNo->value(), QDate::currentDate()) });
        });
        // Connected before the form's own receiver, so it sees the run's
        // counts before the finish.
        QObject::connect(m_client, &DeviceClient::tcpClosed, [this] {
            if (m_runs.isEmpty())
                return;
            m_runs.last().received = m_client->eventCount.load();
            m_runs.last().analysed = m_analyzer.analyzedEventCount();
        });
        return true;
    }

    // As the program's end: the form writes the next run's number.
    void endSession()
    {
        delete m_form;
        m_form = nullptr;
        SharedObjects::deviceClient = nullptr;
        delete m_client;
        m_client = nullptr;
    }

    void tearDown()
    {
        endSession();
        delete m_logBook;
        m_logBook = nullptr;
        SharedObjects::analyzer = nullptr;
        SharedObjects::graphStatus = nullptr;
        SharedObjects::executionStatus = nullptr;
        SharedObjects::params = nullptr;
        m_emulator.stop();
    }

    // Runs the schedule until the time is up; false after a hang.
    bool run()
    {
        m_clock.start();
        for (int i = 0; m_clock.elapsed() < qint64(m_seconds) * 1000; ++i) {
            currentEpisode = &episodeAt(i);
            if (!runEpisode(episodeAt(i)))
                return false;
            ++m_episodes;
        }
        return true;
    }

    int report(bool finished) const
    {
        std::printf("soak-bench: %.1f s, %d episodes, %d runs started, %d sessions%s\n",
                    double(m_clock.elapsed()) / 1000.0, m_episodes, m_runsStarted, m_sessions,
                    finished ? "" : " (stopped by a hang)");
        std::printf("blocks received %lld, stored %lld in %d raw files (largest run %lld blocks)\n",
                    m_blocksReceived, m_blocksStored, m_rawFiles, m_largestRun);
        std::printf("GUI thread stalled up to %.2f s in a device dialog's read while a start waited "
                    "(a command's limit %.1f s, a mismatch beyond %.1f s)\n",
                    double(m_longestDialogStallMs) / 1000.0, DeviceClient::commandLimitMs / 1000.0,
                    dialogStallLimitMs / 1000.0);
        std::printf("faults injected and the messages seen:\n");
        for (auto it = m_tallies.cbegin(); it != m_tallies.cend(); ++it) {
            const Tally &t = it.value();
            std::printf("  %-45s %4d x injected, %4d episodes of %5.1f s on average", qPrintable(it.key()),
                        t.injected, t.episodes,
                        t.episodes ? double(t.milliseconds) / 1000.0 / t.episodes : 0.0);
            if (t.early)
                std::printf(", %d x on one of the first four blocks", t.early);
            std::printf("\n");
            if (t.note)
                std::printf("      (%s)\n", t.note);
            if (t.deviceReads)
                std::printf(
                    "      device read from the GUI thread while the start waited: %d x, %d x failed, "
                    "GUI thread stalled up to %.2f s\n",
                    t.deviceReads, t.deviceReadsFailed, double(t.longestStallMs) / 1000.0);
            for (auto m = t.messages.cbegin(); m != t.messages.cend(); ++m)
                std::printf("      %4d x %s\n", m.value(), qPrintable(m.key()));
        }
        std::printf("mismatches: %d\n", int(m_mismatches.size()));
        for (const QString &m : m_mismatches)
            std::printf("  %s\n", qPrintable(m));
        return finished && m_mismatches.isEmpty() ? 0 : 1;
    }

private:
    void mismatch(const QString &episode, const QString &what)
    {
        m_mismatches << QStringLiteral("episode %1 (%2): %3").arg(m_episodes + 1).arg(episode, what);
    }

    void injectStreamFault(const Episode &e, int afterBlocks)
    {
        m_emulator.injectStreamFault(e.streamFault, afterBlocks);
        if (e.slowly)
            m_emulator.injectStreamFault(StreamFault::ByteByByte, afterBlocks);
    }

    void setBehaviour(const QString &name, int duration, bool repeat)
    {
        m_params.measParams->stopTrigger = name;
        m_params.measParams->duration = duration;
        m_params.measParams->repeat = repeat;
        m_form->updateMeasurementBehaviorWidgets();
    }

    bool idle() const
    {
        return m_status.status() == executionStatusTexts::idle && !m_client->tcpThread && m_start->isEnabled()
            && !m_boxes.anyOpen();
    }

    bool runEpisode(const Episode &e)
    {
        const QString name = episodeName(e);
        Tally &tally = m_tallies[name];
        tally.note = e.note;

        // A register fault must meet this episode's requests, not the retry
        // of an earlier command that is still under way.
        if (!waitFor([this] { return !m_client->udpThread->isRunning(); }, 20000)) {
            mismatch(name,
                     QStringLiteral("the register worker of the previous episode did not end within 20 s"));
            return false;
        }
        m_emulator.clearFaults();
        m_emulator.clearRequests();
        const bool streamFault = e.site == Site::Stream || e.site == Site::Repeat;
        const bool closing = e.site == Site::Close || e.site == Site::CloseRepeat
            || e.site == Site::CloseAtStart || e.site == Site::CloseStopFails;
        // A device dialog's episode runs until Stop; with a start the
        // digitizer never answers, until the start's failure ends it (a
        // duration's stop would give the start up before that).
        const bool dialogAtStart = e.site == Site::DialogAtStart;
        const bool startFails = dialogAtStart && e.expect == Expect::WrongIpRunEnds;
        const bool stopByHand
            = e.site == Site::Stop || streamFault || closing || (dialogAtStart && !startFails);
        const bool repeat
            = e.site == Site::Repeat || e.site == Site::CloseRepeat || e.site == Site::CloseStopFails;
        setBehaviour(stopByHand || startFails ? stopTriggerNames::manual : stopTriggerNames::duration, 1,
                     repeat);

        m_runs.clear();
        QElapsedTimer episodeClock;
        episodeClock.start();
        if (e.site == Site::CalibrationGone || e.site == Site::CalibrationSilentClose) {
            if (!calibrationLosesItsDigitizer(e, name, tally))
                return false;
            ++tally.injected;
        }
        // A digitizer left sending by an earlier failed stop would stream
        // into the run all through the start's wait: a silent digitizer
        // sends nothing.
        if (dialogAtStart)
            m_emulator.setAcquiring(false);
        const int runsBefore = m_runsStarted;
        const int failedBefore = m_startsFailed;
        // Still sending since an earlier run whose stop the program took for
        // failed: what arrives before this run's start command belongs to
        // no run.
        const bool sendingBefore = m_emulator.isAcquiring();
        if (!m_start->isEnabled()) {
            mismatch(name, QStringLiteral("Start is not offered while idle"));
            return false;
        }
        if (e.site == Site::Connect) {
            m_emulator.injectFault(e.fault, e.times);
            ++tally.injected;
        }
        if (e.site == Site::StartDuringReplay) {
            if (!startDuringReplay(name))
                return false;
            ++tally.injected;
        }
        // Now and then the fault hits one of the run's first blocks: it is
        // then injected before the start, while the digitizer sends nothing.
        bool early = false;
        qint64 target = 0;
        if (streamFault && !sendingBefore && m_random.bounded(3) == 0) {
            const int after = int(m_random.bounded(4));
            target = m_emulator.blocksSent() + after;
            injectStreamFault(e, after);
            ++tally.injected;
            early = true;
            ++tally.early;
        }
        const int answeredBefore = m_startsAnswered;
        m_answeredBeforeStart = answeredBefore;
        m_start->click(); // returns once the device is read and the stream asked for
        if (e.site == Site::Start || e.site == Site::CloseAtStart || dialogAtStart) {
            m_emulator.injectFaultAt(DeviceClient::controlRegister, e.fault, e.times);
            ++tally.injected;
        }
        const bool started = m_runsStarted > runsBefore;
        if (started && dialogAtStart && !deviceDialogWhileTheStartWaits(name, answeredBefore, tally))
            return false;

        if (started && closing) {
            if (!closeMidRun(e, name))
                return false;
            if (e.site == Site::CloseStopFails)
                ++tally.injected;
        } else if (started && stopByHand) {
            // Running, the start answered, and events flowing (or the run
            // already ended by a fault on one of its first blocks). Events
            // alone do not tell that the start is through: Stop is offered
            // while it waits for its answer, and a digitizer left sending
            // by an earlier run sends before the start goes out, so a fault
            // meant for the stop command would meet the start.
            const bool flowing = waitFor(
                [&] {
                    return (m_startsAnswered > answeredBefore && m_stop->isEnabled()
                            && m_client->eventCount.load() >= 50)
                        || (early && (idle() || m_runs.size() >= 2)) || (dialogAtStart && idle());
                },
                runBoundMs);
            if (!flowing) {
                mismatch(name, QStringLiteral("no events within %1 s of the start").arg(runBoundMs / 1000));
                return false;
            }
            if (streamFault) {
                if (!early) {
                    const int after = int(m_random.bounded(300));
                    target = m_emulator.blocksSent() + after;
                    injectStreamFault(e, after);
                    ++tally.injected;
                }
                if (e.streamFault == StreamFault::ByteByByte) {
                    // Stopped once the slow block and some after it are through.
                    waitFor([&] { return m_emulator.blocksSent() > target + 20 || idle(); }, runBoundMs);
                    settle(50);
                    if (m_stop->isEnabled())
                        m_stop->click();
                }
                if (e.site == Site::Repeat) {
                    // The next run has started by itself; Stop ends the chain.
                    const bool next = waitFor(
                        [this] {
                            return m_runs.size() >= 2 && m_stop->isEnabled()
                                && m_client->eventCount.load() >= 50;
                        },
                        runBoundMs);
                    if (!next)
                        mismatch(name,
                                 QStringLiteral("Repeat started no flowing run after the stream fault"));
                    if (m_stop->isEnabled())
                        m_stop->click();
                }
            } else {
                if (e.site == Site::Stop) {
                    m_emulator.injectFaultAt(DeviceClient::controlRegister, e.fault, e.times);
                    ++tally.injected;
                }
                if (m_stop->isEnabled())
                    m_stop->click();
            }
        }

        if (!waitFor([this] { return idle(); }, runBoundMs)) {
            mismatch(name, QStringLiteral("the run did not end within %1 s").arg(runBoundMs / 1000));
            return false;
        }
        settle(100); // a late box would show here
        const QList<Box> boxes = m_boxes.take();
        if (boxes.isEmpty())
            ++tally.messages[QStringLiteral("none")];
        for (const Box &box : boxes)
            ++tally.messages[QStringLiteral("%1: \"%2\"").arg(box.title, oneLine(box.text))];
        checkBoxes(e, name, boxes);

        if (e.expect == Expect::WrongIpNoRun) {
            if (started)
                mismatch(name, QStringLiteral("a run started although the device could not be read"));
        } else if (!started) {
            mismatch(name, QStringLiteral("no run started"));
        }
        if (streamFault && !early && e.streamFault != StreamFault::ByteByByte && !m_runs.isEmpty()
            && m_runs.first().received < 50)
            mismatch(name, QStringLiteral("the fault came before the blocks already received"));
        if (e.site == Site::Repeat && m_runs.size() != 2)
            mismatch(name, QStringLiteral("%1 runs started, expected 2").arg(m_runs.size()));
        if (started && dialogAtStart) {
            // Only the digitizer decides the start's outcome, not the read.
            if (startFails && m_startsFailed == failedBefore)
                mismatch(name,
                         QStringLiteral("the start did not fail although the digitizer never answered it"));
            if (!startFails && m_startsFailed != failedBefore)
                mismatch(name, QStringLiteral("the start failed although only its first answer was lost"));
            if (!startFails && !m_runs.isEmpty() && m_runs.first().received < 50)
                mismatch(name,
                         QStringLiteral("the run received %1 blocks only").arg(m_runs.first().received));
        }
        for (int i = 0; i < m_runs.size(); ++i)
            checkRun(name, m_runs.at(i));
        if (started && closing && !checkNextSession(e, name))
            return false;
        for (const StartedRun &run : std::as_const(m_runs))
            run.run.removeRunDir();
        tally.milliseconds += episodeClock.elapsed();
        ++tally.episodes;
        return true;
    }

    // A write of the start value into the control register has come.
    bool startCommandSeen() const
    {
        for (const QByteArray &d : m_emulator.requests()) {
            const bool write = d.size() > 8 && quint8(d.at(1)) == 0x80;
            if (write && d.mid(4, 4) == QByteArray::fromHex("00000004")
                && quint8(d.at(8)) == DeviceClient::startCommandValue)
                return true;
        }
        return false;
    }

    // The log book replays its long run; meanwhile Start is not offered and
    // a start that comes anyway (as Repeat's would) is refused and told.
    // Once the replay is cancelled, Start is offered again; the episode's
    // run then starts as any other and must hold only its own events.
    bool startDuringReplay(const QString &name)
    {
        auto *table = m_logBook->findChild<QTableWidget *>(QStringLiteral("tableWidget_runList"));
        auto *load = m_logBook->findChild<QPushButton *>(QStringLiteral("pushButton_load"));
        auto *cancel = m_logBook->findChild<QPushButton *>(QStringLiteral("pushButton_cancelLoading"));
        if (!table || !load || !cancel) {
            mismatch(name, QStringLiteral("the log book's run table or replay buttons are missing"));
            return false;
        }
        m_logBook->updateRunList();
        const QString date = m_replaySource.date().toString(QStringLiteral("yyyyMMdd"));
        int row = -1;
        for (int r = 0; r < table->rowCount(); ++r) {
            if (table->item(r, 0)->text() == date
                && table->item(r, 1)->text() == QString::number(m_replaySource.number()))
                row = r;
        }
        if (row < 0) {
            mismatch(name, QStringLiteral("the log book does not list the run to replay"));
            return false;
        }
        table->clearSelection();
        table->selectRow(row);
        if (!load->isEnabled()) {
            mismatch(name, QStringLiteral("no replay offered"));
            return false;
        }
        const qint64 analysedBefore = m_analyzer.analyzedEventCount();
        load->click();
        if (!waitFor([&] { return m_analyzer.analyzedEventCount() > analysedBefore + 100; }, runBoundMs)) {
            mismatch(name, QStringLiteral("the replay did not get under way"));
            return false;
        }
        if (m_start->isEnabled())
            mismatch(name, QStringLiteral("Start is offered during the replay"));
        const int runsBefore = m_runsStarted;
        m_start->click();
        QMetaObject::invokeMethod(m_form, "startMeasurement");
        if (m_runsStarted != runsBefore || m_status.status() != executionStatusTexts::idle)
            mismatch(name, QStringLiteral("a run started during the replay"));
        cancel->click();
        if (!waitFor([this] { return m_analyzer.isFree() && m_start->isEnabled(); }, runBoundMs)) {
            mismatch(name, QStringLiteral("Start not offered again after the replay"));
            return false;
        }
        return true;
    }

    // What the main window does before it opens "Trigger and Sampling
    // Rate..." or "Startup Parameter...": it reads the device from the GUI
    // thread. Asked while the run's start waits for the digitizer's answer,
    // the read waits a command's time for the worker at most and leaves the
    // start alone; the run's checks tell whether it did.
    bool deviceDialogWhileTheStartWaits(const QString &name, int answeredBefore, Tally &tally)
    {
        if (!waitFor([this] { return startCommandSeen() || idle(); }, runBoundMs)) {
            mismatch(name,
                     QStringLiteral("the start command did not go out within %1 s").arg(runBoundMs / 1000));
            return false;
        }
        if (m_startsAnswered > answeredBefore || idle()) {
            mismatch(name, QStringLiteral("the start was answered before the device dialog was asked for"));
            return true;
        }
        const qint64 before = monotonicMs();
        const bool read = m_client->connectToDevice();
        const qint64 stall = monotonicMs() - before;
        ++tally.deviceReads;
        tally.deviceReadsFailed += read ? 0 : 1;
        tally.longestStallMs = qMax(tally.longestStallMs, stall);
        m_longestDialogStallMs = qMax(m_longestDialogStallMs, stall);
        if (stall > dialogStallLimitMs)
            mismatch(name,
                     QStringLiteral(
                         "the device dialog's read held the GUI thread %1 s (a command's limit is %2 s)")
                         .arg(double(stall) / 1000.0, 0, 'f', 1)
                         .arg(DeviceClient::commandLimitMs / 1000));
        return true;
    }

    // A calibration, as its dialog makes one, streams until its digitizer
    // goes away: the stream breaks and no register request is answered any
    // more; or the digitizer falls silent while the stream still flows and
    // the window is closed, so that the stop fails. Either way the
    // calibration ends with its stream and leaves the form as it found it.
    // The emulator is set right again afterwards, for the episode's run.
    bool calibrationLosesItsDigitizer(const Episode &e, const QString &name, Tally &tally)
    {
        const bool gone = e.site == Site::CalibrationGone;
        // Hidden, as in the tests: the only modal windows are its boxes.
        CalibrationDialog dialog;
        QStringList statusBar;
        QObject::connect(&dialog, &CalibrationDialog::statusBarText,
                         [&statusBar](const QString &text) { statusBar << text; });
        auto *create = dialog.findChild<QPushButton *>(QStringLiteral("pushButton_createData"));
        auto *count = dialog.findChild<QSpinBox *>(QStringLiteral("spinBox_eventCount"));
        if (!create || !count) {
            mismatch(name, QStringLiteral("the calibration dialog's controls are missing"));
            return false;
        }
        // Never complete: the calibration is to end with its stream.
        count->setValue(count->maximum());
        if (!create->isEnabled()) {
            mismatch(name, QStringLiteral("no calibration offered while idle"));
            return false;
        }
        m_boxes.answerWith({ QStringLiteral("Start"), QStringLiteral("Close") });
        const auto done = [this] {
            m_boxes.answerWith({});
        };
        create->click();
        const auto streaming = [this] {
            return m_status.status() == executionStatusTexts::creatingCalibrationFile
                && m_analyzer.user() == Analyzer::User::calibration && m_client->eventCount.load() >= 50;
        };
        // Offered again while idle: the start was refused.
        const auto refused = [&] {
            return create->isEnabled() && m_status.status() == executionStatusTexts::idle
                && !m_boxes.anyOpen();
        };
        waitFor([&] { return streaming() || refused(); }, runBoundMs);
        if (!streaming()) {
            done();
            settle(100);
            mismatch(name,
                     QStringLiteral("the calibration did not stream within %1 s; saw %2")
                         .arg(runBoundMs / 1000)
                         .arg(boxesShown(m_boxes.take())));
            return refused();
        }
        if (m_start->isEnabled())
            mismatch(name, QStringLiteral("Start is offered while the calibration has the analyser"));
        m_emulator.injectFault(e.fault, e.times);
        if (gone)
            m_emulator.injectStreamFault(StreamFault::CloseMidBlock, 0);
        else if (!dialog.close())
            mismatch(name, QStringLiteral("the calibration window was not let close"));
        const bool ended = waitFor(
            [this] {
                return m_status.status() == executionStatusTexts::idle && !m_client->tcpThread
                    && !m_boxes.anyOpen();
            },
            runBoundMs);
        if (!ended) {
            done();
            mismatch(name,
                     QStringLiteral("the calibration did not end within %1 s of its stream")
                         .arg(runBoundMs / 1000));
            return false;
        }
        if (gone) {
            // Ended already: closing asks nothing and sends no stop.
            m_emulator.clearRequests();
            if (!dialog.close())
                mismatch(name, QStringLiteral("the calibration window was not let close after it ended"));
            if (!m_emulator.requests().isEmpty())
                mismatch(name,
                         QStringLiteral("closing the ended calibration sent %1 requests")
                             .arg(m_emulator.requests().size()));
        }
        settle(100); // a late box would show here
        done();
        const QList<Box> boxes = m_boxes.take();
        for (const Box &box : boxes)
            ++tally.messages[QStringLiteral("calibration %1: \"%2\"").arg(box.title, oneLine(box.text))];
        for (const QString &text : std::as_const(statusBar))
            ++tally.messages[QStringLiteral("calibration status bar: \"%1\"").arg(text)];

        const QString errorPrefix = QStringLiteral("127.0.0.1:%1 ").arg(m_emulator.tcpPort());
        const auto boxIs = [&boxes](int i, const QString &title, const QString &text, bool prefix = false) {
            return boxes.at(i).title == title
                && (prefix ? boxes.at(i).text.startsWith(text) && boxes.at(i).text.size() > text.size()
                           : boxes.at(i).text == text);
        };
        const bool asked = !boxes.isEmpty() && boxIs(0, QStringLiteral("question"), calibrationStartQuestion);
        const bool boxesMatch = gone
            ? boxes.size() == 2 && asked && boxIs(1, QStringLiteral("error"), errorPrefix, true)
            : boxes.size() == 3 && asked && boxIs(1, QStringLiteral("question"), calibrationCloseQuestion)
                && boxIs(2, QStringLiteral("warning"), wrongIpText);
        if (!boxesMatch)
            mismatch(name,
                     QStringLiteral("expected the start question, then %1; saw %2")
                         .arg(gone ? QStringLiteral("error: \"%1<socket text>\"").arg(errorPrefix)
                                   : QStringLiteral("the close question, warning: \"%1\"").arg(wrongIpText),
                              boxesShown(boxes)));
        if (!m_analyzer.isFree())
            mismatch(name, QStringLiteral("the analyser is still held after the calibration ended"));
        if (statusBar.isEmpty() || statusBar.last() != statusBarMessages::cancelledCreatingCalibrationData)
            mismatch(name,
                     QStringLiteral("the status bar's last word was \"%1\", expected \"%2\"")
                         .arg(statusBar.value(statusBar.size() - 1),
                              statusBarMessages::cancelledCreatingCalibrationData));
        if (!create->isEnabled())
            mismatch(name, QStringLiteral("no new calibration offered after it ended"));

        // The digitizer comes back, not sending: a stop still in its tries
        // ends first, so that no fault nor its retry meets the run.
        m_emulator.clearFaults();
        if (!waitFor([this] { return !m_client->udpThread->isRunning(); }, 20000)) {
            mismatch(name, QStringLiteral("the register worker did not end within 20 s of the calibration"));
            return false;
        }
        m_emulator.setAcquiring(false);
        m_emulator.clearRequests();
        return true;
    }

    // The form's part of closing the window: the run ends and is recorded
    // before closeReady() lets the window go.
    bool closeMidRun(const Episode &e, const QString &name)
    {
        // Mid-run: events flow; at the start: its answer is still awaited
        // (the first try was dropped), or the run already ended.
        const bool due = e.site == Site::CloseAtStart
            ? waitFor([this] { return startCommandSeen() || idle(); }, runBoundMs)
            : waitFor(
                [this] {
                    // A fault meant for the stop must not meet the start.
                    return (m_startsAnswered > m_answeredBeforeStart && m_stop->isEnabled()
                            && m_client->eventCount.load() >= 50)
                        || idle();
                },
                runBoundMs);
        if (!due) {
            mismatch(name,
                     QStringLiteral("the run did not get under way within %1 s").arg(runBoundMs / 1000));
            return false;
        }
        if (e.site == Site::CloseStopFails)
            m_emulator.injectFaultAt(DeviceClient::controlRegister, e.fault, e.times);
        const int readyBefore = m_closesReady;
        if (!m_form->endRunForClose() && !waitFor([&] { return m_closesReady > readyBefore; }, runBoundMs)) {
            mismatch(name, QStringLiteral("the window was not let close within %1 s").arg(runBoundMs / 1000));
            return false;
        }
        if (m_status.status() != executionStatusTexts::idle)
            mismatch(name, QStringLiteral("the window was let close while a run went on"));
        // The window's close comes again once the form reported ready, and
        // goes through now.
        if (!m_form->endRunForClose())
            mismatch(name, QStringLiteral("the form holds the window after it reported ready"));
        return true;
    }

    // After a close: the digitizer stopped, one run, Repeat as it was, and
    // the next session offers the next run number.
    bool checkNextSession(const Episode &e, const QString &name)
    {
        // A digitizer that refused the stop or never heard it goes on
        // sending, as the user was told; the next session meets it so.
        if (m_emulator.isAcquiring() && e.site != Site::CloseStopFails)
            mismatch(name, QStringLiteral("the digitizer still sends after the window closed"));
        if (m_runs.size() != 1)
            mismatch(name, QStringLiteral("%1 runs started, expected 1").arg(m_runs.size()));
        if (m_params.measParams->repeat != (e.site == Site::CloseRepeat || e.site == Site::CloseStopFails))
            mismatch(name, QStringLiteral("Repeat changed by the close"));
        const int next = m_runs.isEmpty() ? 0 : m_runs.last().run.number() + 1;
        endSession();
        if (!beginSession()) {
            mismatch(name, QStringLiteral("the next session could not be set up"));
            return false;
        }
        if (!m_runs.isEmpty() && m_runNo->value() != next)
            mismatch(name,
                     QStringLiteral("the next session offers run %1, expected %2")
                         .arg(m_runNo->value())
                         .arg(next));
        ++m_sessions;
        return true;
    }

    void checkBoxes(const Episode &e, const QString &name, const QList<Box> &boxes)
    {
        QString title;
        QString text;
        switch (e.expect) {
        case Expect::Nothing:
            break;
        case Expect::WrongIpNoRun:
        case Expect::WrongIpRunEnds:
            title = QStringLiteral("warning");
            text = wrongIpText;
            break;
        case Expect::HeaderError:
            title = QStringLiteral("error");
            text = headerText;
            break;
        case Expect::ClosedError:
            title = QStringLiteral("error");
            text = QStringLiteral("127.0.0.1:%1 ").arg(m_emulator.tcpPort());
            break;
        case Expect::AnalyserBusy:
            title = QStringLiteral("warning");
            text = Analyzer::busyText(Analyzer::User::replay);
            break;
        }
        if (title.isEmpty()) {
            if (!boxes.isEmpty())
                mismatch(name, QStringLiteral("expected no box, saw %1").arg(boxesShown(boxes)));
            return;
        }
        const bool matches = boxes.size() == 1 && boxes.first().title == title
            && (e.expect == Expect::ClosedError
                    ? boxes.first().text.startsWith(text) && boxes.first().text.size() > text.size()
                    : boxes.first().text == text);
        if (!matches)
            mismatch(name,
                     QStringLiteral("expected one box %1: \"%2%3\", saw %4")
                         .arg(title, oneLine(text), e.expect == Expect::ClosedError ? "<socket text>" : "",
                              boxesShown(boxes)));
    }

    void checkRun(const QString &name, const StartedRun &started)
    {
        const qint64 received = started.received;
        if (received < 0) {
            mismatch(name,
                     QStringLiteral("run %1 ended without its stream ending").arg(started.run.number()));
            return;
        }
        if (started.analysed != received)
            mismatch(name,
                     QStringLiteral("%1 blocks received, %2 analysed").arg(received).arg(started.analysed));
        const RawCheck raw = checkRawFiles(started.run);
        m_blocksReceived += received;
        m_blocksStored += raw.records;
        m_rawFiles += raw.files;
        m_largestRun = qMax(m_largestRun, received);
        for (const QString &fault : raw.faults)
            mismatch(name, fault);
        if (raw.records != received)
            mismatch(name,
                     QStringLiteral("%1 blocks received, %2 records stored").arg(received).arg(raw.records));
        RunInfo recorded = started.run;
        if (!recorded.loadInformation())
            mismatch(name, QStringLiteral("run %1 has no information file").arg(started.run.number()));
        else if (recorded.eventCount() != raw.records)
            mismatch(name,
                     QStringLiteral("run %1 records %2 events, its raw files hold %3")
                         .arg(started.run.number())
                         .arg(recorded.eventCount())
                         .arg(raw.records));
    }

    static constexpr int runBoundMs = 60000;
    // A device dialog's read waits a command's 2 s for the worker; a stall
    // far beyond that is a GUI thread held by the start.
    static constexpr int dialogStallLimitMs = 6000;

    int m_seconds;
    QRandomGenerator m_random;
    TempWorkspace m_workspace;
    DigitizerEmulator m_emulator;
    Params m_params;
    ExecutionStatus m_status;
    GraphStatus m_graphs;
    Analyzer m_analyzer;
    RunInfo m_replaySource { 999999, QDate(2000, 1, 1) };
    LogBookForm *m_logBook = nullptr;
    DeviceClient *m_client = nullptr;
    MeasForm *m_form = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    QSpinBox *m_runNo = nullptr;
    BoxRecorder m_boxes;
    QElapsedTimer m_clock;
    int m_episodes = 0;
    int m_runsStarted = 0;
    int m_closesReady = 0;
    int m_startsAnswered = 0; // outcomes of the digitizer's start, told by the device client
    int m_startsFailed = 0; // of those, the failed ones
    int m_answeredBeforeStart = 0; // m_startsAnswered when the episode's Start was clicked
    int m_sessions = 1;
    QList<StartedRun> m_runs; // of the episode under way
    qint64 m_blocksReceived = 0;
    qint64 m_blocksStored = 0;
    qint64 m_largestRun = 0;
    int m_rawFiles = 0;
    qint64 m_longestDialogStallMs = 0;
    QMap<QString, Tally> m_tallies;
    QStringList m_mismatches;
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(
        QStringLiteral("vz-soak-%1").arg(QCoreApplication::applicationPid()));
    QApplication app(argc, argv);
    int seconds = 240;
    quint32 seed = 1;
    const QStringList args = app.arguments().mid(1);
    bool usage = args.size() % 2 != 0;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        bool ok = false;
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toInt(&ok);
        else if (args[i] == QLatin1String("--seed"))
            seed = args[i + 1].toUInt(&ok);
        usage = usage || !ok;
    }
    if (usage || seconds < 1) {
        std::fprintf(stderr, "usage: soak-bench [--seconds S>=1] [--seed N]\n");
        return 2;
    }

    // Hang bounds: the GUI thread's event loop may stall for a register
    // command's full retries (12 s) plus a stream's end, never for a minute;
    // the whole soak may overrun its time by one episode.
    constexpr qint64 stallLimitMs = 60000;
    const qint64 totalLimitMs = qint64(seconds) * 1000 + 180000;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [] { heartbeatMs = monotonicMs(); });
    heartbeatMs = monotonicMs();
    heartbeat.start(100);
    std::thread watchdog([totalLimitMs] {
        while (!watchdogQuit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const qint64 now = monotonicMs();
            const char *what = nullptr;
            if (now - heartbeatMs.load() > stallLimitMs)
                what = "the GUI thread has not turned its event loop for 60 s";
            else if (now > totalLimitMs)
                what = "the soak overran its time by 180 s";
            if (what) {
                const Episode *episode = currentEpisode.load();
                const QString name = episode ? episodeName(*episode) : QStringLiteral("outside the episodes");
                std::printf("HANG: %s, in the episode \"%s\"\n", what, qPrintable(name));
                std::fflush(stdout);
                std::_Exit(3);
            }
        }
    });

    int result = 1;
    {
        Soak soak(seconds, seed);
        if (!soak.setUp()) {
            std::fprintf(stderr, "cannot set up the form, the device client and the emulator\n");
        } else {
            const bool finished = soak.run();
            result = soak.report(finished);
            std::fflush(stdout);
            currentEpisode = nullptr;
            soak.tearDown();
        }
    }
    watchdogQuit = true;
    watchdog.join();
    const QString settings = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!settings.isEmpty())
        QDir(settings + QLatin1Char('/') + QCoreApplication::organizationName()).removeRecursively();
    return result;
}
