/*
 * Drives the calibration file dialog against an emulated digitizer that streams two reference
 * event records. Each test clicks the dialog's buttons and answers its modal boxes through
 * ModalAnswerer and onNextModal. It then checks the execution status, the status-bar texts, the
 * button states, the analyser's user and any calibration file that was saved. initTestCase sets up
 * one device for the whole case. init builds a fresh hidden dialog and resets the emulator's
 * faults and rate, the UDP timeout, the status and the configured calibration file. cleanup stops
 * a calibration that is still running and waits until the event-stream reader is gone, so no test
 * inherits a stream.
 */
#include "calibrationdialog.h"
#include "calibrationparams.h"
#include "calibrationtable.h"
#include "clbgenerator.h"
#include "emulateddevice.h"
#include "eventloopgaps.h"
#include "eventrecordbuilder.h"
#include "formcheck.h"
#include "modalanswerer.h"
#include "nextmodal.h"
#include "qudpthread.h"
#include "testmain.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

#include <memory>

// Lets Analyzer::User be a QTest data column, as createWaitsForTheAnalyser_data needs.
Q_DECLARE_METATYPE(Analyzer::User)

namespace {

using Fault = DigitizerEmulator::Fault;

// The exact question the Create button asks before anything starts; start compares the answered
// box against it.
const QString startQuestion
    = "Please input constant voltage as a reference to each channel before creating a "
      "calibration file. Are you sure you want to start creating a calibration file?";

int cellOffset(int ch, int cell)
{
    // Gives each channel and cell a fixed offset between -200 and 200. For channel 1 and cell 2:
    // (37 + 26) % 401 - 200 = -137. completedRunSavesAndSwitches expects the saved table to give
    // minus this value for every cell it checks.
    return (ch * 37 + cell * 13) % 401 - 200;
}

// Every sample is its cell's offset; stop cells 0 and 512 in turn cover
// every cell.
QList<QByteArray> referenceRecords()
{
    QList<QByteArray> records;
    for (int stop : { 0, 512 }) {
        EventRecordBuilder builder;
        for (int ch = 0; ch < channelCount; ++ch) {
            builder.setStopCell(ch, stop);
            // Sample i of a record with stop cell stop lies in cell (stop + i - 1) % cellCount;
            // for example, stop 512 and i = 1 give cell 512.
            for (int i = firstSample; i <= lastSample; ++i)
                builder.setSample(ch, i, qint16(cellOffset(ch, (stop + i - 1) % cellCount)));
        }
        records << builder.record();
    }
    return records;
}

} // namespace

class TestCalibrationDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void completedRunSavesAndSwitches();
    void cancelEndsWithoutSaving();
    void closingAsksFirst();
    void failedStartWarnsAndStaysIdle();
    void unansweredStartKeepsTheDialogAnswering();
    void streamEndEndsTheCalibration_data();
    void streamEndEndsTheCalibration();
    void saveAgain_data();
    void saveAgain();
    void typedNameGetsTheExtension_data();
    void typedNameGetsTheExtension();
    void controlsFollowExecutionStatus_data();
    void controlsFollowExecutionStatus();
    void createWaitsForTheAnalyser_data();
    void createWaitsForTheAnalyser();
    void formReadableAtDesignedSize();

private:
    // Finds a child of the dialog by its object name; findChild gives null when the form has no
    // such widget.
    template<class T> T *widget(const QString &name) { return m_dialog->findChild<T *>(name); }
    QPushButton *button(const QString &name) { return widget<QPushButton>("pushButton_" + name); }
    QString status() const { return m_device.status->status(); }
    // Answers the question with Start and waits until events flow.
    void start(int eventCount, const std::function<void()> &armAfterQuestion = {});
    void completeGenerator();

    EmulatedDevice m_device;
    std::unique_ptr<CalibrationDialog> m_dialog;
    QStringList m_statusBar;
    // For every change to "Idle": whether the event-stream reader was gone.
    QList<bool> m_readerGoneAtIdle;
};

void TestCalibrationDialog::initTestCase()
{
    // The device is set up and connected once, and every test shares it and its emulator.
    QVERIFY(m_device.setUp());
    QVERIFY(m_device.connect());
    // Every event the emulator sends is one of the two reference records, the same ones
    // completeGenerator feeds by hand.
    m_device.emulator.setEventRecords(referenceRecords());
    // At each change to Idle, records whether the TCP reader thread was already gone. Tests expect
    // exactly one true entry per run, so the reader must be torn down before the status turns
    // Idle.
    connect(m_device.status, &ExecutionStatus::updated, this, [this](const QString &text) {
        if (text == executionStatusTexts::idle)
            m_readerGoneAtIdle << (m_device.client->tcpThread == nullptr);
    });
}

void TestCalibrationDialog::cleanupTestCase()
{
    m_device.tearDown();
}

void TestCalibrationDialog::init()
{
    // Undoes what an earlier test changed: injected faults, the event rate, and the UDP timeout
    // that some tests shorten or lengthen.
    m_device.emulator.clearFaults();
    m_device.emulator.setRate(0);
    m_device.client->udpThread->setTimeout(4);
    m_device.status->setStatus(executionStatusTexts::idle);
    // A known file name, so a test can tell whether a save switched the setting away from it.
    m_device.params->measCalibrationParams->calibrationFile = "earlier.clb2";
    m_readerGoneAtIdle.clear();
    m_statusBar.clear();
    // Hidden, so that the only modal windows are the ones the dialog opens.
    m_dialog = std::make_unique<CalibrationDialog>();
    connect(m_dialog.get(), &CalibrationDialog::statusBarText, this,
            [this](const QString &t) { m_statusBar << t; });
}

void TestCalibrationDialog::cleanup()
{
    // A test that ended mid-calibration leaves the device acquiring; the faults are cleared first
    // so that the stop request gets an answer.
    if (status() == executionStatusTexts::creatingCalibrationFile) {
        m_device.emulator.clearFaults();
        QVERIFY(m_device.client->stopAcquisition());
    }
    // QTRY_VERIFY keeps the event loop running while it polls, which gives the reader thread time
    // to finish.
    QTRY_VERIFY(m_device.client->tcpThread == nullptr);
    m_dialog.reset();
}

void TestCalibrationDialog::start(int eventCount, const std::function<void()> &armAfterQuestion)
{
    // The number of events the generator collects before it completes.
    widget<QSpinBox>("spinBox_eventCount")->setValue(eventCount);
    ModalAnswerer answerer;
    // Clicks Start on the next modal box.
    answerer.answerNext("Start");
    // Armed after the question's answerer, so it takes the window that comes
    // after the question.
    if (armAfterQuestion)
        armAfterQuestion();
    // The click opens the question modally. The answerer must already be armed, because the count
    // can be checked right after the click returns.
    QTest::mouseClick(button("createData"), Qt::LeftButton);
    QCOMPARE(answerer.count(), 1);
    QCOMPARE(answerer.title(), QString("question"));
    QCOMPARE(answerer.text(), startQuestion);
    // The QTRY macros keep the event loop running while they wait, so the acquisition can start
    // and events can arrive.
    QTRY_COMPARE(status(), executionStatusTexts::creatingCalibrationFile);
    QTRY_VERIFY(m_device.client->eventCount > 0);
}

void TestCalibrationDialog::completeGenerator()
{
    // The dialog's own generator, looked up among its children.
    auto *generator = m_dialog->findChild<ClbGenerator *>();
    // Fed here in the GUI thread: its completion must not stop a device.
    const QSignalBlocker quiet(generator);
    generator->reset();
    generator->setEventCount(1);
    const QList<QByteArray> records = referenceRecords();
    // With one event wanted, three records that alternate between stop cells 0 and 512 are enough
    // for isCompleted to hold.
    for (int event = 0; event < 3; ++event)
        generator->analyzeEvent(records.at(event % 2));
    QVERIFY(generator->isCompleted());
    // Back to Idle, the state in which the Save button is checked to be usable.
    m_device.status->setStatus(executionStatusTexts::idle);
    QVERIFY(button("save")->isEnabled());
}

void TestCalibrationDialog::completedRunSavesAndSwitches()
{
    // The save dialog is expected to open in the workspace's calibration folder, and startFolder
    // captures where it opened.
    const QString folder = QDir(m_device.workspace.path()).filePath("calibration");
    const QString path = QDir(folder).filePath("reference.clb2");
    QString boxTitle;
    QString boxText;
    QString startFolder;
    start(2, [&] {
        // The information box that follows the question opens the save dialog once OK is clicked,
        // so the save dialog's answerer is armed before that click.
        onNextModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            boxTitle = box->windowTitle();
            boxText = box->text();
            graphtest::answerSaveDialog(path, [&] {
                startFolder
                    = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())->directory().path();
            });
            box->button(QMessageBox::Ok)->click();
        });
    });
    // Allows up to 20 s for two events to be analysed, the boxes to be answered and the file to be
    // saved.
    QTRY_COMPARE_WITH_TIMEOUT(status(), executionStatusTexts::idle, 20000);

    QCOMPARE(boxTitle, QString("information"));
    QCOMPARE(boxText, QString("Completed. Please input path of the file to save."));
    QCOMPARE(QDir(startFolder), QDir(folder));
    // There is exactly one change to Idle, and the reader was already gone at that moment.
    QCOMPARE(m_readerGoneAtIdle, QList<bool> { true });
    QVERIFY(!m_device.emulator.isAcquiring());
    QCOMPARE(m_statusBar,
             QStringList({ "Started creating calibration data.", "Finished creating calibration data." }));
    QCOMPARE(widget<QProgressBar>("progressBar_creating")->value(), 100);
    QVERIFY(button("save")->isEnabled());
    QVERIFY(button("createData")->isEnabled());
    QVERIFY(!button("cancelCreating")->isEnabled());

    CalibrationTable table;
    QVERIFY(table.load(path));
    for (int ch = 0; ch < channelCount; ++ch)
        for (int cell : { 0, 511, 994, 995, 1023 })
            QCOMPARE(table.apply(0, ch, cell, 7), -double(cellOffset(ch, cell)));
    QCOMPARE(m_device.params->measCalibrationParams->calibrationFile, path);
    // A freshly built Params holds the new path too, not only the shared one in memory.
    Params saved;
    QCOMPARE(saved.measCalibrationParams->calibrationFile, path);
}

void TestCalibrationDialog::cancelEndsWithoutSaving()
{
    // The rate is set low with 1000 events wanted, so the run is still going when Cancel is
    // clicked.
    m_device.emulator.setRate(50);
    start(1000);
    QVERIFY(!button("createData")->isEnabled());
    QVERIFY(!widget<QSpinBox>("spinBox_eventCount")->isEnabled());
    QVERIFY(!widget<QCheckBox>("checkBox_updateSetting")->isEnabled());
    QVERIFY(button("cancelCreating")->isEnabled());
    // The events go to the calibration: nothing else may use them meanwhile.
    QCOMPARE(m_device.analyzer->user(), Analyzer::User::calibration);

    // This answerer is armed only to catch a box; cancelling must open none, which answered()
    // confirms.
    ModalAnswerer unexpected;
    unexpected.answerNext();
    QTest::mouseClick(button("cancelCreating"), Qt::LeftButton);
    QTRY_COMPARE(status(), executionStatusTexts::idle);
    QVERIFY(!unexpected.answered());
    QCOMPARE(m_readerGoneAtIdle, QList<bool> { true });
    QCOMPARE(m_statusBar.last(), QString("Cancelled creating calibration data."));
    QVERIFY(!button("save")->isEnabled());
    QVERIFY(button("createData")->isEnabled());
    QVERIFY(m_device.analyzer->isFree());
    // Cancelling leaves the configured calibration file as it was.
    QCOMPARE(m_device.params->measCalibrationParams->calibrationFile, QString("earlier.clb2"));
}

void TestCalibrationDialog::closingAsksFirst()
{
    m_device.emulator.setRate(50);
    start(1000);
    ModalAnswerer answerer;
    // Cancel on the closing question keeps the dialog open and the run going.
    answerer.answerNext("Cancel");
    QVERIFY(!m_dialog->close());
    QCOMPARE(answerer.text(),
             QString("Creating the file will be cancelled. Are you sure you want to close the dialog?"));
    QCOMPARE(status(), executionStatusTexts::creatingCalibrationFile);
    QVERIFY(m_device.client->tcpThread);

    // Close confirms it: the dialog closes and the run is cancelled with the same status-bar text
    // that the Cancel button gives.
    answerer.answerNext("Close");
    QVERIFY(m_dialog->close());
    QTRY_COMPARE(status(), executionStatusTexts::idle);
    QCOMPARE(m_statusBar.last(), QString("Cancelled creating calibration data."));

    // Idle: no question.
    answerer.answerNext("Close");
    QVERIFY(m_dialog->close());
    // The count stays at 2: closing while idle opened no box, so the third answer was never used.
    QCOMPARE(answerer.count(), 2);
}

void TestCalibrationDialog::failedStartWarnsAndStaysIdle()
{
    widget<QSpinBox>("spinBox_eventCount")->setValue(1);
    // A bus-error fault makes the start command fail.
    m_device.emulator.injectFault(Fault::BusError, 100);
    ModalAnswerer warning;
    // The question is answered by hand so that the warning's answerer can be armed before Start
    // opens the warning.
    onNextModal([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        warning.answerNext("OK");
        for (QAbstractButton *b : box->buttons())
            if (b->text() == "Start")
                b->click();
    });
    QTest::mouseClick(button("createData"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(warning.count(), 1, 20000);
    m_device.emulator.clearFaults();

    QCOMPARE(warning.title(), QString("warning"));
    QCOMPARE(warning.text(), QString("wrong IP address or UDP port."));
    QCOMPARE(status(), executionStatusTexts::idle);
    QVERIFY(m_device.client->tcpThread == nullptr);
    QVERIFY(button("createData")->isEnabled());
    QVERIFY(m_device.analyzer->isFree());

    // The events already go to the generator.
    auto *generator = m_dialog->findChild<ClbGenerator *>();
    for (const QByteArray &record : referenceRecords())
        emit m_device.client->dataReceived(record);
    // Progress 50 after the two reference records shows that the generator takes events even
    // though the acquisition never started.
    QCOMPARE(generator->getProgress(), 50);
}

// The digitizer does not answer the start command: the dialog goes on
// answering while the protocol's retries run out, and then warns.
void TestCalibrationDialog::unansweredStartKeepsTheDialogAnswering()
{
    // The per-try timeout is lengthened so that the retries take long enough for a blocked GUI
    // thread to show up in gaps.
    m_device.client->udpThread->setTimeout(unansweredTrySeconds);
    m_device.emulator.injectFaultAt(4, Fault::Drop, 3);
    ModalAnswerer warning;
    onNextModal([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        warning.answerNext("OK", 60000);
        for (QAbstractButton *b : box->buttons())
            if (b->text() == "Start")
                b->click();
    });
    // gaps.longestMs is checked against standStillLimitMs below, so a start that blocks the GUI
    // thread while it waits fails the test.
    const EventLoopGaps gaps;
    QTest::mouseClick(button("createData"), Qt::LeftButton);
    // Nothing to start twice while the answer is awaited.
    const bool heldMeanwhile = !button("createData")->isEnabled() && !button("cancelCreating")->isEnabled();
    QTRY_COMPARE_WITH_TIMEOUT(warning.count(), 1, 60000);
    QVERIFY2(gaps.longestMs() <= standStillLimitMs,
             qPrintable(QString("the event loop stood still for %1 ms").arg(gaps.longestMs())));
    QVERIFY(heldMeanwhile);
    QCOMPARE(warning.text(), QString("wrong IP address or UDP port."));
    QCOMPARE(status(), executionStatusTexts::idle);
    QVERIFY(m_device.client->tcpThread == nullptr);
    QVERIFY(button("createData")->isEnabled());
}

void TestCalibrationDialog::streamEndEndsTheCalibration_data()
{
    QTest::addColumn<QString>("how");
    // how picks the way the stream ends. boxes lists, in order, what each modal box showed: the
    // title for an error box, otherwise the text.
    QTest::addColumn<QStringList>("boxes");
    const QString refused = "wrong IP address or UDP port.";
    const QString closing = "Creating the file will be cancelled. Are you sure you want to close the dialog?";
    // The digitizer goes away: the stream breaks and no register request
    // is answered any more. The window is closed afterwards.
    QTest::newRow("digitizer gone") << "gone" << QStringList { "error" };
    // The digitizer falls silent; the window is closed, and its stop fails.
    QTest::newRow("silent, window closed") << "silent" << QStringList { closing, refused };
    // The digitizer refuses the stop; the reader was asked to stop all the
    // same.
    QTest::newRow("stop refused") << "refused" << QStringList { refused };
}

// Once its stream has ended, the calibration has ended too: it gets no
// more events, however the stream ended and whether or not a stop went
// through. The status is "Idle" and the analyser free again, and no later
// stop (nor its failure) holds them.
void TestCalibrationDialog::streamEndEndsTheCalibration()
{
    QFETCH(QString, how);
    QFETCH(QStringList, boxes);
    m_device.emulator.setRate(50);
    start(1000);
    m_device.client->udpThread->setTimeout(1);
    QStringList seen;
    // Logs one modal window and answers it: Close for a question, OK for any other box. A window
    // that is not a message box is logged as an empty string and left open.
    const auto record = [&seen](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        seen << (box ? (box->windowTitle() == "error" ? box->windowTitle() : box->text()) : QString());
        const QString answer = box && box->windowTitle() == "question" ? "Close" : "OK";
        for (QAbstractButton *b : box ? box->buttons() : QList<QAbstractButton *>())
            if (b->text() == answer)
                b->click();
    };
    // Two handlers are chained, so up to two boxes in a row are logged and answered.
    onNextModal([&](QWidget *w) {
        // The box that may follow, armed before this one is answered.
        onNextModal(record);
        record(w);
    });
    if (how == "gone") {
        // Register requests are dropped, and the stream closes in the middle of a block.
        m_device.emulator.injectFault(Fault::Drop, 1000000);
        m_device.emulator.injectStreamFault(DigitizerEmulator::StreamFault::CloseMidBlock, 0);
    } else if (how == "silent") {
        m_device.emulator.injectFault(Fault::Drop, 1000000);
        // close returns true because record answers the closing question with Close; the stop that
        // then fails brings the warning.
        QVERIFY(m_dialog->close());
    } else {
        // The stop is refused with a bus error.
        m_device.emulator.injectFault(Fault::BusError, 100);
        QTest::mouseClick(button("cancelCreating"), Qt::LeftButton);
    }
    QTRY_COMPARE_WITH_TIMEOUT(status(), executionStatusTexts::idle, 20000);
    QTRY_COMPARE(seen, boxes);
    // In all three cases there is a single change to Idle, and the reader was already gone at that
    // moment.
    QCOMPARE(m_readerGoneAtIdle, QList<bool> { true });
    QVERIFY(m_device.analyzer->isFree());
    QCOMPARE(m_statusBar.last(), QString("Cancelled creating calibration data."));
    QVERIFY(!button("cancelCreating")->isEnabled());
    QVERIFY(button("createData")->isEnabled());

    // Closing now asks nothing and sends no stop.
    m_device.emulator.clearRequests();
    QVERIFY(m_dialog->close());
    QCOMPARE(seen, boxes);
    QVERIFY(m_device.emulator.requests().isEmpty());
    m_device.emulator.clearFaults();
    // The acquiring flag is cleared by hand, since no stop went through in any of the three cases.
    m_device.emulator.setAcquiring(false);
}

void TestCalibrationDialog::saveAgain_data()
{
    QTest::addColumn<bool>("switchSetting");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("saved");
    // warning, when it is set, is the expected text of the box, with %1 standing for the path.
    QTest::addColumn<QString>("warning");

    QTest::newRow("saved, switched") << true << "again.clb2" << true << QString();
    QTest::newRow("saved, setting kept") << false << "kept.clb2" << true << QString();
    // Longer than a file name may be.
    QTest::newRow("cannot be written") << true << QString(300, 'x') + ".clb2" << false << "could not open %1";
    // An empty path: the save dialog ends without a file, and nothing is written.
    QTest::newRow("cancelled") << true << QString() << false << QString();
}

void TestCalibrationDialog::saveAgain()
{
    QFETCH(bool, switchSetting);
    QFETCH(QString, file);
    QFETCH(bool, saved);
    QFETCH(QString, warning);

    completeGenerator();
    widget<QCheckBox>("checkBox_updateSetting")->setChecked(switchSetting);
    const QString path = file.isEmpty() ? QString() : m_device.workspace.filePath(file);
    ModalAnswerer answerer;
    // The warning's answerer is armed from the save dialog's callback, so it takes the box that
    // follows the save dialog rather than the save dialog itself.
    graphtest::answerSaveDialog(path, [&] {
        if (!warning.isEmpty())
            answerer.answerNext("OK");
    });
    QTest::mouseClick(button("save"), Qt::LeftButton);

    // QFile::exists is false for an empty path, which the cancelled row relies on.
    QCOMPARE(QFile::exists(path), saved);
    if (saved) {
        CalibrationTable table;
        QVERIFY(table.load(path));
    }
    QCOMPARE(answerer.count(), warning.isEmpty() ? 0 : 1);
    if (!warning.isEmpty())
        QCOMPARE(answerer.text(), warning.arg(path));
    // The setting switches only when a file was written and the check box is on.
    const bool switched = saved && switchSetting;
    QCOMPARE(m_device.params->measCalibrationParams->calibrationFile,
             switched ? path : QString("earlier.clb2"));
    // Save stays enabled, so the same data can be saved again.
    QVERIFY(button("save")->isEnabled());
}

void TestCalibrationDialog::typedNameGetsTheExtension_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    // A file of the written name is there already; the question whether to
    // replace it is answered No.
    QTest::addColumn<bool>("exists");

    // Only .clb2 and .clb count as extensions; any other dotted part, such as .v2 or a date, gets
    // .clb2 appended.
    QTest::newRow("bare name") << "cal1000"
                               << "cal1000.clb2" << false;
    QTest::newRow("with the extension") << "cal1000.clb2"
                                        << "cal1000.clb2" << false;
    QTest::newRow("bare name of a file that exists") << "cal1000"
                                                     << "cal1000.clb2" << true;
    QTest::newRow("name with a dot") << "cal1000.v2"
                                     << "cal1000.v2.clb2" << false;
    QTest::newRow("a date in the name") << "cal1000_16.12.2026"
                                        << "cal1000_16.12.2026.clb2" << false;
    QTest::newRow("dotted name of a file that exists") << "cal1000.v2"
                                                       << "cal1000.v2.clb2" << true;
    // The older calibration format's extension is kept.
    QTest::newRow("older extension") << "cal1000.clb"
                                     << "cal1000.clb" << false;
}

void TestCalibrationDialog::typedNameGetsTheExtension()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(bool, exists);

    completeGenerator();
    widget<QCheckBox>("checkBox_updateSetting")->setChecked(true);
    QDir folder(QDir(m_device.workspace.path()).filePath("calibration"));
    QVERIFY(folder.mkpath("."));
    const QString path = folder.filePath(written);
    // Removes files left over from earlier rows, so the final listing shows only what this row
    // wrote.
    for (const QString &earlier : folder.entryList({ "cal1000*" }, QDir::Files))
        QVERIFY(folder.remove(earlier));
    if (exists) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    }
    ModalAnswerer replace;
    onNextModal([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        QVERIFY(dialog);
        // The name as a user types it, then the dialog's own OK.
        dialog->findChild<QListView *>("listView")->clearSelection();
        dialog->findChild<QLineEdit *>("fileNameEdit")->setText(typed);
        if (exists)
            replace.answerNext("&No");
        static_cast<QDialog *>(dialog)->accept(); // the file dialog's own, protected there
        // When the replace question was answered No, the dialog stays open, and reject then closes
        // it without a file.
        if (dialog->isVisible())
            dialog->reject();
    });
    QTest::mouseClick(button("save"), Qt::LeftButton);

    QCOMPARE(replace.count(), exists ? 1 : 0);
    if (exists) {
        QVERIFY(replace.text().startsWith(written + " already exists"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        QCOMPARE(m_device.params->measCalibrationParams->calibrationFile, QString("earlier.clb2"));
    } else {
        CalibrationTable table;
        QVERIFY(table.load(path));
        QCOMPARE(m_device.params->measCalibrationParams->calibrationFile, path);
        Params saved;
        QCOMPARE(saved.measCalibrationParams->calibrationFile, path);
    }
    // Exactly one cal1000 file is left, under the written name: nothing was written under the bare
    // typed name.
    QCOMPARE(folder.entryList({ "cal1000*" }, QDir::Files), QStringList { written });
}

void TestCalibrationDialog::controlsFollowExecutionStatus_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("create");
    QTest::addColumn<bool>("settings");
    QTest::addColumn<bool>("cancel");

    QTest::newRow("idle") << "Idle"
                          << "" << true << true << false;
    QTest::newRow("measurement") << "Running"
                                 << "Running" << false << true << false;
    QTest::newRow("calibration") << "Creating Calibration File"
                                 << "" << false << false << true;
}

void TestCalibrationDialog::controlsFollowExecutionStatus()
{
    QFETCH(QString, status);
    QFETCH(QString, label);
    QFETCH(bool, create);
    QFETCH(bool, settings);
    QFETCH(bool, cancel);

    // Going through Running first makes each row's status a change from another status, the Idle
    // row included.
    m_device.status->setStatus(executionStatusTexts::running);
    m_device.status->setStatus(status);
    // The label shows only a measurement's status; Idle and calibration leave it empty.
    QCOMPARE(widget<QLabel>("label_execution")->text(), label);
    QCOMPARE(button("createData")->isEnabled(), create);
    QCOMPARE(widget<QSpinBox>("spinBox_eventCount")->isEnabled(), settings);
    QCOMPARE(widget<QCheckBox>("checkBox_updateSetting")->isEnabled(), settings);
    QCOMPARE(button("cancelCreating")->isEnabled(), cancel);
    // Save stays disabled in every row, since no generator has completed in this test.
    QVERIFY(!button("save")->isEnabled());
    m_device.status->setStatus(executionStatusTexts::idle);
}

void TestCalibrationDialog::createWaitsForTheAnalyser_data()
{
    QTest::addColumn<Analyzer::User>("user");
    QTest::newRow("replay") << Analyzer::User::replay;
    QTest::newRow("event search") << Analyzer::User::eventSearch;
    QTest::newRow("histogram set") << Analyzer::User::histogramSet;
}

// While a replay, a search or a set has the analyser, no calibration takes
// the events from it.
void TestCalibrationDialog::createWaitsForTheAnalyser()
{
    QFETCH(Analyzer::User, user);
    QVERIFY(button("createData")->isEnabled());
    // The claim succeeds while the analyser is free, and Create is disabled at once, with no
    // change of status.
    QVERIFY(m_device.analyzer->claim(user));
    QVERIFY(!button("createData")->isEnabled());
    // Releasing the claim as the same user frees the analyser, and Create comes back.
    m_device.analyzer->release(user);
    QVERIFY(button("createData")->isEnabled());
}

void TestCalibrationDialog::formReadableAtDesignedSize()
{
    // Puts the form in a state of use: Save enabled, status Running and progress at 75.
    completeGenerator();
    m_device.status->setStatus(executionStatusTexts::running);
    widget<QProgressBar>("progressBar_creating")->setValue(75);
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    QCOMPARE(m_dialog->windowTitle(), QString("Calibration File Creation"));
    // Checks that the form reads well at its designed size of 360 by 255.
    formcheck::verifyReadable(m_dialog.get(), QSize(360, 255), "calibrationdialog");
    m_dialog->hide();
    m_device.status->setStatus(executionStatusTexts::idle);
}

VZ_TEST_MAIN(TestCalibrationDialog)
#include "tst_calibrationdialog.moc"
