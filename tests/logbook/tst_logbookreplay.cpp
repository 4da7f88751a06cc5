/*
 * Drives the log book form through replaying generated raw files and through saving, loading,
 * retitling and deleting histogram sets, then checks the analyser's histograms, the graph status,
 * the buttons and the progress bars. Each test builds runs in a fresh workspace with makeRun,
 * shows the form with makeForm, selects runs with clickRow and presses buttons as a user would.
 * Modal warnings and questions are answered by ModalAnswerer. init and cleanup install and remove
 * the graph status, execution status and analyser that the forms reach through SharedObjects.
 * Replayed histograms are compared with a separate analyser that is fed the same records directly.
 */
#include "logbookform.h"

#include "analysisdialog.h"
#include "analyzer.h"
#include "busypool.h"
#include "calibrationtable.h"
#include "deviceclient.h"
#include "deviceipparams.h"
#include "digitizeremulator.h"
#include "executionstatus.h"
#include "graphstatus.h"
#include "histogramsinfo.h"
#include "measform.h"
#include "measparams.h"
#include "modalanswerer.h"
#include "paramsworkspace.h"
#include "replayfixture.h"
#include "requiredchild.h"
#include "runinfo.h"
#include "storageparams.h"
#include "testmain.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>

#include <memory>

namespace {

// The two days that runs are dated on; rowOf finds a run's table row by its yyyyMMdd text and its
// number.
const QDate day1(2024, 1, 1);
const QDate day2(2024, 1, 2);
// Bytes per generated record, used by makeRun to check that each raw file holds exactly runRecords
// records.
const int recordSize = EventRecordBuilder::recordSize;

} // namespace

// The log book's replay of raw files and its histogram sets, on generated
// runs in a throw-away workspace.
class TestLogBookReplay : public QObject, public ParamsWorkspace
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The replay's analysis uses the same peak parameters as the analyser built in
        // expectDirectAnalysis, so the two sets of histograms can be compared bin for bin.
        publishParams();
        *params->verPeakBinParams = analyzerTestParams();
    }
    // Undoes publishParams once, after every test slot has run.
    void cleanupTestCase() { withdrawParams(); }
    // Runs before every test slot, so each test starts with an empty workspace, fresh status
    // objects and an idle, data-less state.
    void init()
    {
        QVERIFY(renewWorkspace());
        m_graphStatus = std::make_unique<GraphStatus>();
        m_executionStatus = std::make_unique<ExecutionStatus>();
        m_analyzer = std::make_unique<Analyzer>();
        // The forms reach these objects only through SharedObjects, so the pointers are set before
        // any form is made.
        SharedObjects::graphStatus = m_graphStatus.get();
        SharedObjects::executionStatus = m_executionStatus.get();
        SharedObjects::analyzer = m_analyzer.get();
        m_executionStatus->setStatus(executionStatusTexts::idle);
        m_graphStatus->setStatus(graphStatusTexts::noData);
        // An all-zero table: the analysis sees the records as they are.
        CalibrationTable table;
        // An allocated table that is left unchanged gives the all-zero table the comment below
        // relies on.
        table.allocate();
        QVERIFY(table.save(ws->filePath("zero.clb2")));
        // Tests that need a missing or unreadable calibration overwrite this path after the form
        // is made.
        params->verCalibrationParams->calibrationFile = ws->filePath("zero.clb2");
    }
    void cleanup()
    {
        // The form is destroyed first, since it waits for its threads, and those feed the
        // analyser. The shared pointers are then cleared before the objects they point to are
        // destroyed, so nothing is left pointing at a freed object.
        m_form.reset();
        SharedObjects::analyzer = nullptr;
        SharedObjects::executionStatus = nullptr;
        SharedObjects::graphStatus = nullptr;
        m_analyzer.reset();
        m_executionStatus.reset();
        m_graphStatus.reset();
    }

    // Raw files are listed in the order of the run table's rows, not in the order the rows were
    // clicked. Within one run they follow the file names as text.
    void rawFilesFollowTableOrderAndRunNames()
    {
        // Index "10" sorts between "1" and "2" as text, which the expected list below checks.
        makeRun(day1, 1, { "0", "1", "2", "10" });
        makeRun(day2, 3, { "0" });
        // Not raw files of run 1: the reader never sees them.
        QVERIFY(ws->writeFile("measurement/20240101_1/notes.raw", replayRecords(0, 1)));
        // The same run folder, but the name lacks a numeric index or names another run, so it is
        // not one of run 1's raw files.
        QVERIFY(ws->writeFile("measurement/20240101_1/20240101_1_x.raw", replayRecords(0, 1)));
        QVERIFY(ws->writeFile("measurement/20240101_1/20240101_2_0.raw", replayRecords(0, 1)));
        makeForm();
        widget<QRadioButton>("radioButton_multiple")->click();
        // The row that is not run 1, which is run 3 of day 2. It is clicked first, so a result in
        // click order would put run 3's file before run 1's.
        const int lower = rowOf(day1, 1) == 0 ? 1 : 0;
        clickRow(lower);
        clickRow(1 - lower);
        QStringList expected;
        for (int row = 0; row < 2; ++row) {
            // Rows are walked in table order, whichever row run 1 landed in.
            const RunInfo run = row == rowOf(day1, 1) ? RunInfo(1, day1) : RunInfo(3, day2);
            const QStringList indices
                = row == rowOf(day1, 1) ? QStringList { "0", "1", "10", "2" } : QStringList { "0" };
            for (const QString &i : indices)
                expected << run.rawFilePath(i.toInt());
        }
        QCOMPARE(m_form->selectedRawFiles(), expected);
        QVERIFY(button("pushButton_load")->isEnabled());
    }

    void samplingIntervalOfFirstRun_data()
    {
        // "Sampling Rate" value stored in the run's parameter file, or no file at all when
        // undefined.
        QTest::addColumn<QJsonValue>("rate");
        QTest::addColumn<double>("seconds");
        // Index "3" gives 0.2 ns and index "1" gives 0.5 ns. Index "7", a number instead of a
        // string and a missing file all give 1 ns.
        QTest::newRow("index 3") << QJsonValue("3") << 1e-9 * 0.2;
        QTest::newRow("index 1") << QJsonValue("1") << 5e-10;
        QTest::newRow("index 7") << QJsonValue("7") << 1e-9;
        QTest::newRow("a number") << QJsonValue(2) << 1e-9;
        QTest::newRow("no file") << QJsonValue() << 1e-9;
    }
    void samplingIntervalOfFirstRun()
    {
        QFETCH(QJsonValue, rate);
        QFETCH(double, seconds);
        // An empty object makes makeRun write no parameter file, which covers the "no file" row.
        makeRun(day1, 1, {},
                rate.isUndefined() || rate.isNull() ? QJsonObject()
                                                    : QJsonObject { { "Sampling Rate", rate } });
        makeForm();
        clickRow(0);
        // Only one run is selected, so the first run's file decides the interval.
        QCOMPARE(m_form->samplingInterval(), seconds);
    }

    // A two-file replay analyses every record and leaves the raw-data status, a full progress bar
    // and a Save button that is now offered.
    void replayFillsHistogramsAndEndsAsRawData()
    {
        makeRun(day1, 1, { "0", "1" });
        makeForm();
        clickRow(0);
        // Before any replay there are no histograms to save.
        QVERIFY(!button("pushButton_saveHist")->isEnabled());
        clickButton("pushButton_load");
        // The status becomes rawDataFile only when the replay has finished, so this waits for the
        // worker to end.
        QTRY_COMPARE_WITH_TIMEOUT(m_graphStatus->status(), graphStatusTexts::rawDataFile, 30000);
        // Two raw files of runRecords records each: 2 × 23 = 46 events.
        QCOMPARE(m_analyzer->analyzedEventCount(), qint64(2 * runRecords));
        // The histograms must equal two direct passes over the same 23 records.
        expectDirectAnalysis(2);
        QCOMPARE(widget<QProgressBar>("progressBar")->value(), 100);
        QVERIFY(button("pushButton_load")->isEnabled());
        QVERIFY(!button("pushButton_cancelLoading")->isEnabled());
        QVERIFY(button("pushButton_saveHist")->isEnabled());
    }

    // Each row starts from a different graph status, to show the failure always leaves noData
    // whatever was shown before.
    void failedSetUpWarnsAndLeavesNoData_data()
    {
        QTest::addColumn<QString>("calibration");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("text");
        // An empty calibration path takes the "not specified" branch.
        QTest::newRow("no calibration file")
            << QString() << graphStatusTexts::histogramFile
            << QString("Calibration file is not specified. Edit analysis parameter.");
        // A path with no file behind it takes the "cannot load" branch, with the full path put
        // into the message.
        QTest::newRow("unreadable calibration file")
            << QString("missing.clb2") << graphStatusTexts::rawDataFile
            << QString("Cannot load the calibration file \"%1\". Edit analysis parameter.");
    }
    void failedSetUpWarnsAndLeavesNoData()
    {
        QFETCH(QString, calibration);
        QFETCH(QString, before);
        QFETCH(QString, text);
        makeRun(day1, 1, { "0" });
        makeForm();
        clickRow(0);
        const QString path = calibration.isEmpty() ? QString() : ws->filePath(calibration);
        // Set after makeForm and clickRow, so only the Load press meets the bad calibration.
        params->verCalibrationParams->calibrationFile = path;
        m_graphStatus->setStatus(before);

        ModalAnswerer answerer;
        // Arms the answerer for the next modal box, which the Load click below opens.
        answerer.answerNext();
        clickButton("pushButton_load");
        QVERIFY(answerer.answered());
        QCOMPARE(answerer.title(), QString("warning"));
        // The test data marks with %1 the place where the message carries the calibration path.
        QCOMPARE(answerer.text(), text.contains("%1") ? text.arg(path) : text);
        // The histograms were made anew and are empty: nothing to offer.
        QCOMPARE(m_graphStatus->status(), graphStatusTexts::noData);
        // No records were analysed, even though a raw file was selected.
        QCOMPARE(m_analyzer->analyzedEventCount(), qint64(0));
        // Nothing replays, so nothing may keep a measurement from the analyser.
        QCOMPARE(m_analyzer->user(), Analyzer::User::none);
        QVERIFY(button("pushButton_load")->isEnabled());
        QVERIFY(!button("pushButton_cancelLoading")->isEnabled());
        // A failed set-up leaves Load available and offers neither Cancel nor Save.
        QVERIFY(!button("pushButton_saveHist")->isEnabled());
    }

    // Cancelling partway keeps the histograms of the first, finished file and reports them as
    // raw-data histograms.
    void cancelKeepsWhatWasReplayed()
    {
        makeRun(day1, 1, { "0" });
        // A second file far too long to finish: zero records, no pulses.
        QVERIFY(writeEndlessFile(RunInfo(1, day1).rawFilePath(1)));
        makeForm();
        clickRow(0);
        // An edit in the log book's analysis dialog cannot be applied while
        // the replay runs.
        auto *dialog = widget<AnalysisDialog>("AnalysisDialog");
        // Moves the first spin box to whichever bound it is not at, so the dialog holds a pending
        // change and its OK button becomes enabled.
        auto *spin = dialog->findChildren<QDoubleSpinBox *>().first();
        spin->setValue(spin->value() == spin->maximum() ? spin->minimum() : spin->maximum());
        QPushButton *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        QVERIFY(ok->isEnabled());
        clickButton("pushButton_load");
        // While the replay runs, Cancel is offered, and Load and the dialog's OK are not.
        QVERIFY(button("pushButton_cancelLoading")->isEnabled());
        QVERIFY(!button("pushButton_load")->isEnabled());
        QVERIFY(!ok->isEnabled());
        // Waits until the bar passes half, the point at which the test expects the first of the
        // two files to be done.
        QTRY_VERIFY_WITH_TIMEOUT(widget<QProgressBar>("progressBar")->value() >= 51, 30000);
        clickButton("pushButton_cancelLoading");
        QTRY_COMPARE(m_graphStatus->status(), graphStatusTexts::rawDataFile);
        // More than one file's worth of records: the endless second file was being read when
        // Cancel came.
        QVERIFY(m_analyzer->analyzedEventCount() > runRecords);
        // With the replay over, the pending dialog edit can be applied again.
        QVERIFY(ok->isEnabled());
        QVERIFY(!button("pushButton_cancelLoading")->isEnabled());
        QVERIFY(button("pushButton_load")->isEnabled());
        // The endless file's records add no pulses, so the histograms still match a single pass
        // over the first file.
        expectDirectAnalysis(1);
    }

    // A cancelled replay must not be mistaken for a later one when its end arrives late.
    void lateEndOfACancelledReplayLeavesTheNextAlone()
    {
        makeRun(day1, 1, {});
        QVERIFY(writeEndlessFile(RunInfo(1, day1).rawFilePath(0)));
        makeForm();
        clickRow(0);
        clickButton("pushButton_load");
        // Cancel, then Load again before the first replay's end is handled.
        QMetaObject::invokeMethod(button("pushButton_cancelLoading"), "click", Qt::QueuedConnection);
        QMetaObject::invokeMethod(button("pushButton_load"), "click", Qt::QueuedConnection);
        // The second replay has started feeding the analyser.
        QTRY_VERIFY(m_analyzer->analyzedEventCount() > 0);
        // Leaves time for the first replay's late end to be handled, so the checks below would see
        // it if it had ended the second replay.
        QTest::qWait(200);
        // The first replay's end did not end the second, which runs on and
        // is still cancellable.
        QVERIFY(button("pushButton_cancelLoading")->isEnabled());
        QVERIFY(!button("pushButton_load")->isEnabled());
        // The second replay started with new, empty histograms and has not finished, so the status
        // is still noData.
        QCOMPARE(m_graphStatus->status(), graphStatusTexts::noData);
        clickButton("pushButton_cancelLoading");
        // Only this cancel, aimed at the second replay, brings the raw-data status.
        QTRY_COMPARE(m_graphStatus->status(), graphStatusTexts::rawDataFile);
        QVERIFY(button("pushButton_load")->isEnabled());
    }

    // Destroying the form mid-replay must stop the replay's worker before the form is gone.
    void closingDuringReplayStopsIt()
    {
        makeRun(day1, 1, {});
        QVERIFY(writeEndlessFile(RunInfo(1, day1).rawFilePath(0)));
        makeForm();
        clickRow(0);
        clickButton("pushButton_load");
        // Makes sure the worker is really feeding the analyser before the form is destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(m_analyzer->analyzedEventCount() > 0, 30000);
        // The form awaits its threads before it goes; none is left to
        // feed the analyser afterwards.
        m_form.reset();
        // If any worker were still running, the count would grow during the wait.
        const qint64 events = m_analyzer->analyzedEventCount();
        QTest::qWait(200);
        QCOMPARE(m_analyzer->analyzedEventCount(), events);
    }

    // Load depends on who holds the analyser, not only on the execution status.
    void replayIsNotOfferedWhileMeasuring()
    {
        makeRun(day1, 1, { "0" });
        makeForm();
        clickRow(0);
        QVERIFY(button("pushButton_load")->isEnabled());
        // A measurement has the analyser from its start to its finish.
        QVERIFY(m_analyzer->claim(Analyzer::User::measurement));
        // Running disables Load.
        m_executionStatus->setStatus(executionStatusTexts::running);
        QVERIFY(!button("pushButton_load")->isEnabled());
        m_executionStatus->setStatus(executionStatusTexts::idle);
        // Back to idle, but the analyser is still claimed by the measurement, so Load stays off.
        QVERIFY(!button("pushButton_load")->isEnabled());
        m_analyzer->release(Analyzer::User::measurement);
        // Releasing the claim is what offers Load again.
        QVERIFY(button("pushButton_load")->isEnabled());
    }

    // A measurement neither starts nor saves into the histograms a replay is
    // filling: its Start waits until the replay has ended, and a start
    // that comes anyway (Repeat's) is refused with a word to the user.
    void measurementWaitsForTheReplay()
    {
        makeRun(day1, 1, {});
        QVERIFY(writeEndlessFile(RunInfo(1, day1).rawFilePath(0)));
        makeForm();
        clickRow(0);
        // MeasForm needs a device client through SharedObjects. The scope guard clears the pointer
        // on every exit path, including a failed QVERIFY, before client is destroyed.
        DeviceClient client(params);
        SharedObjects::deviceClient = &client;
        const auto withdraw = qScopeGuard([] { SharedObjects::deviceClient = nullptr; });
        MeasForm measurement;
        auto *start = requiredChild<QPushButton>(&measurement, "pushButton_start");
        QSignalSpy started(&measurement, &MeasForm::measurementStarted);
        QVERIFY(start->isEnabled());

        clickButton("pushButton_load");
        QTRY_VERIFY_WITH_TIMEOUT(m_analyzer->analyzedEventCount() > 0, 30000);
        // Start is disabled once the replay holds the analyser.
        QVERIFY(!start->isEnabled());
        // A click on the disabled Start does nothing, and started stays empty.
        QTest::mouseClick(start, Qt::LeftButton);
        ModalAnswerer answerer;
        // Armed before the direct call, because the refusal box is modal and would block the call
        // until it is answered. The 10 s is how long the answerer waits for it.
        answerer.answerNext(QString(), 10000);
        // Calls the start slot directly, skipping the disabled button, the way a start from Repeat
        // would arrive.
        QMetaObject::invokeMethod(&measurement, "startMeasurement");
        QCOMPARE(answerer.text(), QString("A replay of raw data is using the analysis."));
        QCOMPARE(started.size(), 0);
        QCOMPARE(m_executionStatus->status(), executionStatusTexts::idle);
        // The refused start neither ran the measurement nor took the analyser from the replay.
        QCOMPARE(m_analyzer->user(), Analyzer::User::replay);

        clickButton("pushButton_cancelLoading");
        QTRY_COMPARE(m_graphStatus->status(), graphStatusTexts::rawDataFile);
        // Once the replay ends the analyser has no user, and Start is offered again.
        QVERIFY(m_analyzer->isFree());
        QVERIFY(start->isEnabled());
    }

    void failedStartLeavesNothingToSave_data()
    {
        // Which form's Save must lose its offer: the measurement form's after a finished run, or
        // the log book's after a replay.
        QTest::addColumn<QString>("saved");
        QTest::newRow("measurement form's Save, after a run") << "run";
        QTest::newRow("log book's Save, after a replay") << "replay";
    }
    // A measurement start that fails after the analyser's set-up has emptied
    // the histograms: neither form offers them for saving as the finished
    // run's or the replayed runs' set any more.
    void failedStartLeavesNothingToSave()
    {
        QFETCH(QString, saved);
        DigitizerEmulator emulator;
        QVERIFY(emulator.start());
        // The emulator stands in as the digitizer the device client connects to over the local
        // host's UDP and TCP ports.
        emulator.setRate(200);
        params->targetIPParams->ip = QHostAddress(QHostAddress::LocalHost).toIPv4Address();
        params->targetIPParams->udpPort = emulator.udpPort();
        params->targetIPParams->tcpPort = emulator.tcpPort();
        // Nothing is stored and no histogram is saved automatically, so only the Save buttons can
        // save.
        params->storageParams->enableStoring = false;
        params->storageParams->autoSaveHistogram = false;
        *params->measPeakBinParams = analyzerTestParams();
        // The measurement gets its own peak and calibration parameters; they are the same as the
        // replay's so the run analyses cleanly.
        params->measCalibrationParams->calibrationFile = ws->filePath("zero.clb2");
        params->measParams->repeat = false;
        // With a duration stop and no repeat, the run stops by itself after its set duration of 1
        // and returns to idle.
        params->measParams->stopTrigger = stopTriggerNames::duration;
        params->measParams->duration = 1;
        DeviceClient client(params);
        SharedObjects::deviceClient = &client;
        const auto withdraw = qScopeGuard([] { SharedObjects::deviceClient = nullptr; });
        makeRun(day1, 1, { "0" });
        makeForm();
        clickRow(0);
        MeasForm measurement;
        // Run number 50 keeps the measurement's run apart from run 1, which makeRun creates below.
        requiredChild<QSpinBox>(&measurement, "spinBox_runNo")->setValue(50);
        auto *start = requiredChild<QPushButton>(&measurement, "pushButton_start");
        QPushButton *save = nullptr;
        if (saved == "run") {
            save = requiredChild<QPushButton>(&measurement, "pushButton_saveHist");
            QTest::mouseClick(start, Qt::LeftButton);
            // Start goes to running right away. The wait below covers the one-second run and its
            // shutdown.
            QCOMPARE(m_executionStatus->status(), executionStatusTexts::running);
            QTRY_COMPARE_WITH_TIMEOUT(m_executionStatus->status(), executionStatusTexts::idle, 30000);
            // Freeing the analyser may come after the idle status, so it is waited for separately.
            QTRY_VERIFY(m_analyzer->isFree());
            QVERIFY(m_analyzer->analyzedEventCount() > 0);
        } else {
            save = button("pushButton_saveHist");
            clickButton("pushButton_load");
            QTRY_COMPARE_WITH_TIMEOUT(m_graphStatus->status(), graphStatusTexts::rawDataFile, 30000);
        }
        // Both cases must first leave histograms that can be saved, or the check below proves
        // nothing.
        QVERIFY(save->isEnabled());

        // An empty calibration path makes the next start fail, after the analyser's set-up has
        // already renewed the histograms.
        params->measCalibrationParams->calibrationFile.clear();
        ModalAnswerer answerer;
        answerer.answerNext(QString(), 30000);
        QTest::mouseClick(start, Qt::LeftButton);
        QCOMPARE(answerer.text(), QString("Calibration file is not specified. Edit analysis parameter."));
        // The set-up emptied the histograms, so what either Save would offer is gone.
        QCOMPARE(m_analyzer->analyzedEventCount(), qint64(0));
        QCOMPARE(m_graphStatus->status(), graphStatusTexts::noData);
        QVERIFY(!save->isEnabled());
        QVERIFY(m_analyzer->isFree());
        // The failed start released the analyser and did not leave the digitizer acquiring.
        QVERIFY(!emulator.isAcquiring());
    }

    void setsCommonToSelectedRunsAreListed()
    {
        // Run 1 relates sets 2, 5 and 7, and run 2 relates sets 5, 7 and 9.
        makeRun(day1, 1, {}, {}, { 2, 5, 7 });
        makeRun(day1, 2, {}, {}, { 5, 7, 9 });
        for (int n : { 2, 5, 7, 9 }) {
            // Each set gets a folder and an information file with a title, so the list shows
            // "number title".
            HistogramsInfo info(n);
            info.setTitle(QString("set %1").arg(n));
            QVERIFY(info.makeDir() && info.writeInformation());
        }
        makeForm();
        clickRow(rowOf(day1, 1));
        // With one run selected, all of its sets are listed. Set 9 exists but is not related to
        // run 1.
        QCOMPARE(listedSets(), (QStringList { "2 set 2", "5 set 5", "7 set 7" }));
        widget<QRadioButton>("radioButton_multiple")->click();
        clickRow(rowOf(day1, 2));
        // With both runs selected, only the sets in both lists remain: {2, 5, 7} ∩ {5, 7, 9} = {5,
        // 7}.
        QCOMPARE(listedSets(), (QStringList { "5 set 5", "7 set 7" }));
    }

    void setParametersShownAsTable()
    {
        makeRun(day1, 1, {}, {}, { 4 });
        HistogramsInfo info(4);
        QVERIFY(info.makeDir() && info.writeInformation());
        QJsonArray thresholds, falls;
        // Eight channels: thresholds 0, 0.5, … 3.5 and edge-fall flags true on even channels.
        for (int ch = 0; ch < 8; ++ch) {
            thresholds.append(0.5 * ch);
            falls.append(ch % 2 == 0);
        }
        // "Unknown" is not a parameter the table shows, and "Min. Time (ns)" is stored as a
        // string, which must still appear as 3.
        const QJsonObject file { { "Min. Charge (pC)", -100 }, { "Event Threshold", thresholds },
                                 { "Peak Edge Fall", falls },  { "Peak Area", "Leading Edge" },
                                 { "Min. Time (ns)", "3" },    { "Unknown", 1 } };
        QVERIFY(
            ws->writeFile("histograms/Histograms_4/histograms4_params.json", QJsonDocument(file).toJson()));
        makeForm();
        clickRow(0);
        auto *sets = widget<QTableWidget>("tableWidget_histList");
        // Selecting the set is what fills the parameter table.
        sets->selectRow(0);
        auto *table = widget<QTableWidget>("tableWidget_histParams");
        QStringList rows;
        for (int row = 0; row < table->rowCount(); ++row)
            rows << table->verticalHeaderItem(row)->text() + "=" + table->item(row, 0)->text();
        // The expected order is fixed by the form, not by the file: charge, time, per-channel
        // thresholds, per-channel edge falls, then peak area.
        QStringList expected { "Min. Charge (pC)=-100", "Min. Time (ns)=3" };
        for (int ch = 0; ch < 8; ++ch)
            expected << QString("Peak Threshold:%1=%2").arg(ch).arg(0.5 * ch);
        for (int ch = 0; ch < 8; ++ch)
            expected << QString("Peak Edge Fall:%1=%2").arg(ch).arg(ch % 2 == 0 ? "True" : "False");
        expected << "Peak Area=Leading Edge";
        QCOMPARE(rows, expected);
    }

    void replayedSetIsSavedLoadedAndDeleted()
    {
        makeRun(day1, 1, { "0" });
        makeRun(day1, 2, { "0" });
        makeForm();
        // Multiple selection lets both runs' raw files be replayed together.
        widget<QRadioButton>("radioButton_multiple")->click();
        clickRow(0);
        clickRow(1);
        clickButton("pushButton_load");
        QTRY_COMPARE_WITH_TIMEOUT(m_graphStatus->status(), graphStatusTexts::rawDataFile, 30000);

        clickButton("pushButton_saveHist");
        // The first saved set takes number 0.
        QTRY_COMPARE(listedSets(), QStringList { "0" });
        QCOMPARE(widget<QProgressBar>("progressBar_saveHist")->value(), 100);
        for (int number : { 1, 2 }) {
            RunInfo run(number, day1);
            QVERIFY(run.loadInformation());
            // Saving records the new set in the information file of each replayed run.
            QVERIFY(run.hasRelatedHistogram(0));
        }

        // Loaded back into a cleared analyser, the set holds what the
        // replay made.
        QVERIFY(m_analyzer->prepare(true, false));
        widget<QTableWidget>("tableWidget_histList")->selectRow(0);
        QVERIFY(button("pushButton_loadHist")->isEnabled());
        // A selected set offers both Load and Delete.
        QVERIFY(button("pushButton_deleteHist")->isEnabled());
        // The load fills the analyser's histograms: it holds the analyser
        // to its end. The end is told from the thread that loads, while the
        // form still waits for it.
        Analyzer::User heldBy = Analyzer::User::none;
        // A direct connection runs the lambda on the loading thread at the moment of the signal,
        // so heldBy records who holds the analyser just as loading ends, before the form has
        // released it.
        const QMetaObject::Connection atEnd = connect(
            m_analyzer.get(), &Analyzer::loadingHistogramsFinished, this,
            [this, &heldBy] { heldBy = m_analyzer->user(); }, Qt::DirectConnection);
        clickButton("pushButton_loadHist");
        // The connection is only wanted for this one load.
        disconnect(atEnd);
        // The load had the analyser as its own user at its end.
        QCOMPARE(heldBy, Analyzer::User::histogramSet);
        QTRY_COMPARE(m_graphStatus->status(), graphStatusTexts::histogramFile);
        // After the load, the form has given the analyser up.
        QVERIFY(m_analyzer->isFree());
        QCOMPARE(widget<QProgressBar>("progressBar_loadHist")->value(), 100);
        // The reloaded set matches two direct passes, one for each replayed run.
        expectDirectAnalysis(2);

        ModalAnswerer answerer;
        // Answers the confirmation by pressing its "Delete" button.
        answerer.answerNext("Delete");
        clickButton("pushButton_deleteHist");
        QVERIFY(answerer.answered());
        QCOMPARE(answerer.text(), QString("Are you sure you want to delete the chosen histograms?"));
        // The set's folder is removed from disk, not only from the list.
        QVERIFY(!QFileInfo::exists(HistogramsInfo(0).dir()));
        QVERIFY(listedSets().isEmpty());
        // With the shown set deleted, nothing remains to display.
        QCOMPARE(m_graphStatus->status(), graphStatusTexts::noData);
        for (int number : { 1, 2 }) {
            RunInfo run(number, day1);
            QVERIFY(run.loadInformation());
            // Deleting also removes the set from every related run's information.
            QVERIFY(!run.hasRelatedHistogram(0));
        }
    }

    void loadedSetTakesTheRunsSamplingInterval()
    {
        // Run 1's sampling rate index "3" means 0.2 ns, as samplingIntervalOfFirstRun checks.
        makeRun(day1, 1, {}, QJsonObject { { "Sampling Rate", "3" } });
        {
            // Set 0, saved from an analyser at 1 ns, related to the run.
            auto source = makeTestAnalyzer(analyzerTestParams(), 1e-9);
            QVERIFY(source);
            RunInfo run(1, day1);
            QVERIFY(run.loadInformation());
            // Saves the analyser's histograms as a set related to run 1. The block scope frees
            // this source analyser before the form is made.
            QVERIFY(source->saveHistograms({ &run }));
            run.addRelatedHistogram(0);
            QVERIFY(run.saveInformation());
        }
        makeForm();
        clickRow(0);
        widget<QTableWidget>("tableWidget_histList")->selectRow(0);
        clickButton("pushButton_loadHist");
        QTRY_COMPARE(m_graphStatus->status(), graphStatusTexts::histogramFile);
        const Histogram1D *time = m_analyzer->histograms1D[AxisType::Time][0];
        // The time axis is scaled by the run's 0.2 ns, not the 1 ns of the analyser that saved it:
        // the maximum is timeMax × 0.2e-9.
        QCOMPARE(time->max(), analyzerTestParams().timeMax * (1e-9 * 0.2));
    }

    void setTitleApplyRewritesAndReselects()
    {
        // Two sets, so the second row can be retitled and must stay selected afterwards.
        makeRun(day1, 1, {}, {}, { 3, 6 });
        for (int n : { 3, 6 }) {
            HistogramsInfo info(n);
            info.setTitle(QString("set %1").arg(n));
            info.addRelatedRun(1, day1);
            QVERIFY(info.makeDir() && info.writeInformation());
        }
        makeForm();
        clickRow(0);
        auto *sets = widget<QTableWidget>("tableWidget_histList");
        sets->selectRow(1);
        // A histogram set appears to be shown, so the check below can see the status change after
        // Apply.
        m_graphStatus->setStatus(graphStatusTexts::histogramFile);
        auto *title = widget<QLineEdit>("lineEdit_histTitle");
        QCOMPARE(title->text(), QString("set 6"));
        QVERIFY(!button("pushButton_histApply")->isEnabled());
        title->setText("renamed");
        // A title that differs from the stored one enables Apply and Reset.
        QVERIFY(button("pushButton_histApply")->isEnabled());
        QVERIFY(button("pushButton_histReset")->isEnabled());
        title->setText("set 6");
        // Typing back the stored title counts as no change.
        QVERIFY(!button("pushButton_histApply")->isEnabled());
        title->setText("renamed");
        clickButton("pushButton_histApply");

        HistogramsInfo stored(6);
        QVERIFY(stored.readInformation());
        // Apply writes the new title to the set's information file.
        QCOMPARE(stored.title(), QString("renamed"));
        QCOMPARE(listedSets(), (QStringList { "3 set 3", "6 renamed" }));
        // The list is rebuilt with the new title, and the same row is selected again.
        QCOMPARE(sets->selectedItems().first()->row(), 1);
        // After Apply the status is noData, no longer histogramFile.
        QCOMPARE(m_graphStatus->status(), graphStatusTexts::noData);
        QVERIFY(!button("pushButton_histApply")->isEnabled());
    }

    void deletingASetOfAGoneRunWarnsAndSparesIt()
    {
        makeRun(day1, 1, {}, {}, { 8 });
        makeRun(day1, 2, {}, {}, { 8 });
        HistogramsInfo info(8);
        // Set 8 relates two runs that exist and run 9 of day 2, which has no folder.
        info.addRelatedRun(1, day1);
        info.addRelatedRun(2, day1);
        info.addRelatedRun(9, day2); // deleted since
        QVERIFY(info.makeDir() && info.writeInformation());
        makeForm();
        clickRow(rowOf(day1, 1));
        widget<QTableWidget>("tableWidget_histList")->selectRow(0);

        // The question, then the warning of the run that is gone.
        ModalAnswerer first, second;
        first.answerNext("Delete");
        second.answerNext("OK");
        clickButton("pushButton_deleteHist");
        QVERIFY(first.answered() && second.answered());
        // The order in which the two boxes appear is not checked, so both texts are sorted before
        // comparing.
        QStringList texts = { first.text(), second.text() };
        texts.sort();
        QCOMPARE(texts,
                 (QStringList { "Are you sure you want to delete the chosen histograms?",
                                "could not open " + RunInfo(9, day2).informationPath() }));
        // Trying to update the missing run must not create a folder for it.
        QVERIFY(!QFileInfo::exists(RunInfo(9, day2).runDir()));
        // The warning does not stop the delete: the set is gone, and so is its link from both
        // existing runs.
        QVERIFY(!QFileInfo::exists(info.dir()));
        for (int number : { 1, 2 }) {
            RunInfo run(number, day1);
            QVERIFY(run.loadInformation());
            QVERIFY(!run.hasRelatedHistogram(8));
        }
        QVERIFY(listedSets().isEmpty());
    }

    void textPagesShowStoredTextsAfterATargetSwitch()
    {
        makeRun(day1, 1, {}, {}, { 3 });
        HistogramsInfo info(3);
        info.setTitle("set 3");
        info.addRelatedRun(1, day1);
        QVERIFY(info.makeDir() && info.writeInformation());
        makeForm();
        clickRow(0);
        widget<QTableWidget>("tableWidget_histList")->selectRow(0);
        // Shows the set page before the title is edited.
        widget<QRadioButton>("radioButton_hist")->click();

        // An edit that was not applied goes with the switch, on either page.
        auto *setTitle = widget<QLineEdit>("lineEdit_histTitle");
        setTitle->setText("not applied");
        QVERIFY(button("pushButton_histApply")->isEnabled());
        // Switching the target to the run page throws away the set title edit that was not
        // applied.
        widget<QRadioButton>("radioButton_run")->click();
        QCOMPARE(setTitle->text(), QString("set 3"));
        QVERIFY(!button("pushButton_histApply")->isEnabled());
        QVERIFY(!button("pushButton_histReset")->isEnabled());

        auto *runTitle = widget<QLineEdit>("lineEdit_runTitle");
        runTitle->setText("not applied");
        QVERIFY(button("pushButton_runApply")->isEnabled());
        widget<QRadioButton>("radioButton_hist")->click();
        // The run title edit that was not applied is lost by switching back as well, and the
        // stored set title is still shown.
        QCOMPARE(runTitle->text(), QString("run 1"));
        QVERIFY(!button("pushButton_runApply")->isEnabled());
        QCOMPARE(setTitle->text(), QString("set 3"));
    }

    void failedSaveChangesNothing()
    {
        replayRunOne();
        // Where the sets go there is a file: the set's folder cannot be made.
        QVERIFY(ws->writeFile("histograms", "not a folder"));
        ModalAnswerer answerer;
        answerer.answerNext("OK");
        clickButton("pushButton_saveHist");
        // The save reports its failure asynchronously, so the answer is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(answerer.answered(), 30000);
        QCOMPARE(answerer.title(), QString("warning"));
        QCOMPARE(answerer.text(), "could not open " + HistogramsInfo(0).informationPath());
        // Save is offered again only once the failed save has fully ended.
        QTRY_VERIFY(button("pushButton_saveHist")->isEnabled());
        expectSaveLeftNoTrace();
    }

    void cancelledSaveChangesNothing()
    {
        replayRunOne();
        // Cancel once the first histogram file is written. The save runs on
        // this thread (the pool is busy), so its progress reaches the bar,
        // and the click the Cancel button, while it runs.
        auto *bar = widget<QProgressBar>("progressBar_saveHist");
        // Set by the handler: whether it has clicked yet, and whether Cancel was enabled at that
        // moment.
        bool clicked = false;
        bool cancelEnabled = false;
        const QMetaObject::Connection watch
            = connect(bar, &QProgressBar::valueChanged, bar, [this, &clicked, &cancelEnabled](int value) {
                  // The reset to 0 at the save's start is ignored. Only the first real progress
                  // value triggers the one click.
                  if (value == 0 || clicked)
                      return;
                  clicked = true;
                  cancelEnabled = button("pushButton_cancelHist")->isEnabled();
                  button("pushButton_cancelHist")->click();
              });
        // Hidden, the form paints nothing while the pool's threads are held.
        m_form->hide();
        {
            // While the pool's threads are held, the save cannot run on the pool. The click
            // returns only when the save has ended, and the scope releases the threads right
            // after.
            BusyPool busy;
            QVERIFY(busy.isReady());
            button("pushButton_saveHist")->click();
        }
        m_form->show();
        disconnect(watch);
        // The handler ran during the save and found Cancel enabled.
        QVERIFY(clicked && cancelEnabled);
        // The bar stopped short of complete.
        QVERIFY(bar->value() < 100);
        expectSaveLeftNoTrace();

        // Nothing of the cancel is left for the next save.
        clickButton("pushButton_saveHist");
        QTRY_COMPARE_WITH_TIMEOUT(listedSets(), QStringList { "0" }, 30000);
        QCOMPARE(bar->value(), 100);
    }

    void failedLoadKeepsTheHistogramsAndLeavesNoData()
    {
        replayRunOne();
        clickButton("pushButton_saveHist");
        QTRY_COMPARE_WITH_TIMEOUT(listedSets(), QStringList { "0" }, 30000);
        // Removing one of the saved set's histogram files makes the load fail partway.
        const QString missing = HistogramsInfo(0).dir() + "t_1d_ch3.json";
        QVERIFY(QFile::remove(missing));
        widget<QTableWidget>("tableWidget_histList")->selectRow(0);

        ModalAnswerer answerer;
        answerer.answerNext("OK");
        clickButton("pushButton_loadHist");
        QTRY_VERIFY_WITH_TIMEOUT(answerer.answered(), 30000);
        QCOMPARE(answerer.title(), QString("warning"));
        // The message names the file that could not be opened.
        QCOMPARE(answerer.text(), "interrupted. could not open " + missing + ".");
        QTRY_COMPARE(m_graphStatus->status(), graphStatusTexts::noData);
        // The failed load leaves its bar at 0 and keeps Load and Replay available.
        QCOMPARE(widget<QProgressBar>("progressBar_loadHist")->value(), 0);
        QVERIFY(button("pushButton_loadHist")->isEnabled());
        QVERIFY(button("pushButton_load")->isEnabled());
        QVERIFY(!button("pushButton_histCharge")->isEnabled());
        // The histograms still hold exactly the earlier replay of one run: the failed load did not
        // replace them.
        expectDirectAnalysis(1);
    }

    void unreadableSetFiles()
    {
        makeRun(day1, 1, {}, {}, { 4, 5 });
        // Set 4 without its information file, set 5 with a parameter file
        // that is no JSON.
        HistogramsInfo four(4), five(5);
        four.setTitle("set 4");
        five.setTitle("set 5");
        QVERIFY(four.makeDir() && five.makeDir() && five.writeInformation());
        // Set 4 gets only a readable parameter file, written at the path the set itself reports,
        // relative to the workspace.
        QVERIFY(ws->writeFile(QDir(ws->path()).relativeFilePath(four.parametersPath()),
                              QJsonDocument(QJsonObject { { "Min. Charge (pC)", -100 } }).toJson()));
        QVERIFY(ws->writeFile(QDir(ws->path()).relativeFilePath(five.parametersPath()), "{ broken"));
        makeForm();

        ModalAnswerer answerer;
        answerer.answerNext("OK");
        // Selecting the run reads its sets, which raises the warning for set 4's missing
        // information file.
        clickRow(0);
        QVERIFY(answerer.answered());
        QCOMPARE(answerer.title(), QString("warning"));
        QCOMPARE(answerer.text(), "could not open " + four.informationPath());
        // Set 4 is still listed, by number only, because it has no title.
        QCOMPARE(listedSets(), (QStringList { "4", "5 set 5" }));

        auto *sets = widget<QTableWidget>("tableWidget_histList");
        auto *parameters = widget<QTableWidget>("tableWidget_histParams");
        sets->selectRow(0);
        QCOMPARE(widget<QLineEdit>("lineEdit_histTitle")->text(), QString());
        QCOMPARE(widget<QTableWidget>("tableWidget_relatedRun")->rowCount(), 0);
        // Set 4 has no title and no related runs, but its parameter file gives one row, and it can
        // still be deleted.
        QCOMPARE(parameters->rowCount(), 1);
        QVERIFY(button("pushButton_deleteHist")->isEnabled());
        sets->selectRow(1);
        QCOMPARE(widget<QLineEdit>("lineEdit_histTitle")->text(), QString("set 5"));
        // Set 5's parameter file is not JSON, so it gives no rows, while its title is still read.
        QCOMPARE(parameters->rowCount(), 0);
    }

    void progressBarsFollowTheGraphStatus_data()
    {
        // Graph status set once after a replay and save, and once after a load.
        QTest::addColumn<QString>("status");
        QTest::newRow("no data") << graphStatusTexts::noData;
        QTest::newRow("measurement") << graphStatusTexts::measurement;
        QTest::newRow("raw data file") << graphStatusTexts::rawDataFile;
        QTest::newRow("histogram file") << graphStatusTexts::histogramFile;
    }
    void progressBarsFollowTheGraphStatus()
    {
        QFETCH(QString, status);
        replayRunOne();
        auto *replay = widget<QProgressBar>("progressBar");
        auto *save = widget<QProgressBar>("progressBar_saveHist");
        auto *load = widget<QProgressBar>("progressBar_loadHist");
        QCOMPARE(replay->value(), 100);
        clickButton("pushButton_saveHist");
        QTRY_COMPARE_WITH_TIMEOUT(listedSets(), QStringList { "0" }, 30000);
        QCOMPARE(save->value(), 100);
        // The replay's bars stand only while its histograms are shown.
        m_graphStatus->setStatus(status);
        // The replay and save bars stay at 100 only while the raw-data histograms are shown. Every
        // other status clears them.
        const bool replayed = status == graphStatusTexts::rawDataFile;
        QCOMPARE(replay->value(), replayed ? 100 : 0);
        QCOMPARE(save->value(), replayed ? 100 : 0);

        widget<QTableWidget>("tableWidget_histList")->selectRow(0);
        clickButton("pushButton_loadHist");
        QTRY_COMPARE(m_graphStatus->status(), graphStatusTexts::histogramFile);
        QCOMPARE(load->value(), 100);
        m_graphStatus->setStatus(status);
        // The load bar likewise stays at 100 only while histogramFile is shown.
        QCOMPARE(load->value(), status == graphStatusTexts::histogramFile ? 100 : 0);
    }

private:
    // Records per generated raw file. A replay of n files analyses n × 23 events.
    static constexpr int runRecords = 23;

    // Run 1 of day 1, replayed whole with the form's Load.
    void replayRunOne()
    {
        makeRun(day1, 1, { "0" });
        makeForm();
        clickRow(0);
        clickButton("pushButton_load");
        QTRY_COMPARE_WITH_TIMEOUT(m_graphStatus->status(), graphStatusTexts::rawDataFile, 30000);
    }
    // After a save that did not complete: no set, no run that names one,
    // and the save offered again.
    void expectSaveLeftNoTrace()
    {
        QVERIFY(!QFileInfo::exists(HistogramsInfo(0).dir()));
        QVERIFY(listedSets().isEmpty());
        RunInfo run(1, day1);
        QVERIFY(run.loadInformation());
        QCOMPARE(run.relatedHistogramCount(), 0);
        QVERIFY(button("pushButton_saveHist")->isEnabled());
        QVERIFY(!button("pushButton_cancelHist")->isEnabled());
        QVERIFY(button("pushButton_load")->isEnabled());
        QCOMPARE(m_graphStatus->status(), graphStatusTexts::rawDataFile);
    }
    // A run folder with its information file, the raw files of the given
    // indices (runRecords generated records each), an optional parameter
    // file and related sets.
    void makeRun(QDate date, int number, const QStringList &rawIndices, const QJsonObject &parameters = {},
                 const QList<int> &sets = {})
    {
        // Writes the run's information file with title "run N" and its related set numbers.
        RunInfo run(number, date);
        run.setTitle(QString("run %1").arg(number));
        for (int set : sets)
            run.addRelatedHistogram(set);
        QVERIFY(run.saveInformation());
        for (const QString &i : rawIndices) {
            // Each index becomes the run's raw file of that number. A non-numeric index would turn
            // into 0.
            QFile file(run.rawFilePath(i.toInt()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The write must cover all 23 records, runRecords × recordSize bytes.
            QVERIFY(file.write(replayRecords(0, runRecords)) == qint64(runRecords) * recordSize);
        }
        // An empty object means no parameter file, which the "no file" case in
        // samplingIntervalOfFirstRun relies on.
        if (!parameters.isEmpty()) {
            QFile file(run.parameterPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QJsonDocument(parameters).toJson());
        }
    }
    void makeForm()
    {
        // A new form per call, shown and exposed, so mouse clicks reach real geometry. Runs must
        // already exist, since the run list is filled from the workspace.
        m_form = std::make_unique<LogBookForm>();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }
    // requiredChild is used so that a missing widget name fails the test rather than giving a null
    // pointer.
    template<class T> T *widget(const QString &name) { return requiredChild<T>(m_form.get(), name); }
    QPushButton *button(const QString &name) { return widget<QPushButton>(name); }
    void clickButton(const QString &name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    void clickRow(int row)
    {
        QTableWidget *table = widget<QTableWidget>("tableWidget_runList");
        // Clicks the centre of the run's number cell. A real click drives the selection the way a
        // user would, including the multiple-selection mode.
        const QRect rect = table->visualItemRect(table->item(row, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    }
    int rowOf(QDate date, int number)
    {
        QTableWidget *table = widget<QTableWidget>("tableWidget_runList");
        for (int row = 0; row < table->rowCount(); ++row) {
            // Matches the date column as yyyyMMdd and the number column as plain digits.
            if (table->item(row, 0)->text() == date.toString("yyyyMMdd")
                && table->item(row, 1)->text() == QString::number(number))
                return row;
        }
        // -1 means the run is not in the table.
        return -1;
    }
    // "number title" per row of the set list ("number" alone when untitled).
    QStringList listedSets()
    {
        QTableWidget *table = widget<QTableWidget>("tableWidget_histList");
        QStringList rows;
        for (int row = 0; row < table->rowCount(); ++row) {
            const QTableWidgetItem *title = table->item(row, 1);
            // A missing or empty title cell gives the number alone, for example "4" for an
            // untitled set.
            rows << (table->item(row, 0)->text()
                     + (title && !title->text().isEmpty() ? " " + title->text() : ""));
        }
        return rows;
    }
    // The histograms hold what analysing the generated run's records
    // directly, times over, gives.
    void expectDirectAnalysis(int times)
    {
        // A fresh analyser at 1 ns with the same parameters the replay uses. It is fed the
        // generated records in order, once per replayed file.
        auto direct = makeTestAnalyzer(analyzerTestParams(), 1e-9);
        QVERIFY(direct);
        for (int t = 0; t < times; ++t) {
            for (int n = 0; n < runRecords; ++n)
                direct->analyzeEvent(replayRecord(n));
        }
        QString where;
        // On a mismatch, where names the first differing histogram in the failure message.
        QVERIFY2(sameHistograms(*m_analyzer, *direct, &where), qPrintable(where));
    }

    std::unique_ptr<LogBookForm> m_form;
    std::unique_ptr<GraphStatus> m_graphStatus;
    std::unique_ptr<ExecutionStatus> m_executionStatus;
    std::unique_ptr<Analyzer> m_analyzer;
};

VZ_TEST_MAIN(TestLogBookReplay)
#include "tst_logbookreplay.moc"
