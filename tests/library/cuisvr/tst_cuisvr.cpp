/*
 * Exercises the CuiSvr controller in two modes: remote, against an in-process FakeCuiServer, and
 * local, by starting the fakecuisvr helper executable, whose behaviour is steered through
 * environment variables set by HelperEnv. Probe re-exports protected members so tests can read or
 * preset status, host, port, process and the session table. Events merges status changes, sink
 * messages and command replies into one ordered list, so a test can compare whole sequences. Many
 * tests run the same cycle: Run, wait for SERVER CONNECTED, act, then Shutdown and check that the
 * controller ends IDLE with no sessions left.
 */
#include "cuisvr.h"
#include "cuisvrsession.h"
#include "fakecuiserver.h"
#include "modalanswerer.h"
#include "sysmsg.h"
#include "tempworkspace.h"
#include "testmain.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>

#include <atomic>
#include <memory>

namespace {

// Each controller keeps this prompt's address, and sessions hand the same pointer back from
// GetPrompt, so it must outlive them all; at namespace scope it lasts for the whole run. Fake
// servers are built with the same bytes.
const QByteArray PROMPT = QByteArrayLiteral("cui> ");

// Opens the controller's inner state to the tests.
class Probe : public CuiSvr
{
public:
    using CuiSvr::CuiSvr;
    using CuiSvr::LocalWorkingDirectory;
    using CuiSvr::m_bLocal;
    using CuiSvr::m_host;
    using CuiSvr::m_port;
    using CuiSvr::m_pProcess;
    using CuiSvr::m_processPath;
    using CuiSvr::m_serverAddress;
    using CuiSvr::m_sessions;
    using CuiSvr::m_status;
};

// Status changes, message-sink lines and replies of one controller, in the
// order they happened.
class Events : public QObject
{
public:
    // The three lambdas are owned by this object, so they are disconnected when it goes out of
    // scope. The sink is global, so messages from any source land in the list; that is why tests
    // clear the list before the steps they check.
    explicit Events(CuiSvr *c)
    {
        connect(c, &CuiSvr::StatusChanged, this, [this](CuiSvr::SERVER_STATUS s) {
            list << QStringLiteral("status:") + CuiSvr::GetStatusName(s);
        });
        connect(&_g_sysMsg, &SysMsg::onSysMsg, this,
                [this](const QString &m) { list << QStringLiteral("msg:") + m; });
        connect(c, &CuiSvr::onCmdReply, this,
                [this](const QString &name, const QString &cmd, const QByteArray &r) {
                    // Entries read like "reply:echo|hello|OK:hello\n": the command name, the
                    // command text, then the raw reply decoded as UTF-8.
                    list << QStringLiteral("reply:%1|%2|%3").arg(name, cmd, QString::fromUtf8(r));
                });
    }
    QStringList list;
};

QString helperPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/fakecuisvr");
}

// Listening on port 0 makes the system pick a free port; once the listener is closed nothing
// answers there, so a connection to it is refused.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Sets helper options for the processes a test starts, and clears them again.
class HelperEnv
{
public:
    // Only the pointer is kept, so the name must outlive this object; string literals do.
    void set(const char *name, const QByteArray &value)
    {
        qputenv(name, value);
        m_names << name;
    }
    // A started helper inherits the environment as it was at start, so options are removed here to
    // keep them out of later tests in the same run.
    ~HelperEnv()
    {
        for (const char *name : std::as_const(m_names))
            qunsetenv(name);
    }

private:
    QList<const char *> m_names;
};

} // namespace

class TestCuiSvr : public QObject
{
    Q_OBJECT
private slots:
    // Every local-mode test starts the helper, so a missing executable stops the run here with its
    // path in the message.
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("vossig.cuisvr.debug=false"));
        QVERIFY2(QFileInfo(helperPath()).isExecutable(), qPrintable(helperPath()));
    }

    // A new controller is idle and local, has no address yet, and a Shutdown from IDLE succeeds
    // without emitting a status change or message.
    void newController()
    {
        Probe c(&PROMPT, nullptr);
        Events e(&c);
        QCOMPARE(c.m_status, CuiSvr::IDLE);
        QVERIFY(c.m_bLocal);
        QVERIFY(c.GetServerAddress().isEmpty());
        QVERIFY(c.GetReadoutAddressText().isEmpty());
        QVERIFY(!c.IsServerConnected());
        QVERIFY(c.Shutdown());
        QVERIFY(e.list.isEmpty());
        QVERIFY(QMetaType::fromName("PCuiSvrCmd").isValid());
    }

    // Only IDLE, SERVER ERROR and SHUTTING DOWN count as not connected; values outside the enum,
    // such as 10 or -1, are named "UNKNOWN" and count as connected.
    void statusNames_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("connected");
        QTest::newRow("0") << 0 << "IDLE" << false;
        QTest::newRow("1") << 1 << "SERVER CONNECTED" << true;
        QTest::newRow("2") << 2 << "SERVER ERROR" << false;
        QTest::newRow("3") << 3 << "READOUT CONNECTED" << true;
        QTest::newRow("4") << 4 << "READOUT ERROR" << true;
        QTest::newRow("5") << 5 << "HARDWARE BUSY" << true;
        QTest::newRow("6") << 6 << "STARTING" << true;
        QTest::newRow("7") << 7 << "RUNNING" << true;
        QTest::newRow("8") << 8 << "LOADING" << true;
        QTest::newRow("9") << 9 << "SHUTTING DOWN" << false;
        QTest::newRow("10") << 10 << "UNKNOWN" << true;
        QTest::newRow("-1") << -1 << "UNKNOWN" << true;
    }
    void statusNames()
    {
        QFETCH(int, status);
        QFETCH(QString, name);
        QFETCH(bool, connected);
        const auto s = static_cast<CuiSvr::SERVER_STATUS>(status);
        QCOMPARE(QString::fromLatin1(CuiSvr::GetStatusName(s)), name);
        CuiSvr c(&PROMPT, nullptr);
        QSignalSpy spy(&c, &CuiSvr::StatusChanged);
        c.SetStatus(s);
        QCOMPARE(c.IsServerConnected(), connected);
        // A fresh controller is already IDLE, so setting status 0 emits nothing; the repeated
        // SetStatus also adds no signal, so StatusChanged fires only when the value changes.
        QCOMPARE(spy.count(), status == 0 ? 0 : 1);
        c.SetStatus(s);
        QCOMPARE(spy.count(), status == 0 ? 0 : 1);
    }

    void remoteLife_data()
    {
        QTest::addColumn<QByteArray>("statReply");
        QTest::newRow("OK") << QByteArray("OK:stat\nrate:5\n");
        // The stat reply's content does not decide the outcome: an "NG:" reply leads to SERVER
        // CONNECTED just as "OK:" does.
        QTest::newRow("NG still connects") << QByteArray("NG:busy\n");
    }
    void remoteLife()
    {
        QFETCH(QByteArray, statReply);
        FakeCuiServer fake(PROMPT);
        QVERIFY(fake.listen());
        fake.setReplyFor("stat", statReply);
        Probe c(&PROMPT, nullptr);
        Events e(&c);
        c.SetLocal(false);
        c.SetRemoteHost(QStringLiteral("127.0.0.1"), fake.port());
        const QString address = QStringLiteral("127.0.0.1:%1").arg(fake.port());
        QCOMPARE(c.GetServerAddress(), address);
        // Run returns at once with the status still IDLE; connecting happens later in the event
        // loop, hence the waiting comparison that follows.
        QVERIFY(c.Run(nullptr));
        QCOMPARE(c.m_status, CuiSvr::IDLE);
        QTRY_COMPARE_WITH_TIMEOUT(e.list.size(), 3, 20000);
        // Order matters: the status change comes first, then the started message, then the reply
        // to the stat command, which is sent under the name "statCmd".
        QCOMPARE(e.list,
                 QStringList({ "status:SERVER CONNECTED",
                               QStringLiteral("msg:Remote Cui Server Started on port %1").arg(fake.port()),
                               "reply:statCmd|stat|" + QString::fromUtf8(statReply) }));
        QCOMPARE(c.GetServerAddress(), address);
        // Connecting sends exactly one request, the stat command, and nothing before it.
        QCOMPARE(fake.requests(), QList<QByteArray>({ "stat\n" }));

        // Later replies only come back; nothing is posted.
        e.list.clear();
        QVERIFY(c.SendCmd("control", "echo", "hello", false));
        QTRY_COMPARE_WITH_TIMEOUT(e.list, QStringList({ "reply:echo|hello|OK:hello\n" }), 20000);

        e.list.clear();
        // In remote mode Shutdown is synchronous: both status changes are emitted and the session
        // table is emptied before it returns.
        QVERIFY(c.Shutdown());
        QCOMPARE(e.list, QStringList({ "status:SHUTTING DOWN", "status:IDLE" }));
        QVERIFY(c.m_sessions.isEmpty());
        // The session sends "close" after the last command, and every command reused the single
        // connection the fake server accepted.
        QVERIFY(fake.waitForReceived("hello\nclose"));
        QCOMPARE(fake.connectionCount(), 1);
    }

    void remoteUnreachable()
    {
        Probe c(&PROMPT, nullptr);
        Events e(&c);
        c.SetLocal(false);
        c.SetRemoteHost(QStringLiteral("127.0.0.1"), closedPort());
        // Run still returns true; the refused connection is reported later as a "Socket Error"
        // message followed by SERVER ERROR.
        QVERIFY(c.Run(nullptr));
        QTRY_COMPARE_WITH_TIMEOUT(e.list.size(), 2, 20000);
        QVERIFY2(e.list.at(0).startsWith("msg:Socket Error 0 "), qPrintable(e.list.at(0)));
        QCOMPARE(e.list.at(1), QStringLiteral("status:SERVER ERROR"));
        e.list.clear();
        // Shutdown is accepted from SERVER ERROR and passes through SHUTTING DOWN to IDLE like a
        // healthy connection.
        QVERIFY(c.Shutdown());
        QCOMPARE(e.list, QStringList({ "status:SHUTTING DOWN", "status:IDLE" }));
    }

    void sessionErrorAfterConnecting()
    {
        FakeCuiServer fake(PROMPT);
        QVERIFY(fake.listen());
        Probe c(&PROMPT, nullptr);
        Events e(&c);
        c.SetLocal(false);
        c.SetRemoteHost(QStringLiteral("127.0.0.1"), fake.port());
        QVERIFY(c.Run(nullptr));
        QTRY_COMPARE_WITH_TIMEOUT(c.m_status, CuiSvr::SERVER_CONNECTED, 20000);
        e.list.clear();
        // Closing the listener drops the open connection; nothing is reported until the session
        // next writes.
        fake.close();
        // An idle session learns of the loss with its next command.
        QVERIFY(c.SendCmd("control", "lost", "lost", false));
        QTRY_COMPARE_WITH_TIMEOUT(e.list.size(), 2, 10000);
        QVERIFY2(e.list.at(0).startsWith("msg:Socket Error 1 "), qPrintable(e.list.at(0)));
        QCOMPARE(e.list.at(1), QStringLiteral("status:SERVER ERROR"));
        // The failed session stays recorded until Shutdown.
        QVERIFY(c.GetCuiSvrSession("control"));
        QVERIFY(c.Shutdown());
        QVERIFY(c.m_sessions.isEmpty());
        QCOMPARE(c.m_status, CuiSvr::IDLE);
    }

    void runModeChoice_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("withPath");
        // In both rows no process is started: a local controller given no path connects to the
        // remote pair instead, and a remote one never uses the path it gets.
        QTest::newRow("local without a path goes remote") << true << false;
        QTest::newRow("remote ignores the path") << false << true;
    }
    void runModeChoice()
    {
        QFETCH(bool, local);
        QFETCH(bool, withPath);
        FakeCuiServer fake(PROMPT);
        QVERIFY(fake.listen());
        Probe c(&PROMPT, nullptr);
        c.SetLocal(local);
        c.SetRemoteHost(QStringLiteral("127.0.0.1"), fake.port());
        const QString path = helperPath();
        QVERIFY(c.Run(withPath ? &path : nullptr));
        QVERIFY(c.m_processPath.isEmpty());
        QVERIFY(!c.m_pProcess);
        QTRY_COMPARE_WITH_TIMEOUT(c.m_status, CuiSvr::SERVER_CONNECTED, 20000);
        QCOMPARE(fake.requests(), QList<QByteArray>({ "stat\n" }));
        QVERIFY(c.Shutdown());
    }

    // The directory is taken from the first blank-separated word only, up to and including its
    // last separator, or "./" when there is none: "/opt/my dir/server -x" gives the word "/opt/my"
    // and so "/opt/". Both sides are converted to native separators.
    void workingDirectory_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("dir");
        QTest::newRow("folder") << "/srv/bin/server"
                                << "/srv/bin/";
        QTest::newRow("bare name") << "server"
                                   << "./";
        QTest::newRow("first word only") << "/opt/my dir/server -x"
                                         << "/opt/";
        QTest::newRow("relative") << "bin/server"
                                  << "bin/";
    }
    void workingDirectory()
    {
        QFETCH(QString, path);
        QFETCH(QString, dir);
        QCOMPARE(Probe::LocalWorkingDirectory(QDir::toNativeSeparators(path)), QDir::toNativeSeparators(dir));
    }

    void localLife()
    {
        TempWorkspace ws;
        HelperEnv env;
        // The helper appends what it receives to this record file, each entry tagged with "tcp:"
        // or "stdin:" by its source.
        env.set("FAKECUISVR_RECORD", ws.filePath("record").toLocal8Bit());
        Probe c(&PROMPT, nullptr);
        Events e(&c);
        const QString path = helperPath();
        QVERIFY(c.Run(&path));
        QCOMPARE(c.m_processPath, path);
        QVERIFY(c.m_pProcess);
        QCOMPARE(c.m_pProcess->workingDirectory(), Probe::LocalWorkingDirectory(path));
        QVERIFY(QFileInfo(c.m_pProcess->workingDirectory()).isDir());
        // Three events in order: the process started, SERVER CONNECTED, then the port the helper
        // announced on its output, with the host set to "localhost".
        QTRY_COMPARE_WITH_TIMEOUT(e.list.size(), 3, 20000);
        QCOMPARE(e.list.at(0), QStringLiteral("msg:Local Server[%1] Started").arg(path));
        QCOMPARE(e.list.at(1), QStringLiteral("status:SERVER CONNECTED"));
        QVERIFY(c.m_port != 0);
        QCOMPARE(e.list.at(2), QStringLiteral("msg:Local Cui Server Started on port %1").arg(c.m_port));
        QCOMPARE(c.m_host, QStringLiteral("localhost"));
        QCOMPARE(c.GetServerAddress(), QStringLiteral("localhost:%1").arg(c.m_port));

        e.list.clear();
        QVERIFY(c.SendCmd("control", "ping", "ping", false));
        QTRY_COMPARE_WITH_TIMEOUT(e.list, QStringList({ "reply:ping|ping|OK:ping\n" }), 20000);

        // Shutdown lets the server finish on "exit"; it is not killed.
        e.list.clear();
        // Shutdown emits SHUTTING DOWN and drops the process pointer at once, but IDLE comes only
        // after the helper exits on its own.
        QVERIFY(c.Shutdown());
        QCOMPARE(e.list, QStringList({ "status:SHUTTING DOWN" }));
        QVERIFY(!c.m_pProcess);
        QTRY_COMPARE_WITH_TIMEOUT(c.m_status, CuiSvr::IDLE, 20000);
        QCOMPARE(e.list, QStringList({ "status:SHUTTING DOWN", "status:IDLE" }));
        const QByteArray record = ws.readFile("record");
        QVERIFY2(record.contains("tcp:ping\n"), record.constData());
        // The record ends with "exit" received on standard input, so the stop request travels over
        // the process's input, not over TCP.
        QVERIFY2(record.endsWith("stdin:exit"), record.constData());
        // After Shutdown no process remains to start again, so Restart fails.
        QVERIFY(!c.Restart());
    }

    // With FAKECUISVR_IGNORE_EXIT the helper ignores the exit request, so the controller must wait
    // out processStopTimeoutMs before killing it.
    void shutdownKillsOnlyAfterTimeout()
    {
        HelperEnv env;
        env.set("FAKECUISVR_IGNORE_EXIT", "1");
        Probe c(&PROMPT, nullptr);
        Events e(&c);
        const QString path = helperPath();
        QVERIFY(c.Run(&path));
        QTRY_COMPARE_WITH_TIMEOUT(c.m_status, CuiSvr::SERVER_CONNECTED, 20000);
        e.list.clear();
        QVERIFY(c.Shutdown());
        QTest::qWait(2000);
        QCOMPARE(c.m_status, CuiSvr::SHUTTING_DOWN);
        // A second Shutdown while one is in progress returns true and adds no second SHUTTING DOWN
        // to the list.
        QVERIFY(c.Shutdown());
        QTRY_COMPARE_WITH_TIMEOUT(c.m_status, CuiSvr::IDLE, CuiSvr::processStopTimeoutMs + 10000);
        QCOMPARE(
            e.list,
            QStringList({ "status:SHUTTING DOWN",
                          "msg:ServerError: Crashed but shutting down or idle. err[1]", "status:IDLE" }));
    }

    // The helper writes text to its output, and rest after the test writes to its input. The
    // announcement is "UI port:" then a number ending in a line feed; blanks and CR around it are
    // trimmed. A missing line feed, a value above 65535 or a non-number leaves port 0 and the
    // status IDLE. The split rows check that partial output is kept until the rest arrives.
    void announcement_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("rest"); // written in a second piece
        QTest::addColumn<int>("port");
        QTest::newRow("port") << QByteArray("UI port: 7000\n") << QByteArray() << 7000;
        QTest::newRow("after other output") << QByteArray("hello\nUI port:7001 \r\n") << QByteArray() << 7001;
        QTest::newRow("no line feed") << QByteArray("UI port: 7000") << QByteArray() << 0;
        QTest::newRow("too large") << QByteArray("UI port: 70000\n") << QByteArray() << 0;
        QTest::newRow("not a number") << QByteArray("UI port: x\n") << QByteArray() << 0;
        QTest::newRow("marker split") << QByteArray("hello\nUI po") << QByteArray("rt: 7002\n") << 7002;
        QTest::newRow("number split") << QByteArray("UI port: 70") << QByteArray("03\nmore") << 7003;
    }
    void announcement()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, rest);
        QFETCH(int, port);
        HelperEnv env;
        env.set("FAKECUISVR_ANNOUNCE", text);
        if (!rest.isEmpty())
            env.set("FAKECUISVR_ANNOUNCE_REST", rest);
        Probe c(&PROMPT, nullptr);
        // Presetting a port shows that a bad announcement resets it to 0 rather than leaving the
        // old value.
        c.m_port = 1234;
        const QString path = helperPath();
        QVERIFY(c.Run(&path));
        QSignalSpy output(c.m_pProcess, &QProcess::readyReadStandardOutput);
        QTRY_VERIFY_WITH_TIMEOUT(output.count() > 0, 20000);
        if (!rest.isEmpty()) {
            // The first piece alone announces nothing yet.
            QCOMPARE(c.m_status, CuiSvr::IDLE);
            // Writing to the helper's input lets it send the second piece.
            c.m_pProcess->write("go");
            QTRY_VERIFY_WITH_TIMEOUT(c.m_status == CuiSvr::SERVER_CONNECTED, 20000);
        }
        QCOMPARE(int(c.m_port), port);
        QCOMPARE(c.m_status, port ? CuiSvr::SERVER_CONNECTED : CuiSvr::IDLE);
        QCOMPARE(c.m_host, port ? QStringLiteral("localhost") : QString());
    }

    void processDoesNotStart()
    {
        Probe c(&PROMPT, nullptr);
        Events e(&c);
        const QString path = QStringLiteral("/nonexistent-folder/server");
        // A start failure makes Run return false, clears the process pointer and leaves the status
        // IDLE with one message and no status change.
        QVERIFY(!c.Run(&path));
        QVERIFY(!c.m_pProcess);
        QCOMPARE(c.m_status, CuiSvr::IDLE);
        QCOMPARE(e.list,
                 QStringList({ QStringLiteral("msg:Could not Start Local Server[%1] - check hollin.xml "
                                              "localServer element")
                                   .arg(path) }));
    }

    void restart()
    {
        Probe c(&PROMPT, nullptr);
        // With no process ever started, Restart fails in both local and remote mode.
        QVERIFY(!c.Restart()); // local, no process yet
        c.SetLocal(false);
        QVERIFY(!c.Restart());
        c.SetLocal(true);

        const QString path = helperPath();
        QVERIFY(c.Run(&path));
        QTRY_COMPARE_WITH_TIMEOUT(c.m_status, CuiSvr::SERVER_CONNECTED, 20000);
        const quint16 first = c.m_port;
        // The server ends on its own (its input closes).
        c.m_pProcess->closeWriteChannel();
        QTRY_COMPARE_WITH_TIMEOUT(c.m_status, CuiSvr::IDLE, 20000);
        // When the server ends by itself the process object is kept, which is what lets Restart
        // start it again.
        QVERIFY(c.m_pProcess);
        QVERIFY(c.Restart());
        QTRY_COMPARE_WITH_TIMEOUT(c.m_status, CuiSvr::SERVER_CONNECTED, 20000);
        QVERIFY(c.m_port != 0);
        Q_UNUSED(first);
        QVERIFY(c.Shutdown());
        QTRY_COMPARE_WITH_TIMEOUT(c.m_status, CuiSvr::IDLE, 20000);
    }

    // A server that already ended leaves no finished notice to wait for.
    void shutdownAfterServerEnded()
    {
        // Checks that Shutdown does not wait for a finished notice from a process that has already
        // ended, and that the process pointer is cleared.
        Probe c(&PROMPT, nullptr);
        const QString path = helperPath();
        QVERIFY(c.Run(&path));
        QTRY_COMPARE_WITH_TIMEOUT(c.m_status, CuiSvr::SERVER_CONNECTED, 20000);
        c.m_pProcess->closeWriteChannel();
        QTRY_COMPARE_WITH_TIMEOUT(c.m_status, CuiSvr::IDLE, 20000);
        // The process has already ended; the status is forced to SERVER_ERROR so Shutdown does
        // real work instead of returning early from IDLE.
        c.SetStatus(CuiSvr::SERVER_ERROR);
        Events e(&c);
        QVERIFY(c.Shutdown());
        QCOMPARE(e.list, QStringList({ "status:SHUTTING DOWN", "status:IDLE" }));
        QVERIFY(!c.m_pProcess);
    }

    void crashWhileConnected()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Vossig Test"));
        Probe c(&PROMPT, nullptr);
        const QString path = helperPath();
        QVERIFY(c.Run(&path));
        QTRY_COMPARE_WITH_TIMEOUT(c.m_status, CuiSvr::SERVER_CONNECTED, 20000);
        // Events is created only now, so the list holds just what the crash causes.
        Events e(&c);
        ModalAnswerer answerer;
        // The crash opens a modal box that would block the test; the answerer closes it and
        // records its title and text.
        answerer.answerNext(QString(), 10000);
        c.m_pProcess->kill();
        QTRY_COMPARE_WITH_TIMEOUT(c.m_status, CuiSvr::IDLE, 20000);
        QVERIFY(answerer.answered());
        QCOMPARE(answerer.title(), QStringLiteral("Vossig Test"));
        QCOMPARE(answerer.text(), QStringLiteral("Server process crashed."));
        // While connected, a crash is reported as a message and ends in IDLE, with no SHUTTING
        // DOWN in between.
        QCOMPARE(e.list, QStringList({ "msg:Server process crashed.", "status:IDLE" }));
    }

    void destructorStopsServer()
    {
        TempWorkspace ws;
        HelperEnv env;
        env.set("FAKECUISVR_RECORD", ws.filePath("record").toLocal8Bit());
        auto c = std::make_unique<Probe>(&PROMPT, nullptr);
        const QString path = helperPath();
        QVERIFY(c->Run(&path));
        QTRY_COMPARE_WITH_TIMEOUT(c->m_status, CuiSvr::SERVER_CONNECTED, 20000);
        // The record is read right after reset, so the comparison relies on the destructor sending
        // "exit" on the input and waiting until the helper has written it.
        c.reset();
        QCOMPARE(ws.readFile("record"), QByteArray("stdin:exit"));
    }

    void unknownSessionId()
    {
        Probe c(&PROMPT, nullptr);
        // Looking up an unknown id returns null but still adds the id as a key to the session
        // table; Shutdown removes it along with the rest.
        QCOMPARE(c.GetCuiSvrSession("nope"), nullptr);
        QVERIFY(c.m_sessions.contains("nope"));
        c.SetStatus(CuiSvr::SERVER_CONNECTED);
        QVERIFY(c.Shutdown());
        QVERIFY(c.m_sessions.isEmpty());
        QCOMPARE(c.m_status, CuiSvr::IDLE);
    }

    // NewCuiSvrSession hands back a session the caller owns and deletes; it is not added to the
    // table and not started.
    void newSessionIsNotRecorded()
    {
        Probe c(&PROMPT, nullptr);
        c.SetRemoteHost("127.0.0.1", 4242);
        std::unique_ptr<CuiSvrSession> s(c.NewCuiSvrSession(nullptr));
        QCOMPARE(s->m_port, quint16(0)); // the remote pair counts only after Run
        QVERIFY(c.m_sessions.isEmpty());
        QVERIFY(!s->isRunning());
        QCOMPARE(s->GetPrompt(), &PROMPT);
    }

    void remoteHostChangeKeepsSessions()
    {
        FakeCuiServer fake(PROMPT);
        QVERIFY(fake.listen());
        Probe c(&PROMPT, nullptr);
        c.SetLocal(false);
        c.SetRemoteHost(QStringLiteral("127.0.0.1"), fake.port());
        QVERIFY(c.Run(nullptr));
        QTRY_COMPARE_WITH_TIMEOUT(c.m_status, CuiSvr::SERVER_CONNECTED, 20000);
        // Changing the remote pair after connecting changes only the reported address and stored
        // host; the running session and the controller's port keep the old values.
        c.SetRemoteHost(QStringLiteral("127.0.0.2"), 1);
        QCOMPARE(c.GetServerAddress(), QStringLiteral("127.0.0.2:1"));
        QString host;
        quint16 port = 0;
        c.GetRemoteHost(host, port);
        QCOMPARE(host, QStringLiteral("127.0.0.2"));
        QCOMPARE(port, quint16(1));
        CuiSvrSession *s = c.GetCuiSvrSession("control");
        QVERIFY(s);
        QCOMPARE(s->m_port, fake.port());
        QCOMPARE(c.m_port, fake.port());
        QVERIFY(c.Shutdown());
    }

    // A reply or an error already on its way from a session when Shutdown
    // removes it must not bring back a status of a connection that is gone.
    void lateReportAfterShutdown_data()
    {
        QTest::addColumn<bool>("error");
        QTest::newRow("reply") << false;
        QTest::newRow("error") << true;
    }
    void lateReportAfterShutdown()
    {
        QFETCH(bool, error);
        // The server answers from a thread of its own while this one is busy.
        QThread serverThread;
        QObject context;
        context.moveToThread(&serverThread);
        serverThread.start();
        FakeCuiServer *fake = nullptr;
        quint16 port = 0;
        QMetaObject::invokeMethod(
            &context,
            [&]() {
                fake = new FakeCuiServer(PROMPT);
                if (fake->listen())
                    port = fake->port();
            },
            Qt::BlockingQueuedConnection);
        // Deletes the server in the thread that created it and stops that thread even when a check
        // returns early.
        const auto stopServer = qScopeGuard([&]() {
            QMetaObject::invokeMethod(
                &context, [&]() { delete fake; }, Qt::BlockingQueuedConnection);
            serverThread.quit();
            serverThread.wait();
        });
        QVERIFY(port != 0);

        Probe c(&PROMPT, nullptr);
        c.SetLocal(false);
        c.SetRemoteHost(QStringLiteral("127.0.0.1"), port);
        QVERIFY(c.Run(nullptr));
        QTRY_COMPARE_WITH_TIMEOUT(c.m_status, CuiSvr::SERVER_CONNECTED, 20000);
        CuiSvrSession *session = c.GetCuiSvrSession(QStringLiteral("control"));
        QVERIFY(session);
        // Atomic because the direct connections run the lambdas in whichever thread emits the
        // signal.
        std::atomic<bool> reported { false };
        connect(
            session, &CuiSvrSession::result, session, [&]() { reported = true; }, Qt::DirectConnection);
        connect(
            session, &CuiSvrSession::error, session, [&]() { reported = true; }, Qt::DirectConnection);
        // In the error row the connection is dropped first, so the command ends in a session error
        // instead of a reply.
        if (error)
            QMetaObject::invokeMethod(
                &context, [&]() { fake->close(); }, Qt::BlockingQueuedConnection);
        QVERIFY(c.SendCmd(QStringLiteral("control"), QStringLiteral("late"), QStringLiteral("late"), false));
        // Without running this thread's events, so the report stays queued.
        for (int i = 0; i < 2000 && !reported; ++i)
            QThread::msleep(10);
        QVERIFY(reported);

        Events e(&c);
        QVERIFY(c.Shutdown());
        // Only now do the queued reports run, after Shutdown removed the session; the status must
        // stay IDLE, no error is added, and a reply is still delivered after the IDLE change.
        QCoreApplication::processEvents();
        QTest::qWait(100);
        QCOMPARE(c.m_status, CuiSvr::IDLE);
        // The answer itself is not lost.
        QStringList expected { "status:SHUTTING DOWN", "status:IDLE" };
        if (!error)
            expected << "reply:late|late|OK:late\n";
        QCOMPARE(e.list, expected);
    }

    void shutdownRefused_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("hardware busy") << int(CuiSvr::HARDWARE_BUSY);
        QTest::newRow("starting") << int(CuiSvr::STARTING);
        QTest::newRow("unknown") << 42;
    }
    // HARDWARE_BUSY, STARTING and an unknown value such as 42 make Shutdown return false and leave
    // the status untouched.
    void shutdownRefused()
    {
        QFETCH(int, status);
        Probe c(&PROMPT, nullptr);
        c.SetStatus(static_cast<CuiSvr::SERVER_STATUS>(status));
        QVERIFY(!c.Shutdown());
        QCOMPARE(int(c.m_status), status);
    }

    void shutdownAccepted_data()
    {
        QTest::addColumn<int>("status");
        // The accepted statuses are SERVER CONNECTED, SERVER ERROR, READOUT CONNECTED, READOUT
        // ERROR, RUNNING and LOADING; their names serve as the row tags.
        for (int s : { 1, 2, 3, 4, 7, 8 })
            QTest::newRow(CuiSvr::GetStatusName(static_cast<CuiSvr::SERVER_STATUS>(s))) << s;
    }
    void shutdownAccepted()
    {
        QFETCH(int, status);
        Probe c(&PROMPT, nullptr);
        c.SetStatus(static_cast<CuiSvr::SERVER_STATUS>(status));
        Events e(&c);
        QVERIFY(c.Shutdown());
        // With no connection or process behind the status, an accepted Shutdown goes straight from
        // SHUTTING DOWN to IDLE.
        QCOMPARE(e.list, QStringList({ "status:SHUTTING DOWN", "status:IDLE" }));
    }
};

VZ_TEST_MAIN(TestCuiSvr)
#include "tst_cuisvr.moc"
