/*
 * Exercises the measurement form end to end against a DigitizerEmulator on localhost. The shared
 * ExecutionStatus, GraphStatus and Analyzer are created once per test case and published through
 * SharedObjects, so the form follows status changes made here. Each test then gets a fresh
 * workspace, a started emulator, a DeviceClient and a new form, and cleanup removes them in
 * reverse order and releases every analyser claim. Tests either click the form's controls and wait
 * for the execution status to return to idle, or force a MeasRun phase with runIn and check the
 * controls directly. Boxes the form opens are answered by ModalAnswerer, onNextModal or
 * RepeatChainWatch, so a nested modal loop does not stall a test.
 */
#include "measform.h"

#include "../../bench/benchanalysisparams.h"
#include "analysisdialog.h"
#include "analyzer.h"
#include "calibrationdialog.h"
#include "calibrationparams.h"
#include "calibrationtable.h"
#include "chargelinepeaks.h"
#include "deviceclient.h"
#include "deviceipparams.h"
#include "deviceparams.h"
#include "digitizeremulator.h"
#include "eventloopgaps.h"
#include "eventrecordbuilder.h"
#include "executionstatus.h"
#include "graphstatus.h"
#include "hist1ddialog.h"
#include "histogram1d.h"
#include "histogram2d.h"
#include "histogramsinfo.h"
#include "loopbackports.h"
#include "measparams.h"
#include "modalanswerer.h"
#include "nextmodal.h"
#include "paramsworkspace.h"
#include "peakbinparams.h"
#include "qudpthread.h"
#include "runinfo.h"
#include "testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSpinBox>
#include <QStackedWidget>
#include <QThread>

#include <functional>
#include <limits>
#include <memory>

// Registered so that MeasRun::Phase and Analyzer::User can be QTest data columns read with QFETCH
// in enablingRules and closeWaitsForTheRun.
Q_DECLARE_METATYPE(MeasRun::Phase)
Q_DECLARE_METATYPE(Analyzer::User)

namespace {

// Bytes per event record in the emulator's stream. Raw file sizes convert to event counts with it,
// so a run of N events must leave N * recordSize bytes of raw files.
constexpr int recordSize = DigitizerEmulator::recordSize;
// Bound in milliseconds on waits for a run's end and on how long a ModalAnswerer waits for its
// box.
constexpr int runTimeoutMs = 30000;

// Where two analysers' histograms differ, or an empty text.
QString histogramDifference(const Analyzer &a, const Analyzer &b)
{
    // Three axes times every channel are walked, and the first mismatch ends the search, so the
    // text names one place only. Each histogram pointer is read directly, so both analysers must
    // already have their histograms set up, as runAnalyzer's prepare does.
    for (int axis = 0; axis < 3; ++axis) {
        for (int ch = 0; ch < channelCount; ++ch) {
            const Histogram1D *x = a.histograms1D[axis][ch];
            const Histogram1D *y = b.histograms1D[axis][ch];
            // Bin count and outside counts are compared first, so the bin loop below may index y
            // with x's count.
            if (x->count() != y->count() || x->underflow != y->underflow || x->overflow != y->overflow)
                return QStringLiteral("1-D axis %1 ch %2: binning or outside counts").arg(axis).arg(ch);
            for (int i = 0; i < x->count(); ++i) {
                if (x->value(i) != y->value(i))
                    return QStringLiteral("1-D axis %1 ch %2 bin %3: %4 against %5")
                        .arg(axis)
                        .arg(ch)
                        .arg(i)
                        .arg(x->value(i))
                        .arg(y->value(i));
            }
            const Histogram2D *x2 = a.histograms2D[axis][ch];
            const Histogram2D *y2 = b.histograms2D[axis][ch];
            // Same rule for 2-D: the dimensions must match before the nested loops index y2 with
            // x2's ranges.
            if (x2->xCount() != y2->xCount() || x2->yCount() != y2->yCount())
                return QStringLiteral("2-D kind %1 ch %2: binning").arg(axis).arg(ch);
            for (int i = 0; i < x2->xCount(); ++i) {
                for (int j = 0; j < x2->yCount(); ++j) {
                    if (x2->value(i, j) != y2->value(i, j))
                        return QStringLiteral("2-D kind %1 ch %2 bin %3,%4").arg(axis).arg(ch).arg(i).arg(j);
                }
            }
        }
    }
    // Empty means every compared count and bin matched; callers pass the text to QVERIFY2.
    return QString();
}

// The form's controls, found by their object names.
struct FormControls
{
    // Each control is looked up once by object name. A name the form lacks leaves a null pointer
    // that the tests would dereference, so these names must match the form's. The pointers belong
    // to the one form passed in, which is why makeForm builds a new FormControls with each form.
    explicit FormControls(QWidget *form)
        : pushButton_start(form->findChild<QPushButton *>(QStringLiteral("pushButton_start"))),
          pushButton_stop(form->findChild<QPushButton *>(QStringLiteral("pushButton_stop"))),
          pushButton_saveHist(form->findChild<QPushButton *>(QStringLiteral("pushButton_saveHist"))),
          pushButton_cancelHist(form->findChild<QPushButton *>(QStringLiteral("pushButton_cancelHist"))),
          pushButton_charge(form->findChild<QPushButton *>(QStringLiteral("pushButton_charge"))),
          pushButton_voltage(form->findChild<QPushButton *>(QStringLiteral("pushButton_voltage"))),
          pushButton_time(form->findChild<QPushButton *>(QStringLiteral("pushButton_time"))),
          pushButton_pulse(form->findChild<QPushButton *>(QStringLiteral("pushButton_pulse"))),
          pushButton_graphQV(form->findChild<QPushButton *>(QStringLiteral("pushButton_graphQV"))),
          pushButton_graphVT(form->findChild<QPushButton *>(QStringLiteral("pushButton_graphVT"))),
          pushButton_graphTQ(form->findChild<QPushButton *>(QStringLiteral("pushButton_graphTQ"))),
          spinBox_runNo(form->findChild<QSpinBox *>(QStringLiteral("spinBox_runNo"))),
          spinBox_pulse(form->findChild<QSpinBox *>(QStringLiteral("spinBox_pulse"))),
          spinBox_referencePulse(form->findChild<QSpinBox *>(QStringLiteral("spinBox_referencePulse"))),
          spinBox_durationHour(form->findChild<QSpinBox *>(QStringLiteral("spinBox_durationHour"))),
          spinBox_eventCount(form->findChild<QSpinBox *>(QStringLiteral("spinBox_eventCount"))),
          spinBox_2d(form->findChild<QSpinBox *>(QStringLiteral("spinBox_2d"))),
          lineEdit_runTitle(form->findChild<QLineEdit *>(QStringLiteral("lineEdit_runTitle"))),
          lineEdit_duration(form->findChild<QLineEdit *>(QStringLiteral("lineEdit_duration"))),
          plainTextEdit_runDescription(
              form->findChild<QPlainTextEdit *>(QStringLiteral("plainTextEdit_runDescription"))),
          checkBox_repeat(form->findChild<QCheckBox *>(QStringLiteral("checkBox_repeat"))),
          comboBox_stopTrigger(form->findChild<QComboBox *>(QStringLiteral("comboBox_stopTrigger"))),
          timeEdit_durationMin(form->findChild<QTimeEdit *>(QStringLiteral("timeEdit_durationMin"))),
          timeEdit_durationSec(form->findChild<QTimeEdit *>(QStringLiteral("timeEdit_durationSec"))),
          stackedWidget_stop(form->findChild<QStackedWidget *>(QStringLiteral("stackedWidget_stop"))),
          stackedWidget_behaviorInputLabel(
              form->findChild<QStackedWidget *>(QStringLiteral("stackedWidget_behaviorInputLabel"))),
          stackedWidget_behaviorInput(
              form->findChild<QStackedWidget *>(QStringLiteral("stackedWidget_behaviorInput"))),
          label_execution(form->findChild<QLabel *>(QStringLiteral("label_execution"))),
          progressBar(form->findChild<QProgressBar *>(QStringLiteral("progressBar"))),
          progressBar_saveHist(form->findChild<QProgressBar *>(QStringLiteral("progressBar_saveHist"))),
          dateTimeEdit_start(form->findChild<QDateTimeEdit *>(QStringLiteral("dateTimeEdit_start"))),
          dateTimeEdit_stop(form->findChild<QDateTimeEdit *>(QStringLiteral("dateTimeEdit_stop"))),
          doubleSpinBox_avgRate(form->findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBox_avgRate")))
    {
    }
    // Owned by the form: they dangle once it is deleted, which is why cleanup resets ui right
    // after deleting the form.
    QPushButton *pushButton_start;
    QPushButton *pushButton_stop;
    QPushButton *pushButton_saveHist;
    QPushButton *pushButton_cancelHist;
    QPushButton *pushButton_charge;
    QPushButton *pushButton_voltage;
    QPushButton *pushButton_time;
    QPushButton *pushButton_pulse;
    QPushButton *pushButton_graphQV;
    QPushButton *pushButton_graphVT;
    QPushButton *pushButton_graphTQ;
    QSpinBox *spinBox_runNo;
    QSpinBox *spinBox_pulse;
    QSpinBox *spinBox_referencePulse;
    QSpinBox *spinBox_durationHour;
    QSpinBox *spinBox_eventCount;
    QSpinBox *spinBox_2d;
    QLineEdit *lineEdit_runTitle;
    QLineEdit *lineEdit_duration;
    QPlainTextEdit *plainTextEdit_runDescription;
    QCheckBox *checkBox_repeat;
    QComboBox *comboBox_stopTrigger;
    QTimeEdit *timeEdit_durationMin;
    QTimeEdit *timeEdit_durationSec;
    QStackedWidget *stackedWidget_stop;
    QStackedWidget *stackedWidget_behaviorInputLabel;
    QStackedWidget *stackedWidget_behaviorInput;
    QLabel *label_execution;
    QProgressBar *progressBar;
    QProgressBar *progressBar_saveHist;
    QDateTimeEdit *dateTimeEdit_start;
    QDateTimeEdit *dateTimeEdit_stop;
    QDoubleSpinBox *doubleSpinBox_avgRate;
};

// Drives a Repeat chain during which the user leaves a box open: every
// 20 ms it notes how many boxes of the watched kind are shown at once,
// unticks Repeat once the run-number box reaches lastRun (that run's start
// is then under way, so it is the last), answers at once the boxes of the
// run itself (not watched) and, once the chain is over, closes what stayed
// open, innermost first, so that no box's loop is left running and a
// failing check cannot hang the test.
class RepeatChainWatch : public QObject
{
public:
    // The timer starts here, so watching begins before the test clicks Start; watched decides
    // which boxes are counted and left open, and every other box is answered at once.
    RepeatChainWatch(QCheckBox *repeat, QSpinBox *runNo, int lastRun,
                     std::function<bool(const QMessageBox *)> watched)
        : m_repeat(repeat), m_runNo(runNo), m_lastRun(lastRun), m_watched(std::move(watched))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start(20);
    }

    // Largest number of watched boxes seen visible in a single tick; the tests expect 1, meaning
    // no watched box opened inside another.
    int mostAtOnce = 0;
    // QPointer, so a box deleted later reads as null instead of dangling; contains() compares
    // pointers, so each box is listed once.
    QList<QPointer<QMessageBox>> watchedBoxes;
    QStringList answeredAtOnce; // "title|text" of the other boxes
    QStringList closedAtTheEnd; // "title|text" of the boxes left open
    // Set once the run number reached lastRun and Repeat was unticked; together with an idle
    // status it marks the chain as over.
    bool unticked = false;
    // Set when the chain is over and no modal remains; the tests poll it with QTRY.
    bool done = false;

private:
    // One pass counts the visible watched boxes, unticks Repeat when due, then closes at most one
    // box, so nested boxes are closed one per tick from the inside out.
    void tick()
    {
        int shown = 0;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible() || !m_watched(box))
                continue;
            ++shown;
            if (!watchedBoxes.contains(box))
                watchedBoxes << box;
        }
        mostAtOnce = qMax(mostAtOnce, shown);
        // Uses >= so the untick happens even if the run number passes lastRun between ticks, and
        // happens only once.
        if (!unticked && m_runNo->value() >= m_lastRun) {
            m_repeat->setChecked(false);
            unticked = true;
        }
        // Each tick runs in the innermost box's loop, so that one goes.
        auto *modal = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Idle alone is not enough: requiring unticked keeps an idle status seen before the last
        // run from ending the watch early.
        const bool over = unticked && SharedObjects::executionStatus->status() == executionStatusTexts::idle;
        // A box of the run itself is answered with Ok at once and recorded as "title|text" for the
        // test's checks.
        if (modal && !m_watched(modal)) {
            answeredAtOnce << modal->windowTitle() + QLatin1Char('|') + modal->text();
            modal->done(QMessageBox::Ok);
        } else if (modal && over) {
            closedAtTheEnd << modal->windowTitle() + QLatin1Char('|') + modal->text();
            modal->done(QMessageBox::Ok);
        } else if (!QApplication::activeModalWidget() && over) {
            m_timer.stop();
            done = true;
        }
    }

    // Member timer, so it stops and goes away with the watch when the test returns.
    QTimer m_timer;
    QCheckBox *m_repeat;
    QSpinBox *m_runNo;
    int m_lastRun;
    std::function<bool(const QMessageBox *)> m_watched;
};

} // namespace

// ParamsWorkspace supplies params, ws and the workspace helpers (renewWorkspace, publishParams,
// settingsFilePath and the port helpers) used throughout.
class TestMeasForm : public QObject, ParamsWorkspace
{
    Q_OBJECT

    DigitizerEmulator *m_emulator = nullptr;
    // Made per test in init and also published as SharedObjects::deviceClient, which cleanup
    // clears before deleting it.
    DeviceClient *m_client = nullptr;
    // The shared status objects and analyser live for the whole test case, from initTestCase to
    // cleanupTestCase.
    ExecutionStatus *m_status = nullptr;
    GraphStatus *m_graphs = nullptr;
    Analyzer *m_analyzer = nullptr;
    MeasForm *m_form = nullptr;
    // Control pointers for the current m_form; rebuilt whenever makeForm runs.
    std::unique_ptr<FormControls> ui;
    // Path of the calibration file written in init; runAnalyzer uses it to set up analysers the
    // same way the form does.
    QString m_calibrationFile;

    // Settings file holding the next run's number, title and description; init and cleanup remove
    // it so each form starts from run 0 with empty texts.
    static QString runInfoPath() { return settingsFilePath(measFormTexts::runInfoFile); }

    // A new form plus a fresh lookup of its controls, sized to the same 632x545 that renderShot
    // uses.
    void makeForm()
    {
        m_form = new MeasForm;
        ui = std::make_unique<FormControls>(m_form);
        m_form->resize(632, 545);
    }

    // Runs are identified by number and date; the tests expect the runs the form records to carry
    // the current date.
    RunInfo runOfToday(int number) const { return RunInfo(number, QDate::currentDate()); }

    // A run brought to a phase the way the form brings it there.
    static MeasRun runIn(MeasRun::Phase phase)
    {
        using P = MeasRun::Phase;
        // Each phase is reached by calling MeasRun's transitions in their order and returning as
        // soon as the wanted phase is reached, so the run's state is the one the form itself would
        // have.
        MeasRun run;
        if (phase == P::idle)
            return run;
        run.begin();
        if (phase == P::starting)
            return run;
        run.acquisitionBegins();
        if (phase == P::awaiting)
            return run;
        run.startAnswered();
        if (phase == P::running)
            return run;
        // Stopping branches off a running run with stopBegins alone.
        if (phase == P::stopping) {
            run.stopBegins();
            return run;
        }
        // Every phase not handled above, draining and finishing among them, passes through
        // streamEnded; only finishing also gets finishBegins.
        run.streamEnded();
        if (phase == P::finishing)
            run.finishBegins();
        return run;
    }

    // Releases every kind of user, so a claim left by a test or by the form does not make the next
    // test's start find the analyser busy.
    void freeAnalyzer()
    {
        for (Analyzer::User user :
             { Analyzer::User::measurement, Analyzer::User::calibration, Analyzer::User::replay,
               Analyzer::User::eventSearch, Analyzer::User::histogramSet })
            m_analyzer->release(user);
    }

    // qWaitFor keeps processing events while polling, which the form needs in order to finish its
    // run; a timeout returns false, so callers wrap it in QVERIFY.
    bool waitForIdle(int timeoutMs = runTimeoutMs)
    {
        return QTest::qWaitFor([this] { return m_status->status() == executionStatusTexts::idle; },
                               timeoutMs);
    }

    // QFileInfo gives size 0 for a file that does not exist, so a run whose raw files were never
    // written sums to 0.
    qint64 rawBytes(const RunInfo &run) const
    {
        qint64 bytes = 0;
        for (int index : run.rawFileIndices())
            bytes += QFileInfo(run.rawFilePath(index)).size();
        return bytes;
    }

    // With VZ_SHOTS_DIR set, the form as drawn at its designed size.
    void renderShot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("VZ_SHOTS_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        m_form->show();
        m_form->resize(632, 545);
        QApplication::processEvents();
        m_form->grab().save(QDir(dir).filePath(name));
    }

    // All three limits are written, then updateMeasurementBehaviorWidgets pushes them into the
    // form's stop-trigger controls.
    void setStopTrigger(const QString &name, int duration, int totalPeaks)
    {
        params->measParams->stopTrigger = name;
        params->measParams->duration = duration;
        params->measParams->totalPeaks = totalPeaks;
        m_form->updateMeasurementBehaviorWidgets();
    }

    // An analyser set up as the form sets up its own for a run.
    std::unique_ptr<Analyzer> runAnalyzer() const
    {
        auto a = std::make_unique<Analyzer>();
        a->setSamplingInterval(params->deviceParams->samplingInterval());
        a->setAnalysisParams(*params->measPeakBinParams);
        a->setCalibrationParams(m_calibrationFile);
        if (!a->loadCalibration() || !a->prepare(true, false))
            return nullptr;
        return a;
    }

    // The histogram set saved with the run holds exactly what analysing the
    // run's raw files gives.
    void verifySavedSetIsTheRawFiles(const RunInfo &run)
    {
        QCOMPARE(run.relatedHistogramCount(), 1);
        const int id = run.relatedHistogramAt(0);
        std::unique_ptr<Analyzer> saved = runAnalyzer();
        std::unique_ptr<Analyzer> replay = runAnalyzer();
        QVERIFY(saved && replay);
        QVERIFY(saved->loadHistograms(HistogramsInfo(id).dir(), id));
        for (int index : run.rawFileIndices()) {
            QFile file(run.rawFilePath(index));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray records = file.readAll();
            // Integer division turns bytes into whole records; a trailing partial record would not
            // be analysed.
            replay->analyzeEvents(records.constData(), int(records.size() / recordSize));
        }
        QCOMPARE(replay->analyzedEventCount(), run.eventCount());
        const QString difference = histogramDifference(*saved, *replay);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

private slots:
    void initTestCase()
    {
        // Params are published before the shared objects exist, and the three pointers are set in
        // SharedObjects for the form and dialogs to read.
        publishParams();
        m_status = new ExecutionStatus;
        m_graphs = new GraphStatus;
        m_analyzer = new Analyzer;
        SharedObjects::executionStatus = m_status;
        SharedObjects::graphStatus = m_graphs;
        SharedObjects::analyzer = m_analyzer;
    }
    void cleanupTestCase()
    {
        // Pointers are cleared before the objects are deleted, in reverse order of creation, and
        // params are withdrawn last.
        SharedObjects::analyzer = nullptr;
        SharedObjects::graphStatus = nullptr;
        SharedObjects::executionStatus = nullptr;
        delete m_analyzer;
        delete m_graphs;
        delete m_status;
        withdrawParams();
    }
    void init()
    {
        // A new empty workspace per test, so no run folder or histogram set from a previous test
        // is seen.
        QVERIFY(renewWorkspace());
        QFile::remove(runInfoPath());
        m_emulator = new DigitizerEmulator;
        QVERIFY(m_emulator->start());
        // 400 is the default rate; wholeRun overrides it per row, where 0 means as fast as the
        // reader reads.
        m_emulator->setRate(400);
        // The device client is aimed at the emulator on localhost through its actual UDP and TCP
        // ports.
        params->targetIPParams->ip = QHostAddress(QHostAddress::LocalHost).toIPv4Address();
        params->targetIPParams->udpPort = m_emulator->udpPort();
        params->targetIPParams->tcpPort = m_emulator->tcpPort();
        params->deviceParams->setSamplingRateIndex(0);
        params->storageParams->enableStoring = true;
        params->storageParams->autoSaveHistogram = true;
        params->storageParams->maxFileSize = 1000;
        *params->measPeakBinParams = benchAnalysisParams();
        // A freshly allocated table is saved as the run calibration file, so every run starts with
        // a calibration file that loads.
        CalibrationTable zero;
        zero.allocate();
        m_calibrationFile = ws->filePath(QStringLiteral("calibration/zero.clb2"));
        ws->mkdir(QStringLiteral("calibration"));
        QVERIFY(zero.save(m_calibrationFile));
        params->measCalibrationParams->calibrationFile = m_calibrationFile;
        // Repeat off and a manual stop trigger, so no test starts a chain or stops a run unless it
        // sets that up itself.
        params->measParams->repeat = false;
        params->measParams->stopTrigger = stopTriggerNames::manual;
        m_status->setStatus(executionStatusTexts::idle);
        m_graphs->setStatus(graphStatusTexts::noData);
        // The client is made after the params are set, since it is given them; the form comes
        // last, so it reads the params and finds no next-run file.
        m_client = new DeviceClient(params);
        SharedObjects::deviceClient = m_client;
        makeForm();
    }
    void cleanup()
    {
        // The form goes first and ui right after, since ui points into it; its deletion writes the
        // next-run file, which is why that file is removed again below.
        delete m_form;
        m_form = nullptr;
        ui.reset();
        // The shared pointer is cleared before the client is deleted, and the emulator goes last.
        SharedObjects::deviceClient = nullptr;
        delete m_client;
        m_client = nullptr;
        delete m_emulator;
        m_emulator = nullptr;
        QFile::remove(runInfoPath());
        freeAnalyzer();
    }

    // --- a whole run against the emulator ------------------------------

    void wholeRun_data()
    {
        // Each row picks a stop trigger with both limits; the unused one is set high enough (3600
        // s or 1000 peaks) not to matter.
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("totalPeaks");
        QTest::addColumn<double>("rate"); // 0: as fast as the reader reads
        QTest::addColumn<bool>("sendingBefore");
        QTest::newRow("duration") << stopTriggerNames::duration << 1 << 1000 << 400.0 << false;
        // Total peaks with a 3600 s duration: only the 800-peak count can end this run within the
        // timeout.
        QTest::newRow("total peaks") << stopTriggerNames::totalPeaks << 3600 << 800 << 400.0 << false;
        QTest::newRow("duration, full speed") << stopTriggerNames::duration << 1 << 1000 << 0.0 << false;
        QTest::newRow("total peaks, full speed")
            << stopTriggerNames::totalPeaks << 3600 << 800 << 0.0 << false;
        // Left sending by an earlier session: what comes before this run's
        // start belongs to no run.
        QTest::newRow("digitizer already sending") << stopTriggerNames::duration << 1 << 1000 << 0.0 << true;
    }
    // The whole path of a run: start by click, run to its trigger, finish, save histograms, then
    // check the files, the counts and the next-run state.
    void wholeRun()
    {
        QFETCH(QString, trigger);
        QFETCH(int, duration);
        QFETCH(int, totalPeaks);
        QFETCH(double, rate);
        QFETCH(bool, sendingBefore);
        m_emulator->setRate(rate);
        // The emulator starts acquiring before the run's start, as if an earlier session had left
        // it sending.
        if (sendingBefore)
            m_emulator->setAcquiring(true);
        setStopTrigger(trigger, duration, totalPeaks);
        ui->spinBox_runNo->setValue(5);
        ui->lineEdit_runTitle->setText(QStringLiteral("Cosmic rays"));
        ui->plainTextEdit_runDescription->setPlainText(QStringLiteral("PMT 1 to 8\nat 1.9 kV"));
        QSignalSpy started(m_form, &MeasForm::measurementStarted);

        // The click's start runs synchronously: by the time it returns, measurementStarted has
        // been emitted and the status is running.
        QTest::mouseClick(ui->pushButton_start, Qt::LeftButton);
        QCOMPARE(started.size(), 1);
        QCOMPARE(m_status->status(), executionStatusTexts::running);
        QCOMPARE(m_graphs->status(), graphStatusTexts::measurement);
        QVERIFY(!ui->pushButton_start->isEnabled());
        // No replay, search or set may use the analyser meanwhile.
        QCOMPARE(m_analyzer->user(), Analyzer::User::measurement);
        QVERIFY(waitForIdle());

        // The save's outcome arrives after the finish.
        QTRY_COMPARE(ui->progressBar_saveHist->value(), 100);
        QVERIFY(m_analyzer->isFree());
        const RunInfo run = runOfToday(5);
        QVERIFY(QFileInfo::exists(run.parameterPath()));
        QVERIFY(QFileInfo::exists(run.analysisParameterPath()));
        RunInfo stored = run;
        QVERIFY(stored.loadInformation());
        QCOMPARE(stored.title(), QStringLiteral("Cosmic rays"));
        QCOMPARE(stored.description(), QStringLiteral("PMT 1 to 8\nat 1.9 kV"));
        // The stored count, the analyser's, the client's and the raw bytes all agree, so every
        // event was both analysed and written exactly once, and nothing sent before the start was
        // counted.
        QVERIFY(stored.eventCount() > 0);
        QCOMPARE(stored.eventCount(), m_analyzer->analyzedEventCount());
        QCOMPARE(stored.eventCount(), qint64(m_client->eventCount));
        QCOMPARE(rawBytes(run), stored.eventCount() * recordSize);
        verifySavedSetIsTheRawFiles(stored);
        // The run's end stopped the digitizer, including the row where it was sending before.
        QVERIFY(!m_emulator->isAcquiring());
        if (trigger == stopTriggerNames::totalPeaks)
            QVERIFY(m_analyzer->totalPeakCount() >= totalPeaks);
        else
            QVERIFY(stored.begin().msecsTo(stored.end()) >= 1000);

        // The number advances from 5 to 6, and the next-run file holds 6 with the same title for
        // the next form.
        QCOMPARE(ui->spinBox_runNo->value(), 6);
        QCOMPARE(ui->progressBar->value(), 100);
        QCOMPARE(ui->spinBox_eventCount->value(), int(stored.eventCount()));
        RunInfo next;
        QVERIFY(next.readInformation(runInfoPath(), false));
        QCOMPARE(next.number(), 6);
        QCOMPARE(next.title(), QStringLiteral("Cosmic rays"));
        QVERIFY(ui->pushButton_start->isEnabled());
        QVERIFY(!ui->pushButton_stop->isEnabled());
        QVERIFY(m_form->histogramsSaved);
        // The data tag becomes the file name with spaces turned into underscores.
        renderShot(QStringLiteral("measform_%1.png")
                       .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')));
    }

    // Repeat follows a run stopped by its trigger; Stop unticks Repeat and
    // ends the chain.
    void repeatStartsTheNextRun()
    {
        // Runs of 1 s with Repeat ticked, starting at run 11.
        setStopTrigger(stopTriggerNames::duration, 1, 1000);
        params->measParams->repeat = true;
        m_form->updateMeasurementBehaviorWidgets();
        ui->spinBox_runNo->setValue(11);
        ui->lineEdit_runTitle->setText(QStringLiteral("Source scan"));
        ui->plainTextEdit_runDescription->setPlainText(QStringLiteral("Na-22 at 10 cm"));
        QSignalSpy started(m_form, &MeasForm::measurementStarted);

        QTest::mouseClick(ui->pushButton_start, Qt::LeftButton);
        // Two starts: run 11 ended by its duration and Repeat started run 12.
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 2, runTimeoutMs);
        // The second run lasts until Stop.
        params->measParams->duration = 3600;
        // The spin box already shows 12 while run 12 is under way.
        QCOMPARE(ui->spinBox_runNo->value(), 12);
        QTRY_VERIFY_WITH_TIMEOUT(ui->pushButton_stop->isEnabled(), runTimeoutMs);
        // Longer than the first run's 1 s duration, so a second run still going shows that it did
        // not stop at 1 s.
        QTest::qWait(1100);
        renderShot(QStringLiteral("measform_running.png"));
        QTest::mouseClick(ui->pushButton_stop, Qt::LeftButton);
        // Stop unticks Repeat both on the form and in the params.
        QVERIFY(!ui->checkBox_repeat->isChecked());
        QVERIFY(!params->measParams->repeat);
        QVERIFY(waitForIdle());
        // An extra wait lets a wrongly chained third start show up before the count is checked.
        QTest::qWait(300);
        QCOMPARE(started.size(), 2);
        QCOMPARE(ui->spinBox_runNo->value(), 13);
        // No folder for run 13: the chain ended at 12 and the number merely advanced.
        QVERIFY(!runOfToday(13).runDirExists());
        // Each run has its own histogram set, although the first one's save
        // reported back while the second run was already under way.
        QTRY_COMPARE(ui->progressBar_saveHist->value(), 100);
        QList<int> sets;
        for (int number : { 11, 12 }) {
            RunInfo run = runOfToday(number);
            QVERIFY(run.loadInformation());
            QCOMPARE(run.relatedHistogramCount(), 1);
            QCOMPARE(run.title(), QStringLiteral("Source scan"));
            QCOMPARE(run.description(), QStringLiteral("Na-22 at 10 cm"));
            sets << run.relatedHistogramAt(0);
        }
        // Two runs, two distinct set ids, although the first save reported back during run 12.
        QVERIFY(sets.at(0) != sets.at(1));
        // Both runs' sets are saved, so Save is not offered.
        QVERIFY(!ui->pushButton_saveHist->isEnabled());
    }

    // The old folder goes, with everything in it, and the run is made anew.
    void overwriteReplacesTheRun()
    {
        setStopTrigger(stopTriggerNames::duration, 1, 1000);
        const RunInfo run = runOfToday(8);
        // Run 8's folder already exists with a stray raw file at index 7, which a fresh 1 s run
        // would not write.
        run.makeRunDir();
        const QString stray = run.rawFilePath(7);
        QVERIFY(ws->writeFile(QDir(ws->path()).relativeFilePath(stray), "old"));
        ui->spinBox_runNo->setValue(8);
        ModalAnswerer answerer;
        // The next box is answered with its Overwrite button, and its text is kept for the check
        // below.
        answerer.answerNext(QStringLiteral("Overwrite"));
        QTest::mouseClick(ui->pushButton_start, Qt::LeftButton);
        QCOMPARE(answerer.text(),
                 QStringLiteral("The run already exists. Do you want to overwrite the run?"));
        QCOMPARE(m_status->status(), executionStatusTexts::running);
        QVERIFY(waitForIdle());
        // The stray file is gone while the new run's information and first raw file exist, so the
        // folder was replaced and not merged.
        QVERIFY(!QFileInfo::exists(stray));
        QVERIFY(QFileInfo::exists(run.informationPath()));
        QVERIFY(QFileInfo::exists(run.rawFilePath(0)));
        QCOMPARE(ui->spinBox_runNo->value(), 9);
    }

    // --- the start's failures -------------------------------------------

    void startFailure_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // Each row names a cause set up in startFailure and the title and text of the box that
        // cause is expected to open.
        QTest::newRow("no digitizer") << "no digitizer"
                                      << "warning"
                                      << "wrong IP address or UDP port.";
        QTest::newRow("no calibration file") << "no calibration file"
                                             << "warning"
                                             << "Calibration file is not specified. Edit analysis parameter.";
        // The %1 in this text is filled in by startFailure with the broken file's path.
        QTest::newRow("calibration file unreadable")
            << "unreadable"
            << "warning"
            << "Cannot load the calibration file \"%1\". Edit analysis parameter.";
        QTest::newRow("run exists, not overwritten")
            << "run exists"
            << "question"
            << "The run already exists. Do you want to overwrite the run?";
    }
    void startFailure()
    {
        QFETCH(QString, cause);
        QFETCH(QString, title);
        QFETCH(QString, text);
        const RunInfo run = runOfToday(3);
        ui->spinBox_runNo->setValue(3);
        // A UDP port where no digitizer answers.
        if (cause == "no digitizer") {
            params->targetIPParams->udpPort = silentUdpPort();
        } else if (cause == "no calibration file") {
            params->measCalibrationParams->calibrationFile.clear();
        } else if (cause == "unreadable") {
            // Content that does not parse as a calibration file.
            QVERIFY(ws->writeFile(QStringLiteral("calibration/broken.clb2"), "{ not json"));
            params->measCalibrationParams->calibrationFile
                = ws->filePath(QStringLiteral("calibration/broken.clb2"));
            text = text.arg(params->measCalibrationParams->calibrationFile);
        } else {
            // Run 3's folder already holds an information file reading "kept", so the start asks
            // whether to overwrite.
            run.makeRunDir();
            QVERIFY(ws->writeFile(QDir(ws->path()).relativeFilePath(run.informationPath()), "kept"));
        }
        ModalAnswerer answerer;
        // The answerer records the next box's title, text and buttons for the checks below.
        answerer.answerNext(QString(), 10000);
        QSignalSpy started(m_form, &MeasForm::measurementStarted);

        QTest::mouseClick(ui->pushButton_start, Qt::LeftButton);
        QVERIFY(answerer.answered());
        QCOMPARE(answerer.title(), title);
        QCOMPARE(answerer.text(), text);
        if (cause == "run exists") {
            QStringList buttons = answerer.buttons();
            // Sorted so the check does not depend on the order of the box's buttons.
            buttons.sort();
            QCOMPARE(buttons, (QStringList { "Cancel", "Overwrite" }));
        }
        // Nothing started: no signal, status idle, Start offered, number still 3 and the emulator
        // not acquiring.
        QCOMPARE(started.size(), 0);
        QCOMPARE(m_status->status(), executionStatusTexts::idle);
        QVERIFY(ui->pushButton_start->isEnabled());
        QCOMPARE(ui->spinBox_runNo->value(), 3);
        QVERIFY(!m_emulator->isAcquiring());
        // A refused overwrite leaves the old information file in place; every other failure leaves
        // no run folder at all.
        if (cause == "run exists")
            QCOMPARE(QFile(run.informationPath()).open(QIODevice::ReadOnly), true);
        else
            QVERIFY(!run.runDirExists());
    }

    // --- mended faults --------------------------------------------------

    // The digitizer refuses the start command after the stream opened: the
    // user is told, the run ends and Repeat does not start another.
    void refusedStartEndsTheRepeat()
    {
        // Repeat with the manual trigger from init: only the failed start can end this run.
        params->measParams->repeat = true;
        m_form->updateMeasurementBehaviorWidgets();
        ui->spinBox_runNo->setValue(20);
        QSignalSpy started(m_form, &MeasForm::measurementStarted);
        ModalAnswerer answerer;
        answerer.answerNext(QString(), runTimeoutMs);

        QTest::mouseClick(ui->pushButton_start, Qt::LeftButton);
        // The start command is the first write of register 4 from here on.
        m_emulator->injectFaultAt(4, DigitizerEmulator::Fault::BusError, 1);
        QVERIFY(waitForIdle());
        // Time for a wrongly chained Repeat start to show up before the checks.
        QTest::qWait(300);
        QCOMPARE(answerer.title(), QStringLiteral("warning"));
        QCOMPARE(answerer.text(), QStringLiteral("wrong IP address or UDP port."));
        QVERIFY(!ui->checkBox_repeat->isChecked());
        // The run had already started and is recorded with its information file, so it counts once
        // and the number advances to 21, but Repeat was unticked and no second run came.
        QCOMPARE(started.size(), 1);
        QCOMPARE(ui->spinBox_runNo->value(), 21);
        QVERIFY(QFileInfo::exists(runOfToday(20).informationPath()));
    }

    // While the stream does not come up, Stop is offered; it unticks Repeat
    // and the run ends without a next one.
    void stopWhileWaitingForTheStream()
    {
        // The stream's TCP port is set to this object's port, so the stream does not come up.
        UnansweredTcpPort unanswered;
        QVERIFY(unanswered.port());
        params->targetIPParams->tcpPort = unanswered.port();
        params->measParams->repeat = true;
        m_form->updateMeasurementBehaviorWidgets();
        ui->spinBox_runNo->setValue(30);
        QSignalSpy started(m_form, &MeasForm::measurementStarted);

        QTest::mouseClick(ui->pushButton_start, Qt::LeftButton);
        // Right after the click the run waits in the awaiting phase, with Stop offered and Start
        // not.
        QCOMPARE(m_status->status(), executionStatusTexts::running);
        QCOMPARE(m_form->m_run.phase(), MeasRun::Phase::awaiting);
        QVERIFY(ui->pushButton_stop->isEnabled());
        QVERIFY(!ui->pushButton_start->isEnabled());
        // After more than a second of waiting the run is still running, not failed.
        QTest::qWait(1200);
        QCOMPARE(m_status->status(), executionStatusTexts::running);

        ModalAnswerer answerer; // the reader's own "Aborted"
        answerer.answerNext(QString(), runTimeoutMs);
        QTest::mouseClick(ui->pushButton_stop, Qt::LeftButton);
        QVERIFY(!ui->checkBox_repeat->isChecked());
        // A 10 s bound for the run's end once Stop was clicked.
        QVERIFY(waitForIdle(10000));
        QTest::qWait(300);
        QCOMPARE(started.size(), 1);
        QCOMPARE(ui->spinBox_runNo->value(), 31);
    }

    // The digitizer does not answer the start command: the window goes on
    // answering while the protocol's retries run out, then the run ends
    // with the warning.
    void unansweredStartKeepsTheWindowAnswering()
    {
        // Autosave is off, so no save's outcome follows the run's end.
        params->storageParams->autoSaveHistogram = false;
        // Sets the UDP thread's per-try timeout to unansweredTrySeconds for the protocol's
        // retries.
        m_client->udpThread->setTimeout(unansweredTrySeconds);
        ui->spinBox_runNo->setValue(50);
        ModalAnswerer answerer;
        answerer.answerNext(QString(), runTimeoutMs);

        QTest::mouseClick(ui->pushButton_start, Qt::LeftButton);
        // The start command is the first write of register 4 from here on.
        m_emulator->injectFaultAt(4, DigitizerEmulator::Fault::Drop, 3);
        // Records the longest pause between event-loop turns from here on, to check that waiting
        // for the start's answer never blocked the window for longer than standStillLimitMs.
        const EventLoopGaps gaps;
        QVERIFY(waitForIdle());
        QVERIFY2(gaps.longestMs() <= standStillLimitMs,
                 qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(gaps.longestMs())));
        QVERIFY(answerer.answered());
        QCOMPARE(answerer.title(), QStringLiteral("warning"));
        QCOMPARE(answerer.text(), QStringLiteral("wrong IP address or UDP port."));
        // One warning only, however many retries went out.
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(ui->spinBox_runNo->value(), 51);
        QVERIFY(!m_emulator->isAcquiring());
    }

    // The calibration dialog starts the digitizer through the same device
    // client; its failed start is not the measurement's.
    void calibrationStartLeavesRepeatAlone()
    {
        params->measParams->repeat = true;
        m_form->updateMeasurementBehaviorWidgets();
        QVERIFY(ui->checkBox_repeat->isChecked());
        // No digitizer at the address the device client talks to.
        m_client->udpThread->setHostIfChanged(QHostAddress(QHostAddress::LocalHost), silentUdpPort());
        CalibrationDialog calibration;
        // The question, then the warning, whenever it comes.
        ModalAnswerer warning;
        bool asked = false;
        // The handler takes the calibration's first box, arms the warning answerer before pressing
        // Start, and so the warning that follows is answered whenever it comes.
        onNextModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            asked = true;
            warning.answerNext(QString(), runTimeoutMs);
            for (QAbstractButton *b : box->buttons())
                if (b->text() == QStringLiteral("Start"))
                    b->click();
        });
        QTest::mouseClick(calibration.findChild<QPushButton *>(QStringLiteral("pushButton_createData")),
                          Qt::LeftButton);
        QVERIFY(asked);
        QTRY_VERIFY_WITH_TIMEOUT(warning.answered(), runTimeoutMs);
        QCOMPARE(warning.text(), QStringLiteral("wrong IP address or UDP port."));
        // Time for a failure wrongly routed to the measurement to untick Repeat.
        QTest::qWait(100);
        // Repeat is still ticked on the form and in the params, and the status is back to idle.
        QVERIFY(ui->checkBox_repeat->isChecked());
        QVERIFY(params->measParams->repeat);
        QCOMPARE(m_status->status(), executionStatusTexts::idle);
    }

    // Stop is handled after the reader connected but before its report of
    // the connection: no start may go out after the stop.
    void stopBeforeTheConnectionIsReported()
    {
        // Full speed with acquisition already on, so data is in flight the moment the reader
        // connects.
        params->storageParams->autoSaveHistogram = false;
        m_emulator->setRate(0);
        // Sending already, so that the reader reads from its first moment.
        m_emulator->setAcquiring(true);
        QList<bool> changes;
        // Queued, so each acquisition change is recorded in this thread as the event loop turns.
        connect(
            m_emulator, &DigitizerEmulator::acquisitionChanged, this, [&changes](bool on) { changes << on; },
            Qt::QueuedConnection);
        ui->spinBox_runNo->setValue(60);
        QTest::mouseClick(ui->pushButton_start, Qt::LeftButton);

        // This thread turns no event loop here, so the reader's report waits
        // in its queue. 2000 blocks (65 MB) are far more than the sockets
        // hold in front of a reader that does not read: they have gone out
        // only once the reader reads, that is after it reported.
        const qint64 sentBefore = m_emulator->blocksSent();
        QElapsedTimer clock;
        clock.start();
        // Busy-waits without processing events, up to runTimeoutMs; the test's own comment
        // explains why 2000 blocks show the reader has read.
        while (m_emulator->blocksSent() < sentBefore + 2000 && clock.elapsed() < runTimeoutMs)
            QThread::msleep(10);
        QVERIFY2(m_emulator->blocksSent() >= sentBefore + 2000, "the reader did not read the stream");
        QVERIFY(ui->pushButton_stop->isEnabled());
        // click() directly, with the reader's report still queued behind it.
        ui->pushButton_stop->click();
        QVERIFY(waitForIdle());
        // The only change is the stop: a true anywhere would mean a start command went out after
        // the stop.
        QTRY_COMPARE(changes, QList<bool> { false });
        QTest::qWait(300);
        // A further wait checks no late start arrives.
        QCOMPARE(changes, QList<bool> { false });
        QVERIFY(!m_emulator->isAcquiring());
        // Nothing of the run was started, so nothing belongs to it.
        RunInfo run = runOfToday(60);
        // The run is recorded with zero events and no raw bytes, and the number still advances to
        // 61.
        QVERIFY(run.loadInformation());
        QCOMPARE(run.eventCount(), qint64(0));
        QCOMPARE(rawBytes(run), qint64(0));
        QCOMPARE(ui->spinBox_runNo->value(), 61);
    }

    // A stream that fails at once, with Repeat ticked: the runs go on while
    // the first error box is open, and no second box opens inside it.
    void oneStreamErrorBoxAtATime()
    {
        // A closed TCP port, so each run's stream fails as soon as it is opened.
        params->targetIPParams->tcpPort = closedTcpPort();
        params->storageParams->autoSaveHistogram = false;
        params->measParams->repeat = true;
        m_form->updateMeasurementBehaviorWidgets();
        ui->spinBox_runNo->setValue(40);

        // Watches boxes titled "error" and unticks Repeat once run 43 is reached, so runs 40 to 43
        // make four runs.
        RepeatChainWatch watch(ui->checkBox_repeat, ui->spinBox_runNo, 43, [](const QMessageBox *box) {
            return box->windowTitle() == QLatin1String("error");
        });
        QTest::mouseClick(ui->pushButton_start, Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(watch.done, "four runs and every box closed", 60000);
        // One error box ever, left open until the end and then closed, and no other box came up to
        // be answered.
        QCOMPARE(watch.mostAtOnce, 1);
        QCOMPARE(watch.watchedBoxes.size(), 1);
        QCOMPARE(watch.closedAtTheEnd.size(), 1);
        QVERIFY(watch.answeredAtOnce.isEmpty());
        QVERIFY(waitForIdle());
        // Run 42 was recorded while the first error box was still open.
        QVERIFY(QFileInfo::exists(runOfToday(42).informationPath()));
    }

    // --- the controls ---------------------------------------------------

    void enablingRules_data()
    {
        using P = MeasRun::Phase;
        using U = Analyzer::User;
        // Each row forces a run phase, a save in progress or not, whether the histograms are
        // saved, and another analyser user, then lists the expected enabled states as 0 or 1.
        QTest::addColumn<MeasRun::Phase>("phase");
        QTest::addColumn<bool>("saving");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<Analyzer::User>("user"); // besides the run's own
        // start, stop, save, cancel, inputs, stop page
        QTest::addColumn<QList<int>>("expected");
        // Idle and saved: Start and the inputs only; the stop page index is 1 whenever the inputs
        // are enabled.
        QTest::newRow("idle, saved") << P::idle << false << true << U::none
                                     << QList<int> { 1, 0, 0, 0, 1, 1 };
        QTest::newRow("idle, not saved")
            << P::idle << false << false << U::none << QList<int> { 1, 0, 1, 0, 1, 1 };
        // A save in progress offers Cancel only, even while idle.
        QTest::newRow("idle, saving")
            << P::idle << true << false << U::none << QList<int> { 0, 0, 0, 1, 1, 1 };
        QTest::newRow("starting") << P::starting << false << false << U::none
                                  << QList<int> { 0, 0, 0, 0, 1, 1 };
        // Once the start is answered or awaited, only Stop remains, and the stop page switches to
        // index 0.
        QTest::newRow("start answer awaited")
            << P::awaiting << false << false << U::none << QList<int> { 0, 1, 0, 0, 0, 0 };
        QTest::newRow("running") << P::running << false << false << U::none
                                 << QList<int> { 0, 1, 0, 0, 0, 0 };
        QTest::newRow("running, last run's save outcome awaited")
            << P::running << true << false << U::none << QList<int> { 0, 1, 0, 0, 0, 0 };
        // Stopping and draining offer nothing at all.
        QTest::newRow("stopping") << P::stopping << false << false << U::none
                                  << QList<int> { 0, 0, 0, 0, 0, 0 };
        QTest::newRow("draining") << P::draining << false << false << U::none
                                  << QList<int> { 0, 0, 0, 0, 0, 0 };
        QTest::newRow("finishing") << P::finishing << false << false << U::none
                                   << QList<int> { 0, 0, 0, 0, 1, 1 };
        // Another user of the analyser: neither a run nor a save may begin.
        QTest::newRow("calibration") << P::idle << false << false << U::calibration
                                     << QList<int> { 0, 0, 0, 0, 1, 1 };
        QTest::newRow("replay") << P::idle << false << false << U::replay << QList<int> { 0, 0, 0, 0, 1, 1 };
        QTest::newRow("event search")
            << P::idle << false << false << U::eventSearch << QList<int> { 0, 0, 0, 0, 1, 1 };
        QTest::newRow("log book's set")
            << P::idle << false << false << U::histogramSet << QList<int> { 0, 0, 0, 0, 1, 1 };
    }
    void enablingRules()
    {
        QFETCH(MeasRun::Phase, phase);
        QFETCH(bool, saving);
        QFETCH(bool, saved);
        QFETCH(Analyzer::User, user);
        QFETCH(QList<int>, expected);
        // Graph status measurement, so Save depends only on the run's phase, the save flag and
        // histogramsSaved.
        m_graphs->setStatus(graphStatusTexts::measurement);
        // The form's run is replaced directly, without going through a start.
        m_form->m_run = runIn(phase);
        QCOMPARE(m_form->m_run.phase(), phase);
        if (saving)
            m_form->m_run.saveBegins();
        m_form->histogramsSaved = saved;
        m_form->updateMeasurementWidgets();
        if (user != Analyzer::User::none)
            QVERIFY(m_analyzer->claim(user)); // the form follows the change by itself

        QCOMPARE(int(ui->pushButton_start->isEnabled()), expected.at(0));
        QCOMPARE(int(ui->pushButton_stop->isEnabled()), expected.at(1));
        QCOMPARE(int(ui->pushButton_saveHist->isEnabled()), expected.at(2));
        QCOMPARE(int(ui->pushButton_cancelHist->isEnabled()), expected.at(3));
        for (QWidget *input : QList<QWidget *> {
                 ui->spinBox_runNo, ui->lineEdit_runTitle, ui->plainTextEdit_runDescription,
                 ui->checkBox_repeat, ui->comboBox_stopTrigger, ui->spinBox_pulse, ui->spinBox_referencePulse,
                 ui->spinBox_durationHour, ui->timeEdit_durationMin, ui->timeEdit_durationSec })
            QCOMPARE(int(input->isEnabled()), expected.at(4));
        QCOMPARE(ui->stackedWidget_stop->currentIndex(), expected.at(5));
        // A start that comes anyway (Repeat's) leaves alone a run under way
        // and an analyser another user has; the latter is told.
        if (phase != MeasRun::Phase::idle || user != Analyzer::User::none) {
            QSignalSpy started(m_form, &MeasForm::measurementStarted);
            ModalAnswerer answerer;
            answerer.answerNext(QString(), 10000);
            m_form->startMeasurement();
            QCOMPARE(started.size(), 0);
            QCOMPARE(m_form->m_run.phase(), phase);
            QCOMPARE(answerer.answered(), user != Analyzer::User::none);
            if (answerer.answered())
                QCOMPARE(answerer.text(), Analyzer::busyText(user));
        }
        // Drops the claim taken above, so the next row starts with a free analyser.
        freeAnalyzer();
    }

    void closeWaitsForTheRun_data()
    {
        using P = MeasRun::Phase;
        QTest::addColumn<MeasRun::Phase>("phase");
        QTest::addColumn<bool>("saving");
        QTest::newRow("idle, save outcome awaited") << P::idle << true;
        QTest::newRow("starting") << P::starting << false;
        QTest::newRow("start answer awaited") << P::awaiting << false;
        QTest::newRow("running") << P::running << false;
        QTest::newRow("stopping") << P::stopping << false;
        QTest::newRow("draining") << P::draining << false;
        QTest::newRow("finishing") << P::finishing << false;
    }
    // A window that is closing begins no run, and is told it may close
    // only once the run is at rest and its save's outcome is in.
    void closeWaitsForTheRun()
    {
        QFETCH(MeasRun::Phase, phase);
        QFETCH(bool, saving);
        m_form->m_run = runIn(phase);
        if (saving)
            m_form->m_run.saveBegins();
        m_form->m_run.closeRequested();
        m_form->updateMeasurementWidgets();
        QSignalSpy ready(m_form, &MeasForm::closeReady);
        QSignalSpy started(m_form, &MeasForm::measurementStarted);

        QVERIFY(!ui->pushButton_start->isEnabled());
        m_graphs->setStatus(graphStatusTexts::measurement);
        // Clears the emulator's request log, so any request from a start that should not happen
        // would show below.
        m_emulator->clearRequests();
        ModalAnswerer unexpected;
        unexpected.answerNext(QString(), 10000);
        m_form->startMeasurement();
        QCOMPARE(started.size(), 0);
        // No box came up; if one did, its text becomes the failure message.
        QVERIFY2(!unexpected.answered(), qPrintable(unexpected.text()));
        QCOMPARE(m_form->m_run.phase(), phase);
        // Not a step of a start was taken: the digitizer was not asked and
        // the histograms are the last run's still.
        QVERIFY(m_emulator->requests().isEmpty());
        QCOMPARE(m_graphs->status(), graphStatusTexts::measurement);
        // Asking for close readiness emits nothing while the run is not at rest or a save is
        // pending.
        m_form->reportCloseReady();
        QCOMPARE(ready.size(), 0);
        if (saving) {
            // A failed save's outcome ends the wait of the saving row, and closeReady is emitted
            // once; the other rows stay not ready.
            m_form->onSavingHistogramsFinished(false, -1);
            QCOMPARE(ready.size(), 1);
        }
    }

    void closeInsideABoxOfTheStart_data()
    {
        // Each row picks which of the start's boxes is open when the close comes, and whether the
        // run's files get written before it.
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("recorded"); // the run's files were written
        QTest::newRow("overwrite question") << "overwrite" << false;
        QTest::newRow("information file warning") << "information file" << false;
        // A box opened by a receiver of measurementStarted(), as the log
        // book's run list may.
        QTest::newRow("box of the start's report") << "report" << true;
    }
    // The window is closed while one of the start's boxes is open: the
    // start goes no further, no start command reaches the digitizer, and
    // the window is told it may close.
    void closeInsideABoxOfTheStart()
    {
        // Each row ends with a closed window, an idle run and a free analyser, with no start
        // command sent.
        QFETCH(QString, box);
        QFETCH(bool, recorded);
        const UnansweredModalGuard noOtherBox;
        params->measParams->repeat = true;
        m_form->updateMeasurementBehaviorWidgets();
        ui->spinBox_runNo->setValue(70);
        const RunInfo run = runOfToday(70);
        if (box == "overwrite") {
            run.makeRunDir();
            QVERIFY(ws->writeFile(QDir(ws->path()).relativeFilePath(run.informationPath()), "kept"));
        } else if (box == "information file") {
            // No run folder can be made where a file stands.
            QVERIFY(ws->writeFile(QStringLiteral("measurement"), "in the way"));
        }
        QMetaObject::Connection report;
        // Connected only for the report row and disconnected right after the click, so the box
        // appears once.
        if (box == "report")
            report = connect(m_form, &MeasForm::measurementStarted, this, [this] {
                QMessageBox::warning(m_form, QStringLiteral("warning"), QStringLiteral("report"));
            });
        QSignalSpy ready(m_form, &MeasForm::closeReady);
        QSignalSpy started(m_form, &MeasForm::measurementStarted);
        QStringList texts;
        // The handler records the box's text, then asks the form to end the run for a close the
        // way the main window does; false means the form is not ready yet. Then it presses
        // Overwrite or OK.
        onNextModal([&](QWidget *w) {
            auto *message = qobject_cast<QMessageBox *>(w);
            QVERIFY(message);
            texts << message->text();
            // As the main window's close does.
            QVERIFY(!m_form->endRunForClose());
            const QString answer = box == "overwrite" ? QStringLiteral("Overwrite") : QStringLiteral("OK");
            for (QAbstractButton *b : message->buttons())
                if (b->text() == answer)
                    b->click();
        });
        m_emulator->clearRequests();
        QTest::mouseClick(ui->pushButton_start, Qt::LeftButton);
        disconnect(report);
        // The window is told it may close once the start has unwound.
        QTRY_COMPARE(ready.size(), 1);
        QTest::qWait(300);

        QCOMPARE(texts.size(), 1);
        QCOMPARE(started.size(), recorded ? 1 : 0);
        QCOMPARE(ready.size(), 1);
        QCOMPARE(m_status->status(), executionStatusTexts::idle);
        QCOMPARE(m_form->m_run.phase(), MeasRun::Phase::idle);
        QVERIFY(m_analyzer->isFree());
        // The stream's TCP thread was not left behind.
        QVERIFY(!m_client->tcpThread);
        QVERIFY(!m_emulator->isAcquiring());
        // Each request the emulator received is checked against the byte pattern of a start
        // command, so a matching one fails the test.
        for (const QByteArray &request : m_emulator->requests())
            QVERIFY2(!(quint8(request.at(1)) == 0x80 && request.size() > 8 && request.at(7) == 4
                       && quint8(request.at(8)) == DeviceClient::startCommandValue),
                     "a start command went out");
        RunInfo stored = run;
        // The overwrite row keeps the old "kept" file; the report row leaves a run with no events
        // and number 71; the information-file row leaves no run, number 70 and no graph data.
        if (box == "overwrite") {
            // Not overwritten: the old run stays as it was.
            QFile kept(run.informationPath());
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray("kept"));
        } else if (recorded) {
            // Recorded as a run without events; the next run gets the next
            // number.
            QVERIFY(stored.loadInformation());
            QCOMPARE(stored.eventCount(), qint64(0));
            QCOMPARE(ui->spinBox_runNo->value(), 71);
        } else {
            QVERIFY(!stored.loadInformation());
            QCOMPARE(ui->spinBox_runNo->value(), 70);
            QCOMPARE(m_graphs->status(), graphStatusTexts::noData);
        }
        // Closing during a start leaves Repeat ticked.
        QVERIFY(params->measParams->repeat);
    }

    // The execution status's text is shown beside the buttons unless it is
    // "Idle" or "Running".
    void executionStatusLabel_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");
        QTest::newRow("idle") << executionStatusTexts::idle << QString();
        QTest::newRow("running") << executionStatusTexts::running << QString();
        QTest::newRow("calibration") << executionStatusTexts::creatingCalibrationFile
                                     << executionStatusTexts::creatingCalibrationFile;
    }
    // Each row sets the shared status and checks the label: empty for idle and running, the status
    // text otherwise.
    void executionStatusLabel()
    {
        QFETCH(QString, status);
        QFETCH(QString, shown);
        m_status->setStatus(status);
        QCOMPARE(ui->label_execution->text(), shown);
    }

    void graphButtonsFollowTheGraphStatus_data()
    {
        QTest::addColumn<QString>("graphs");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("save");
        QTest::newRow("measurement, idle") << graphStatusTexts::measurement << false << true << true;
        QTest::newRow("measurement, running") << graphStatusTexts::measurement << true << true << false;
        QTest::newRow("no data") << graphStatusTexts::noData << false << false << false;
        QTest::newRow("raw data file") << graphStatusTexts::rawDataFile << false << false << false;
        QTest::newRow("histogram file") << graphStatusTexts::histogramFile << false << false << false;
    }
    // Each row sets a graph status and a running or idle run, then checks the graph buttons and
    // Save against it.
    void graphButtonsFollowTheGraphStatus()
    {
        QFETCH(QString, graphs);
        QFETCH(bool, running);
        QFETCH(bool, enabled);
        QFETCH(bool, save);
        // A finished run whose histograms are not saved yet.
        m_form->histogramsSaved = false;
        if (running)
            m_form->m_run = runIn(MeasRun::Phase::running);
        m_graphs->setStatus(graphs);
        m_status->setStatus(running ? executionStatusTexts::running : executionStatusTexts::idle);
        for (QWidget *control : QList<QWidget *> {
                 ui->pushButton_charge, ui->pushButton_voltage, ui->pushButton_time, ui->pushButton_pulse,
                 ui->spinBox_2d, ui->pushButton_graphQV, ui->pushButton_graphVT, ui->pushButton_graphTQ })
            QCOMPARE(control->isEnabled(), enabled);
        // Save is offered only for measurement graphs while no run is going.
        QCOMPARE(ui->pushButton_saveHist->isEnabled(), save);
        // Saved histograms are not offered again, whatever status changes.
        m_form->histogramsSaved = true;
        m_status->setStatus(executionStatusTexts::creatingCalibrationFile);
        m_graphs->setStatus(graphs);
        QVERIFY(!ui->pushButton_saveHist->isEnabled());
    }

    void graphWindowsOpenAndStopAtTheLimit()
    {
        m_graphs->setStatus(graphStatusTexts::measurement);
        // Prepared histograms, so the graph buttons have data to open windows on.
        QVERIFY(m_analyzer->prepare(true, true));
        for (int i = 0; i < Analyzer::maxGraphWindows; ++i) {
            // Odd presses open charge windows and even ones QV windows, so half of the limit's
            // windows are Hist1DDialogs.
            QPushButton *button = i % 2 ? ui->pushButton_charge : ui->pushButton_graphQV;
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QCOMPARE(m_analyzer->openGraphDialogCount(), Analyzer::maxGraphWindows);
        ModalAnswerer answerer;
        answerer.answerNext();
        // One press past the limit opens the warning, whose text states the limit, instead of a
        // window.
        QTest::mouseClick(ui->pushButton_pulse, Qt::LeftButton);
        QCOMPARE(answerer.title(), QStringLiteral("warning"));
        QCOMPARE(answerer.text(), QStringLiteral("You can display up to 10 graphs."));
        const QList<Hist1DDialog *> windows = m_form->findChildren<Hist1DDialog *>();
        QCOMPARE(windows.size(), Analyzer::maxGraphWindows / 2);
        // Deleting the form's direct child dialogs brings the open-window count back to 0.
        qDeleteAll(m_form->findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly));
        QTRY_COMPARE(m_analyzer->openGraphDialogCount(), 0);
    }

    // Each row gives a trigger name, its combo box index and the label shown on its input page;
    // manual has no label.
    void behaviourInputs_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("label");
        QTest::newRow("manual") << stopTriggerNames::manual << 0 << QString();
        QTest::newRow("duration") << stopTriggerNames::duration << 1 << QStringLiteral("Duration");
        QTest::newRow("total peaks") << stopTriggerNames::totalPeaks << 2 << QStringLiteral("Peak Count");
        QTest::newRow("reference peaks")
            << stopTriggerNames::referencePeaks << 3 << QStringLiteral("Peak Count");
    }
    // Choosing in the box stores the name and turns both pages.
    void behaviourInputs()
    {
        QFETCH(QString, trigger);
        QFETCH(int, index);
        QFETCH(QString, label);
        // An unknown trigger name leaves the combo box with no selection (index -1) and clears the
        // stored name.
        params->measParams->stopTrigger = QStringLiteral("Unknown");
        m_form->updateMeasurementBehaviorWidgets();
        QCOMPARE(ui->comboBox_stopTrigger->currentIndex(), -1);
        QCOMPARE(params->measParams->stopTrigger, QString());

        // Choosing an index stores that trigger's name and turns both stacked widgets to the same
        // index.
        ui->comboBox_stopTrigger->setCurrentIndex(index);
        QCOMPARE(params->measParams->stopTrigger, trigger);
        QCOMPARE(ui->stackedWidget_behaviorInputLabel->currentIndex(), index);
        QCOMPARE(ui->stackedWidget_behaviorInput->currentIndex(), index);
        const QList<QLabel *> labels
            = ui->stackedWidget_behaviorInputLabel->currentWidget()->findChildren<QLabel *>();
        // The label page's first QLabel is read, or an empty text when the page has none.
        QCOMPARE(labels.isEmpty() ? QString() : labels.first()->text(), label);
    }

    void durationBoxes()
    {
        // 125 s shows as 0 h, 02 min, 05 s, and pushing it to the widgets leaves the stored 125 as
        // it was.
        params->measParams->duration = 125;
        m_form->updateMeasurementBehaviorWidgets();
        QCOMPARE(ui->spinBox_durationHour->value(), 0);
        QCOMPARE(ui->timeEdit_durationMin->text(), QStringLiteral("02"));
        QCOMPARE(ui->timeEdit_durationSec->text(), QStringLiteral("05"));
        QCOMPARE(params->measParams->duration, 125);

        // 3725 s is 1 h, 2 min and 5 s, so the hour box shows 1.
        params->measParams->duration = 3725;
        m_form->updateMeasurementBehaviorWidgets();
        QCOMPARE(params->measParams->duration, 3725);
        QCOMPARE(ui->spinBox_durationHour->value(), 1);

        // All three boxes at zero make the stored duration 1 s, and the seconds box is set back to
        // 01.
        ui->spinBox_durationHour->setValue(0);
        ui->timeEdit_durationMin->setTime(QTime(0, 0, 0));
        ui->timeEdit_durationSec->setTime(QTime(0, 0, 0));
        QCOMPARE(params->measParams->duration, 1);
        QCOMPARE(ui->timeEdit_durationSec->text(), QStringLiteral("01"));

        // The pulse box feeds totalPeaks and the reference pulse box feeds referencePeaks.
        ui->spinBox_pulse->setValue(250);
        ui->spinBox_referencePulse->setValue(75);
        QCOMPARE(params->measParams->totalPeaks, 250);
        QCOMPARE(params->measParams->referencePeaks, 75);
    }

    void progressOfTheStopTriggers_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<int>("progress");
        // Progress rounds down: 30.5 s of 60 s is 50.8 %, shown as 50.
        QTest::newRow("duration half") << stopTriggerNames::duration << 60 << 30500 << 50;
        QTest::newRow("duration reached") << stopTriggerNames::duration << 60 << 60000 << 100;
        // A 0 s limit is treated as 1 s, so 500 ms gives 50.
        QTest::newRow("duration 0 counts as 1 s") << stopTriggerNames::duration << 0 << 500 << 50;
        // Manual and any unknown name show 0 however long the run has gone on.
        QTest::newRow("manual") << stopTriggerNames::manual << 60 << 90000 << 0;
        QTest::newRow("unknown name") << QStringLiteral("Sometime") << 60 << 90000 << 0;
        QTest::newRow("total peaks, none counted") << stopTriggerNames::totalPeaks << 1000 << 0 << 0;
        // A peak limit of 0 counts as reached: 100 with no peaks counted.
        QTest::newRow("total peaks, limit 0") << stopTriggerNames::totalPeaks << 0 << 0 << 100;
    }
    // Each row checks the progress that updateRunProgress computes from the trigger, the limit and
    // the elapsed time.
    void progressOfTheStopTriggers()
    {
        QFETCH(QString, trigger);
        QFETCH(int, limit);
        QFETCH(int, elapsedMs);
        QFETCH(int, progress);
        // Prepared afresh, so the peak counts the total-peaks rows see are the ones the rows
        // expect (none here).
        QVERIFY(m_analyzer->prepare(true, true));
        params->measParams->stopTrigger = trigger;
        params->measParams->duration = limit;
        params->measParams->totalPeaks = limit;
        m_form->currentRun = new RunInfo(1, QDate::currentDate());
        // The start is set elapsedMs in the past, so the elapsed time is what the row gives.
        m_form->startTime = QDateTime::currentDateTime().addMSecs(-elapsedMs);
        m_form->updateRunProgress();
        QCOMPARE(m_form->currentRun->progress(), progress);
    }

    void statusDisplay()
    {
        const QString path = ws->filePath(QStringLiteral("status.json"));
        // The stored begin and end are written in two different formats, and both must read back;
        // they are two minutes five seconds apart.
        QVERIFY(ws->writeFile(QStringLiteral("status.json"),
                              R"({"Title": "t", "Description": "", "Number": 4,
                                  "Begin": "2026/12/14 10:00:00", "End": "20261214 10:02:05",
                                  "Event Rate": 987.654, "Event Count": 123456})"));
        auto *run = new RunInfo(4, QDate(2026, 12, 14));
        QVERIFY(run->readInformation(path, true));
        run->setProgress(42);
        run->setEventRate(987.654);
        run->setEventCount(123456);
        m_form->currentRun = run;
        m_form->assignStatusValues();
        // Duration is end minus begin in h:mm:ss, and both times are shown in the same format
        // whichever way they were written.
        QCOMPARE(ui->lineEdit_duration->text(), QStringLiteral("0:02:05"));
        QCOMPARE(ui->dateTimeEdit_start->text(), QStringLiteral("2026/12/14 10:00:00"));
        QCOMPARE(ui->dateTimeEdit_stop->text(), QStringLiteral("2026/12/14 10:02:05"));
        QCOMPARE(ui->progressBar->value(), 42);
        // The rate is shown with two decimals and a cps suffix.
        QCOMPARE(ui->doubleSpinBox_avgRate->text(), QStringLiteral("987.65 cps"));
        QCOMPARE(ui->spinBox_eventCount->value(), 123456);
        renderShot(QStringLiteral("measform_status.png"));
        // 2^40 events do not fit an int; the spin box shows the int maximum instead.
        run->setEventCount(qint64(1) << 40);
        m_form->assignStatusValues();
        QCOMPARE(ui->spinBox_eventCount->value(), std::numeric_limits<int>::max());
    }

    // --- the next-run file ----------------------------------------------

    void nextRunFileIsReadAndWritten()
    {
        // No next-run file exists (init removed it), so a new form shows run 0 and an empty title.
        QCOMPARE(ui->spinBox_runNo->value(), 0);
        QVERIFY(ui->lineEdit_runTitle->text().isEmpty());
        ui->spinBox_runNo->setValue(77);
        ui->lineEdit_runTitle->setText(QStringLiteral("Beam test"));
        ui->plainTextEdit_runDescription->setPlainText(QStringLiteral("line 1\nline 2"));
        // Deleting the form writes the next-run file.
        delete m_form;
        m_form = nullptr;
        QFile file(runInfoPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray json = file.readAll();
        // The file is one line: the description's line break is stored escaped, not as a newline.
        QVERIFY(!json.contains('\n'));
        file.close();

        // A new form reads the number, title and description back, line break included.
        makeForm();
        QCOMPARE(ui->spinBox_runNo->value(), 77);
        QCOMPARE(ui->lineEdit_runTitle->text(), QStringLiteral("Beam test"));
        QCOMPARE(ui->plainTextEdit_runDescription->toPlainText(), QStringLiteral("line 1\nline 2"));
    }

    // --- raw files that cannot be written, under Repeat -----------------

    // No run folder can be made, Repeat is ticked: every run tells of its
    // raw file, but in one box at a time. While the user leaves the first
    // box open the runs go on inside it, and their failures go to the
    // status bar instead of opening box after box within it.
    void rawFileBoxesDoNotStackUnderRepeat()
    {
        // A file in the way, so no run folder can be made and every raw file fails to open.
        QVERIFY(ws->writeFile(QStringLiteral("measurement"), "not a folder"));
        params->storageParams->autoSaveHistogram = false;
        setStopTrigger(stopTriggerNames::duration, 1, 1000);
        params->measParams->repeat = true;
        m_form->updateMeasurementBehaviorWidgets();
        ui->spinBox_runNo->setValue(50);
        // Failures that do not open a box are reported as status bar texts from the device client.
        QSignalSpy statusTexts(m_client, &DeviceClient::statusBarText);

        // Watches boxes whose text ends in ".raw" and unticks Repeat at run 53, so runs 50 to 53
        // make four runs.
        RepeatChainWatch watch(ui->checkBox_repeat, ui->spinBox_runNo, 53, [](const QMessageBox *box) {
            return box->text().endsWith(QLatin1String(".raw"));
        });
        QTest::mouseClick(ui->pushButton_start, Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(watch.done, "four runs and every box closed", 90000);

        QCOMPARE(watch.mostAtOnce, 1);
        QCOMPARE(watch.watchedBoxes.size(), 1);
        QCOMPARE(watch.closedAtTheEnd.size(), 1);
        QStringList rawTexts;
        for (const QList<QVariant> &signal : statusTexts)
            rawTexts << signal.first().toString();
        // Runs 51 to 53 report their raw file on the status bar, while run 50's went to the one
        // watched box.
        for (int number : { 51, 52, 53 }) {
            const QString text = QStringLiteral("could not open %1").arg(runOfToday(number).rawFilePath(0));
            QVERIFY2(rawTexts.contains(text), qPrintable(rawTexts.join(QLatin1Char('\n'))));
        }
        // Each run's information file could not be written, at its start and
        // at its finish.
        QCOMPARE(watch.answeredAtOnce.size(), 8);
        for (int number : { 50, 51, 52, 53 }) {
            const QString text
                = QStringLiteral("warning|could not open %1").arg(runOfToday(number).informationPath());
            QCOMPARE(watch.answeredAtOnce.count(text), 2);
        }
        // Four runs took numbers 50 to 53, so 54 is next.
        QCOMPARE(ui->spinBox_runNo->value(), 54);
    }

    // --- the emulator's spectrum, measured ------------------------------

    // The emulator draws its pulses from a known spectrum. After a run that
    // its reference channel's peak count stops, the charge window's peak
    // search finds both lines where the spectrum puts them (within a bin)
    // and with the counts in the spectrum's ratio.
    void spectrumLinesInTheChargeWindow()
    {
        // The emulator's pulses are drawn from spectrum 7, at full speed, with nothing stored or
        // saved.
        m_emulator->setSpectrum(7);
        m_emulator->setRate(0);
        params->storageParams->enableStoring = false;
        params->storageParams->autoSaveHistogram = false;
        *params->measPeakBinParams = chargelinepeaks::analysisParams();
        params->measParams->stopTrigger = stopTriggerNames::referencePeaks;
        params->measParams->referencePeaks = 4000;
        m_form->updateMeasurementBehaviorWidgets();

        QTest::mouseClick(ui->pushButton_start, Qt::LeftButton);
        // Up to 120 s for channel 0 to reach 4000 peaks and end the run.
        QVERIFY2(waitForIdle(120000), "the run's end at 4000 peaks of channel 0");
        // The peak count can pass 4000 before the stop takes effect, so the actual count is passed
        // to the check.
        const qint64 pulses = m_analyzer->peakCount(0);
        QVERIFY(pulses >= 4000);

        QTest::mouseClick(ui->pushButton_charge, Qt::LeftButton);
        auto *graph = m_form->findChild<Hist1DWidget *>();
        QVERIFY(graph);
        // QTRY until the window has drawn its data.
        QTRY_VERIFY2(graph->getMaxValue() > 0, "the charge window's data");
        // 0.1 is the tolerance given to the check of both lines' positions and counts; an empty
        // text means all passed.
        const QString wrong = chargelinepeaks::checkChargeWindow(graph, pulses, 0.1);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // --- a run's stop that the digitizer refuses --------------------------

    void stopCommandFailsInsideARun_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("Stop button") << true;
        QTest::newRow("stop trigger") << false;
    }
    // The user is told, and the run ends all the same: the reader was asked
    // to stop before the command went out.
    void stopCommandFailsInsideARun()
    {
        QFETCH(bool, byButton);
        params->storageParams->autoSaveHistogram = false;
        ui->spinBox_runNo->setValue(60);
        QTest::mouseClick(ui->pushButton_start, Qt::LeftButton);
        // Waits until the run is running with the digitizer acquiring and events analysed, so the
        // stop comes from a run truly under way.
        QTRY_VERIFY2_WITH_TIMEOUT(m_emulator->isAcquiring()
                                      && m_form->m_run.phase() == MeasRun::Phase::running
                                      && m_analyzer->analyzedEventCount() > 0,
                                  "the run's first events", runTimeoutMs);
        // The start command was the last write of register 4; the stop's is
        // the next.
        m_emulator->injectFaultAt(4, DigitizerEmulator::Fault::BusError, 1);
        // As the warning comes up, before its loop lets the end of the
        // stream in: the stop is under way, and no second one is offered.
        QList<MeasRun::Phase> phaseAtWarning;
        QList<bool> stopOfferedAtWarning;
        // When a message box is shown, the run's phase and whether Stop is offered are recorded at
        // that moment.
        ShowWatch watch([&](QWidget *w) {
            if (!qobject_cast<QMessageBox *>(w))
                return;
            phaseAtWarning << m_form->m_run.phase();
            stopOfferedAtWarning << ui->pushButton_stop->isEnabled();
        });
        ModalAnswerer answerer;
        answerer.answerNext(QString(), runTimeoutMs);
        // Either Stop is clicked, or the trigger becomes a 1 s duration that the running run
        // reaches and stops on by itself.
        if (byButton) {
            QTest::mouseClick(ui->pushButton_stop, Qt::LeftButton);
        } else {
            params->measParams->stopTrigger = stopTriggerNames::duration;
            params->measParams->duration = 1;
        }
        QTRY_VERIFY2_WITH_TIMEOUT(answerer.answered(), "the stop's warning", runTimeoutMs);
        QCOMPARE(answerer.title(), QStringLiteral("warning"));
        QCOMPARE(answerer.text(), QStringLiteral("wrong IP address or UDP port."));
        // The warning came while the run was stopping, with Stop no longer offered.
        QCOMPARE(phaseAtWarning, QList<MeasRun::Phase> { MeasRun::Phase::stopping });
        QCOMPARE(stopOfferedAtWarning, QList<bool> { false });
        QVERIFY2(waitForIdle(), "the end of the run whose stop failed");
        QTest::qWait(300);
        // One warning in all; the run still ended, was recorded with its events, and the number
        // moved to 61.
        QCOMPARE(answerer.count(), 1);
        QCOMPARE(ui->spinBox_runNo->value(), 61);
        RunInfo stored = runOfToday(60);
        QVERIFY(stored.loadInformation());
        QVERIFY(stored.eventCount() > 0);
        QVERIFY(ui->pushButton_start->isEnabled());
    }

    // --- the reference channel's peaks as stop trigger -------------------

    void referencePeaksProgress_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("progress");
        // 30 peaks are counted below: 30 of 120 is 25, 30 of 31 is 96.8 rounded down to 96, and a
        // limit of 30 or 0 gives 100.
        QTest::newRow("a quarter") << 120 << 25;
        QTest::newRow("just short") << 31 << 96;
        QTest::newRow("reached") << 30 << 100;
        QTest::newRow("limit 0") << 0 << 100;
    }
    // Only the reference channel's peaks in range count: here channel 2's,
    // while channel 0's pulses lie beyond the charge range.
    void referencePeaksProgress()
    {
        QFETCH(int, limit);
        QFETCH(int, progress);
        // Channel 2 is the reference; the analyser is set up by hand, not by a run.
        params->measPeakBinParams->referenceChannel = 2;
        m_analyzer->setSamplingInterval(1e-9);
        m_analyzer->setAnalysisParams(*params->measPeakBinParams);
        QVERIFY(m_analyzer->prepare(true, true));
        EventRecordBuilder event;
        // A 10-sample pulse on channel 2 falls within the charge range; the 100-sample pulse on
        // channel 0 lies beyond it, so channel 0 counts none.
        event.addSquarePulse(2, 100, 109, EventRecordBuilder::countsForVolts(-0.05)); // -10 pC
        event.addSquarePulse(0, 300, 399, EventRecordBuilder::countsForVolts(-0.19)); // -380 pC
        for (int i = 0; i < 30; ++i)
            m_analyzer->analyzeEvent(event.record());
        QCOMPARE(m_analyzer->peakCount(2), qint64(30));
        QCOMPARE(m_analyzer->peakCount(0), qint64(0));

        params->measParams->stopTrigger = stopTriggerNames::referencePeaks;
        params->measParams->referencePeaks = limit;
        m_form->currentRun = new RunInfo(1, QDate::currentDate());
        m_form->startTime = QDateTime::currentDateTime();
        m_form->updateRunProgress();
        // assignStatusValues carries the computed progress into the progress bar.
        m_form->assignStatusValues();
        QCOMPARE(m_form->currentRun->progress(), progress);
        QCOMPARE(ui->progressBar->value(), progress);
    }

    // --- Cancel of a histogram save ---------------------------------------

    // Cancel during a save: the set is not kept, the run lists none, Save is
    // offered again, and no box is shown. The window's thread waits for the
    // save, so the request comes through the Cancel button's slot from a
    // thread that holds the save at its first histogram until it is made.
    // A request left over from that save does not stop the next one.
    void cancelOfAHistogramSave()
    {
        m_graphs->setStatus(graphStatusTexts::measurement);
        QVERIFY(m_analyzer->prepare(true, true));
        // Run 70 is started and its information saved, so the save can add its set to the run.
        auto *run = new RunInfo(70, QDate::currentDate());
        run->start();
        QVERIFY(run->saveInformation());
        m_form->currentRun = run;
        m_form->histogramsSaved = false;
        m_form->updateMeasurementWidgets();
        QVERIFY(ui->pushButton_saveHist->isEnabled());
        QVERIFY(!ui->pushButton_cancelHist->isEnabled());
        const QDir sets(params->storageParams->histogramsDirectory());
        // Lists the parameter files in every set folder; a non-empty list means the save has made
        // its set and reached its histograms.
        const auto setParameterFiles = [&sets] {
            QStringList found;
            for (const QString &folder : sets.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                found << QDir(sets.filePath(folder)).entryList({ QStringLiteral("*params.json") });
            return found;
        };

        QSemaphore held;
        bool reachedHistograms = false;
        // The helper thread holds histogramMutex, signals that it does, waits up to 20 s for the
        // set's parameter file, then calls the Cancel slot; the lock is released when the thread
        // returns.
        std::unique_ptr<QThread> holder(QThread::create([&] {
            QMutexLocker hold(&m_analyzer->histogramMutex);
            held.release();
            // The set's parameter file comes after the save took back any
            // earlier request and before its first histogram.
            QDeadlineTimer deadline(20000);
            while (setParameterFiles().isEmpty() && !deadline.hasExpired())
                QThread::msleep(10);
            reachedHistograms = !setParameterFiles().isEmpty();
            m_form->on_pushButton_cancelHist_clicked();
        }));
        holder->start();
        // Save is clicked only once the mutex is held, so the save stops at its first histogram.
        QVERIFY(held.tryAcquire(1, 10000));
        ModalAnswerer unexpected;
        unexpected.answerNext(QString(), 5000);
        // The click's save waits for the mutex, so this returns only after the helper cancelled
        // and let go.
        QTest::mouseClick(ui->pushButton_saveHist, Qt::LeftButton);
        QVERIFY2(holder->wait(30000), "the thread that holds the save");
        // The cancel came after the parameter file was written, that is while the save was under
        // way.
        QVERIFY(reachedHistograms);
        QTRY_VERIFY2(!m_form->m_run.saving(), "the cancelled save's outcome");
        QVERIFY(!m_form->histogramsSaved);
        QVERIFY(ui->pushButton_saveHist->isEnabled());
        QVERIFY(!ui->pushButton_cancelHist->isEnabled());
        QVERIFY(ui->progressBar_saveHist->value() < 100);
        // The cancelled set's folder is gone and the run lists no set; the progress stayed below
        // 100 and no box opened.
        QVERIFY(sets.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        RunInfo stored = runOfToday(70);
        QVERIFY(stored.loadInformation());
        QCOMPARE(stored.relatedHistogramCount(), 0);
        QVERIFY2(!unexpected.answered(), qPrintable(unexpected.text()));

        // A second save runs to 100 and adds one set, so the earlier cancel did not stop it.
        QTest::mouseClick(ui->pushButton_saveHist, Qt::LeftButton);
        QTRY_COMPARE(ui->progressBar_saveHist->value(), 100);
        QVERIFY(m_form->histogramsSaved);
        QVERIFY(stored.loadInformation());
        QCOMPARE(stored.relatedHistogramCount(), 1);
    }
};

VZ_TEST_MAIN(TestMeasForm)
#include "tst_measform.moc"
