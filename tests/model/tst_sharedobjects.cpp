/*
 * Checks the shared helpers: the event-record geometry constants, status-bar messages, the
 * ExecutionStatus and GraphStatus objects, showWindow, settingsFilePath and askQuestion. Both
 * status objects emit updated on every setStatus call, and ExecutionStatus also maps its text to a
 * State, which is checked while another thread reads it concurrently. askQuestion's modal dialog
 * is answered by a ModalAnswerer armed before the call. The test that sets
 * SharedObjects::statusBar sets it back to null when it finishes.
 */
#include "executionstatus.h"
#include "graphstatus.h"
#include "modalanswerer.h"
#include "sharedobjects.h"
#include "testmain.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>

class TestSharedObjects : public QObject
{
    Q_OBJECT
private slots:
    void geometry()
    {
        // A record is 4 plus two times the product of channel count and cell count.
        QCOMPARE(eventRecordSize, 4 + channelCount * cellCount * 2);
        // The analysed range is inclusive at both ends, so first 10 and last 19 give 10 samples.
        QCOMPARE(analysedSampleCount, lastSample - firstSample + 1);
    }

    void statusBarText()
    {
        SharedObjects::statusBar = nullptr;
        // With no status bar set, the call has nothing to show the text on and returns without
        // effect.
        SharedObjects::setStatusBarText(statusBarMessages::measurementStarted); // nothing to show it on

        QStatusBar bar;
        SharedObjects::statusBar = &bar;
        SharedObjects::setStatusBarText(statusBarMessages::measurementStarted);
        QCOMPARE(bar.currentMessage(), QStringLiteral("Measurement started."));
        SharedObjects::setStatusBarText(statusBarMessages::triedToResetVellinet);
        QCOMPARE(bar.currentMessage(),
                 QStringLiteral("Tried to reset Vellinet. Please wait a few ten seconds."));
        // The pointer is reset because the bar lives on this function's stack and is destroyed
        // when it returns.
        SharedObjects::statusBar = nullptr;
    }

    void executionStatus()
    {
        ExecutionStatus s;
        QCOMPARE(s.status(), QStringLiteral("Idle"));
        QSignalSpy spy(&s, &ExecutionStatus::updated);
        s.setStatus(executionStatusTexts::running);
        s.setStatus(executionStatusTexts::running); // unchanged, still announced
        // updated fires once per setStatus call and carries the new text as its first argument.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("Running"));
        QCOMPARE(s.status(), QStringLiteral("Running"));
    }

    // The state code asks follows every setStatus, also after an unknown
    // text; texts count only when they match exactly.
    void executionStatusState_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ExecutionStatus::State>("state");
        QTest::newRow("idle") << QStringLiteral("Idle") << ExecutionStatus::State::idle;
        QTest::newRow("running") << QStringLiteral("Running") << ExecutionStatus::State::running;
        QTest::newRow("calibration") << QStringLiteral("Creating Calibration File")
                                     << ExecutionStatus::State::creatingCalibrationFile;
        QTest::newRow("unknown") << QStringLiteral("Paused") << ExecutionStatus::State::other;
        QTest::newRow("other case") << QStringLiteral("running") << ExecutionStatus::State::other;
        QTest::newRow("empty") << QString() << ExecutionStatus::State::other;
    }

    void executionStatusState()
    {
        QFETCH(QString, text);
        QFETCH(ExecutionStatus::State, state);
        ExecutionStatus s;
        QCOMPARE(s.state(), ExecutionStatus::State::idle);
        QVERIFY(s.isIdle());
        // Leave "Running" first so a state that does not follow shows.
        s.setStatus(executionStatusTexts::running);
        s.setStatus(text);
        QCOMPARE(s.status(), text);
        QCOMPARE(s.state(), state);
        // stateOf gives the same text-to-state mapping without needing an object.
        QCOMPARE(ExecutionStatus::stateOf(text), state);
        QCOMPARE(s.isIdle(), state == ExecutionStatus::State::idle);
        QCOMPARE(s.isRunning(), state == ExecutionStatus::State::running);
        QCOMPARE(s.isCreatingCalibrationFile(), state == ExecutionStatus::State::creatingCalibrationFile);
    }

    void graphStatus()
    {
        GraphStatus s;
        QCOMPARE(s.status(), QStringLiteral("No Data"));
        QSignalSpy spy(&s, &GraphStatus::updated);
        s.setStatus(graphStatusTexts::rawDataFile);
        // GraphStatus starts at "No Data" and, like ExecutionStatus, emits updated even when the
        // text does not change.
        s.setStatus(graphStatusTexts::rawDataFile);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("Raw Data File"));
        QCOMPARE(s.status(), QStringLiteral("Raw Data File"));
    }

    // The event-stream reader reads the status while the GUI thread sets it.
    void executionStatusReadFromAnotherThread()
    {
        ExecutionStatus s;
        std::atomic<bool> stop { false };
        std::atomic<int> bad { 0 };
        // The reader must only ever see one of the three texts being set and never the state
        // other. Either one would show a torn or mismatched read.
        QThread *reader = QThread::create([&] {
            while (!stop.load()) {
                const QString text = s.status();
                if (text != executionStatusTexts::idle && text != executionStatusTexts::running
                    && text != executionStatusTexts::creatingCalibrationFile)
                    bad.fetch_add(1);
                if (s.state() == ExecutionStatus::State::other)
                    bad.fetch_add(1);
            }
        });
        reader->start();
        for (int i = 0; i < 20000; ++i)
            s.setStatus(i % 3 == 0 ? executionStatusTexts::running
                                   : (i % 3 == 1 ? executionStatusTexts::creatingCalibrationFile
                                                 : executionStatusTexts::idle));
        // The stop flag is raised only after all writes, and the reader then gets up to 10 s to
        // finish.
        stop = true;
        QVERIFY(reader->wait(10000));
        delete reader;
        QCOMPARE(bad.load(), 0);
    }

    void showWindow_data()
    {
        QTest::addColumn<bool>("visibleBefore");
        QTest::addColumn<bool>("adjust");
        QTest::addColumn<bool>("adjusted");
        // Only a hidden window with adjust set is resized to its size hint. An already visible
        // window keeps its size even when adjust is asked.
        QTest::newRow("hidden, adjust") << false << true << true;
        QTest::newRow("hidden, no adjust") << false << false << false;
        QTest::newRow("visible, adjust") << true << true << false;
    }
    void showWindow()
    {
        QFETCH(bool, visibleBefore);
        QFETCH(bool, adjust);
        QFETCH(bool, adjusted);
        QWidget w;
        auto *layout = new QVBoxLayout(&w);
        auto *label = new QLabel(QStringLiteral("content"));
        // A fixed-size label makes the size hint differ from 700×500, so an adjustment can be seen
        // in the size.
        label->setFixedSize(120, 80);
        layout->addWidget(label);
        w.resize(700, 500);
        if (visibleBefore) {
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
        }
        ::showWindow(&w, adjust);
        QVERIFY(w.isVisible());
        if (adjusted)
            QCOMPARE(w.size(), w.sizeHint());
        else
            QCOMPARE(w.size(), QSize(700, 500));
    }

    void settingsFilePathInConfigFolder()
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QVERIFY(!folder.isEmpty());
        // The folder is removed first so that its creation on demand by settingsFilePath can be
        // observed.
        QDir(folder).removeRecursively();
        const QString path = settingsFilePath(QStringLiteral(".run"));
        QCOMPARE(path, folder + QStringLiteral("/.run"));
        QVERIFY(QFileInfo(folder).isDir()); // created on demand
        // Only the folder is created; the settings file itself is not.
        QVERIFY(!QFileInfo::exists(path));
        // rmdir removes the folder only if it is empty, which it is here.
        QDir().rmdir(folder);
    }

    void askQuestion_data()
    {
        QTest::addColumn<QString>("click");
        QTest::addColumn<bool>("result");
        QTest::newRow("yes button") << QStringLiteral("Overwrite") << true;
        // Clicking the second button returns false, and closing the dialog without a click, shown
        // by an empty text, also returns false.
        QTest::newRow("no button") << QStringLiteral("Cancel") << false;
        QTest::newRow("closed") << QString() << false;
    }
    void askQuestion()
    {
        QFETCH(QString, click);
        QFETCH(bool, result);
        ModalAnswerer answerer;
        // The answer is armed before the call because the modal dialog blocks until it is
        // answered.
        answerer.answerNext(click);
        QCOMPARE(::askQuestion(QStringLiteral("Replace the file?"), QStringLiteral("Overwrite"),
                               QStringLiteral("Cancel"), nullptr),
                 result);
        QVERIFY(answerer.answered());
        // The dialog's title is fixed as "question", and the text shown is the one passed in.
        QCOMPARE(answerer.title(), QStringLiteral("question"));
        QCOMPARE(answerer.text(), QStringLiteral("Replace the file?"));
    }
};

VZ_TEST_MAIN(TestSharedObjects)
#include "tst_sharedobjects.moc"
