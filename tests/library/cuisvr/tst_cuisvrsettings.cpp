/*
 * Tests the settings store of CuiSvr: per-key value checks, lookups with fallbacks,
 * readout-address helpers, packing the store into "setting" commands for download, and base-path
 * updates. Probe re-exports protected members so tests can read the pending command queue and set
 * or read the status. Connected ties a controller to a loopback FakeCuiServer, and start() must be
 * called before any traffic. It runs the controller, waits for the fake's first request and for
 * SERVER_CONNECTED, then clears the replies. Because of that first request, wire checks read
 * fake.requests().mid(1).
 */
#include "cuisvr.h"
#include "fakecuiserver.h"
#include "testmain.h"

#include <QSignalSpy>

namespace {

// The fake and every controller get this prompt, and the controller is handed its address, so it
// lives at namespace scope to outlive them all.
const QByteArray PROMPT = QByteArrayLiteral("cui> ");

class Probe : public CuiSvr
{
public:
    using CuiSvr::CuiSvr;
    using CuiSvr::m_commands;
    using CuiSvr::m_readoutAddress;
    using CuiSvr::m_status;
};

// A controller connected to a loopback fake in remote mode, with the
// replies it reports recorded as "name|cmd".
struct Connected
{
    // The fake is built with the same prompt so that both sides agree on where a reply ends.
    Connected() : fake(PROMPT), c(&PROMPT, nullptr)
    {
        // The fake must listen before SetRemoteHost, since its port is only known once it listens.
        fake.listen();
        c.SetLocal(false);
        c.SetRemoteHost(QStringLiteral("127.0.0.1"), fake.port());
        // The connection's context is c itself, so the recorder goes away with the controller; the
        // payload argument is ignored.
        QObject::connect(&c, &CuiSvr::onCmdReply, &c,
                         [this](const QString &name, const QString &cmd, const QByteArray &) {
                             replies << name + QLatin1Char('|') + cmd;
                         });
    }
    bool start()
    {
        // The first request the fake sees is the connect-time one, which is why start() waits for
        // exactly one.
        c.Run(nullptr);
        if (!fake.waitForRequests(1, 20000))
            return false;
        // qWaitFor runs the event loop, so the socket and status updates are handled while
        // waiting.
        const bool up = QTest::qWaitFor([this]() { return c.m_status == CuiSvr::SERVER_CONNECTED; }, 20000);
        // Clearing here drops the connect-time reply, so each test sees only the traffic it
        // causes.
        replies.clear();
        return up;
    }
    FakeCuiServer fake;
    Probe c;
    QStringList replies;
};

} // namespace

class TestCuiSvrSettings : public QObject
{
    Q_OBJECT
private slots:
    // Turns off the controller's debug logging so test output stays readable.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("vossig.cuisvr.debug=false")); }

    // The rows pin the checks. Only the exact lower-case keys "tcp" and "vek" must parse as an
    // int, and blanks and a sign are allowed, so " -7 " passes. "2147483648" is one past the
    // signed 32-bit maximum and is refused. "TCP" and "tcp0" take any text. A line feed, carriage
    // return or EOT (0x04) in a key or value is refused for any key.
    void keyCheck_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("tcp number") << "tcp"
                                    << "24" << true;
        QTest::newRow("tcp blanks and sign") << "tcp"
                                             << " -7 " << true;
        QTest::newRow("tcp letters") << "tcp"
                                     << "abc" << false;
        QTest::newRow("tcp empty") << "tcp"
                                   << "" << false;
        QTest::newRow("tcp beyond int") << "tcp"
                                        << "2147483648" << false;
        QTest::newRow("vek number") << "vek"
                                    << "25" << true;
        QTest::newRow("vek letters") << "vek"
                                     << "x1" << false;
        QTest::newRow("upper case key unchecked") << "TCP"
                                                  << "abc" << true;
        QTest::newRow("indexed key unchecked") << "tcp0"
                                               << "abc" << true;
        QTest::newRow("ip anything") << "ip"
                                     << "any text" << true;
        QTest::newRow("value with line feed") << "name"
                                              << "a\nstat" << false;
        QTest::newRow("value with carriage return") << "name"
                                                    << "a\rb" << false;
        QTest::newRow("value with EOT") << "name" << QStringLiteral("a\x04") << false;
        QTest::newRow("key with line feed") << "na\nme"
                                            << "v" << false;
    }
    // "old" is stored first, so a refused set can be shown to leave the earlier value.
    // CheckSettingKey and SetSettingValue must agree row by row.
    void keyCheck()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        Probe c(&PROMPT, nullptr);
        c.GetSettingsRef().insert(key, "old");
        QCOMPARE(c.CheckSettingKey(key, value), accepted);
        QCOMPARE(c.SetSettingValue(key, value), accepted);
        QCOMPARE(c.GetSettingValue(key, "fallback"), accepted ? value : QStringLiteral("old"));
    }

    // The fallback is returned only for a missing key; a stored empty value comes back empty
    // instead.
    void settingLookup()
    {
        Probe c(&PROMPT, nullptr);
        QCOMPARE(c.GetSettingValue("missing", "fallback"), QStringLiteral("fallback"));
        QVERIFY(c.SetSettingValue("empty", ""));
        QCOMPARE(c.GetSettingValue("empty", "fallback"), QString());
        QCOMPARE(c.GetSettings().value("empty"), QString(""));
        QVERIFY(c.GetStatValue("anything").isEmpty());
    }

    void readoutAddress()
    {
        // A fresh controller has no ip, tcp or vek. The outputs start at 9 to show that a failed
        // get still zeroes them.
        Probe c(&PROMPT, nullptr);
        QString ip;
        unsigned int tcp = 9, vek = 9;
        QVERIFY(!c.GetReadoutAddress(ip, tcp, vek));
        QVERIFY(ip.isEmpty());
        QCOMPARE(tcp, 0u);
        QCOMPARE(vek, 0u);

        QString in = QStringLiteral("192.0.2.16");
        // The unindexed set writes the plain keys "ip", "tcp" and "vek" as text.
        QVERIFY(c.SetReadoutAddress(in, 24, 25));
        QCOMPARE(c.GetSettings(),
                 (QMap<QString, QString> { { "ip", in }, { "tcp", "24" }, { "vek", "25" } }));
        QCOMPARE(c.GetReadoutAddressText(), QStringLiteral("192.0.2.16:24"));
        QVERIFY(c.GetReadoutAddress(ip, tcp, vek));
        QCOMPARE(ip, in);
        QCOMPARE(tcp, 24u);
        QCOMPARE(vek, 25u);

        QString second = QStringLiteral("192.0.2.17");
        // The indexed form appends the index to each key. The address text follows the most recent
        // set, whichever index it used.
        QVERIFY(c.SetReadoutAddress(2, second, 30, 31));
        QCOMPARE(c.GetSettingValue("ip2", ""), second);
        QCOMPARE(c.GetSettingValue("tcp2", ""), QStringLiteral("30"));
        QCOMPARE(c.GetSettingValue("vek2", ""), QStringLiteral("31"));
        QCOMPARE(c.GetReadoutAddressText(), QStringLiteral("192.0.2.17:30"));
        QVERIFY(c.GetReadoutAddress(2, ip, tcp, vek));
        QCOMPARE(ip, second);
        QCOMPARE(tcp, 30u);
        // Index 3 was never set, so the get fails.
        QVERIFY(!c.GetReadoutAddress(3, ip, tcp, vek));

        // A tcp beyond the signed range is refused by the store but still
        // shows in the address text.
        QVERIFY(c.SetReadoutAddress(in, 3000000000u, 26));
        // 3000000000 does not fit the signed store, so "tcp" keeps "24" while "vek" becomes "26"
        // and the call still returns true.
        QCOMPARE(c.GetSettingValue("tcp", ""), QStringLiteral("24"));
        QCOMPARE(c.GetSettingValue("vek", ""), QStringLiteral("26"));
        QCOMPARE(c.GetReadoutAddressText(), QStringLiteral("192.0.2.16:3000000000"));
    }

    // Seven pairs and two pending commands. The pending commands go first, then the pairs in
    // groups of five: a..e, then f and g. A group of five has no trailing blank, while the shorter
    // last group ends in one. The returned 4 counts the update commands, not the savesetting that
    // a true second argument adds at the end. A command holding a line feed reaches the wire as
    // two lines but gets one reply.
    void downloadPacking()
    {
        Connected s;
        QVERIFY(s.start());
        for (const char *k : { "a", "b", "c", "d", "e", "f", "g" })
            QVERIFY(s.c.SetSettingValue(k, QString(k).toUpper()));
        s.c.AddCommand("first");
        s.c.AddCommand("second\nline"); // a caller's whole command keeps its line feed
        QCOMPARE(s.c.DownloadSettings("dl", true), 4);
        QVERIFY(s.c.m_commands.isEmpty());
        QTRY_COMPARE(s.replies.size(), 5);
        QCOMPARE(s.replies,
                 QStringList({ "updateSettingCmd0|first", "updateSettingCmd1|second\nline",
                               "updateSettingCmd2|setting a:A b:B c:C d:D e:E",
                               "updateSettingCmd3|setting f:F g:G ", "savesettingCmd|savesetting" }));
        QCOMPARE(s.fake.requests().mid(1),
                 QList<QByteArray>({ "first\n", "second\n", "line\n", "setting a:A b:B c:C d:D e:E\n",
                                     "setting f:F g:G \n", "savesetting\n" }));

        // Nothing pending any more: only the repacked store goes out.
        s.replies.clear();
        // With false there is no savesetting, and the queue was emptied by the first call, so only
        // the two setting commands remain.
        QCOMPARE(s.c.DownloadSettings("dl", false), 2);
        QTRY_COMPARE(s.replies.size(), 2);
        QCOMPARE(s.replies,
                 QStringList({ "updateSettingCmd0|setting a:A b:B c:C d:D e:E",
                               "updateSettingCmd1|setting f:F g:G " }));
    }

    // Exactly five pairs make one command with no empty second one.
    void downloadExactlyFive()
    {
        Connected s;
        QVERIFY(s.start());
        for (const char *k : { "a", "b", "c", "d", "e" })
            s.c.SetSettingValue(k, "1");
        QCOMPARE(s.c.DownloadSettings("dl", false), 1);
        QTRY_COMPARE(s.replies, QStringList({ "updateSettingCmd0|setting a:1 b:1 c:1 d:1 e:1" }));
    }

    // An empty store sends no setting command and returns 0, yet a true flag still sends
    // savesetting.
    void downloadEmpty()
    {
        Connected s;
        QVERIFY(s.start());
        QCOMPARE(s.c.DownloadSettings("dl", false), 0);
        QCOMPARE(s.c.DownloadSettings("dl", true), 0);
        QTRY_COMPARE(s.replies, QStringList({ "savesettingCmd|savesetting" }));
        QCOMPARE(s.fake.requests().mid(1), QList<QByteArray>({ "savesetting\n" }));
    }

    // A pair that reached the store directly cannot smuggle in a command.
    void downloadSkipsLineEnds()
    {
        Connected s;
        QVERIFY(s.start());
        // Inserting through GetSettingsRef skips CheckSettingKey, so the bad pair reaches
        // DownloadSettings, which leaves it out and counts only "ok".
        s.c.GetSettingsRef().insert("evil", "x\nshutdown");
        s.c.GetSettingsRef().insert("ok", "1");
        QCOMPARE(s.c.DownloadSettings("dl", false), 1);
        QTRY_COMPARE(s.replies, QStringList({ "updateSettingCmd0|setting ok:1 " }));
        QCOMPARE(s.fake.requests().mid(1), QList<QByteArray>({ "setting ok:1 \n" }));
    }

    // Before Run there is no session. SetBasePath still stores the path, but it emits nothing and
    // returns false.
    void basePathIdle()
    {
        Probe c(&PROMPT, nullptr);
        QSignalSpy changed(&c, &CuiSvr::onBasePathChange);
        QVERIFY(!c.SetBasePath("/data/run", false));
        QCOMPARE(c.GetSettingValue("basepath", ""), QStringLiteral("/data/run"));
        QCOMPARE(changed.count(), 0);
        QVERIFY(c.GetCuiSvrSession("control") == nullptr);
    }

    // With instance true, the command puts "inst:" plus the stored inst setting in front of the
    // path.
    void basePathConnected_data()
    {
        QTest::addColumn<bool>("instance");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("plain") << false << QByteArray("setting basepath:/data/run\n");
        QTest::newRow("instance") << true << QByteArray("setting inst:lab2 basepath:/data/run\n");
    }
    // Once connected, the path is stored, onBasePathChange fires once with it, and one
    // settingBasePathCmd goes out. The return value is still false.
    void basePathConnected()
    {
        QFETCH(bool, instance);
        QFETCH(QByteArray, wire);
        Connected s;
        QVERIFY(s.start());
        s.c.SetSettingValue("inst", "lab2");
        QSignalSpy changed(&s.c, &CuiSvr::onBasePathChange);
        QVERIFY(!s.c.SetBasePath("/data/run", instance));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("/data/run"));
        QCOMPARE(s.c.GetSettingValue("basepath", ""), QStringLiteral("/data/run"));
        QTRY_COMPARE(s.replies.size(), 1);
        QVERIFY(s.replies.at(0).startsWith("settingBasePathCmd|"));
        QCOMPARE(s.fake.requests().mid(1), QList<QByteArray>({ wire }));
    }

    void basePathIgnored_data()
    {
        // The status is carried as an int and cast back in the test.
        QTest::addColumn<int>("status");
        QTest::newRow("shutting down") << int(CuiSvr::SHUTTING_DOWN);
        QTest::newRow("server error") << int(CuiSvr::SERVER_ERROR);
        QTest::newRow("running") << int(CuiSvr::RUNNING);
    }
    // Unlike the idle case, these statuses store nothing and emit nothing.
    void basePathIgnored()
    {
        QFETCH(int, status);
        Probe c(&PROMPT, nullptr);
        c.SetStatus(static_cast<CuiSvr::SERVER_STATUS>(status));
        QSignalSpy changed(&c, &CuiSvr::onBasePathChange);
        QVERIFY(!c.SetBasePath("/data/run", false));
        QCOMPARE(c.GetSettingValue("basepath", "none"), QStringLiteral("none"));
        QCOMPARE(changed.count(), 0);
    }

    // Either the path or, when instance is used, the inst setting carries a character that is
    // refused on the wire.
    void basePathRefusesLineEnds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("inst");
        QTest::addColumn<bool>("instance");
        QTest::newRow("path with line feed") << "/data\nshutdown"
                                             << "" << false;
        QTest::newRow("path with carriage return") << "/data\r"
                                                   << "" << false;
        QTest::newRow("instance with EOT") << "/data" << QStringLiteral("a\x04") << true;
    }
    void basePathRefusesLineEnds()
    {
        QFETCH(QString, path);
        QFETCH(QString, inst);
        QFETCH(bool, instance);
        Connected s;
        QVERIFY(s.start());
        // Inserted directly so that the bad inst value gets past CheckSettingKey and reaches
        // SetBasePath.
        s.c.GetSettingsRef().insert("inst", inst);
        QSignalSpy changed(&s.c, &CuiSvr::onBasePathChange);
        QVERIFY(!s.c.SetBasePath(path, instance));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(s.c.GetSettingValue("basepath", "none"), QStringLiteral("none"));
        // Prove the session is idle: the next command is the only one sent.
        s.c.SendCmd("control", "probe", "probe", false);
        QTRY_COMPARE(s.replies, QStringList({ "probe|probe" }));
        // Only the probe went out, so the refused base path queued nothing.
        QCOMPARE(s.fake.requests().mid(1), QList<QByteArray>({ "probe\n" }));
    }
};

VZ_TEST_MAIN(TestCuiSvrSettings)
#include "tst_cuisvrsettings.moc"
