/*
 * Checks the command classes: the text each kind of command sends and its unicast id, the default
 * field values, and two static helpers, one splitting a reply into sections under "--key" headers
 * and one turning "name:value" lines into a map. The stat and setting commands are then fed
 * replies and queried for values. Output maps are filled with a "stale" entry first, so each table
 * also shows that the helpers clear their output before filling it.
 */
#include "cuisvrcmd.h"
#include "cuisvrcmds.h"
#include "testmain.h"

#include <memory>

class TestCuiSvrCmd : public QObject
{
    Q_OBJECT
private slots:
    // A unicast command is sent as "unicast <id> <cmd>", so an empty id leaves two blanks and the
    // index never appears in the text. Commands that are not unicast give an empty, non-null id.
    void commandText_data()
    {
        QTest::addColumn<QSharedPointer<CuiSvrCmd>>("cmd");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("unicastId");
        QTest::newRow("plain") << QSharedPointer<CuiSvrCmd>(new CuiSvrCmd("stat")) << "stat"
                               << "";
        QTest::newRow("unicast") << QSharedPointer<CuiSvrCmd>(new CuiSvrCmdUnicast("3", "start"))
                                 << "unicast 3 start"
                                 << "3";
        QTest::newRow("unicast empty id")
            << QSharedPointer<CuiSvrCmd>(new CuiSvrCmdUnicast("", "start")) << "unicast  start"
            << "";
        QTest::newRow("unicast index")
            << QSharedPointer<CuiSvrCmd>(new CuiSvrCmdUnicastWithIndex("7", "go", 4)) << "unicast 7 go"
            << "7";
        QTest::newRow("broadcast") << QSharedPointer<CuiSvrCmd>(new CuiSvrCmdBroadcast("reset"))
                                   << "broadcast reset"
                                   << "";
        QTest::newRow("multicast") << QSharedPointer<CuiSvrCmd>(new CuiSvrCmdMulticastFenwa("reset"))
                                   << "mc fenwa reset"
                                   << "";
        QTest::newRow("stat") << QSharedPointer<CuiSvrCmd>(new CuiSvrCmdStat) << "stat"
                              << "";
        QTest::newRow("setting") << QSharedPointer<CuiSvrCmd>(new CuiSvrCmdSetting) << "setting"
                                 << "";
    }
    void commandText()
    {
        QFETCH(QSharedPointer<CuiSvrCmd>, cmd);
        QFETCH(QString, text);
        QFETCH(QString, unicastId);
        QCOMPARE(cmd->getCmdString(), text);
        QCOMPARE(cmd->getUnicastId(), unicastId);
        QVERIFY(!cmd->getUnicastId().isNull());
    }

    // A plain command defaults to an after-sleep of 20, neither binary nor progress, with name and
    // extra info null rather than merely empty.
    void defaults()
    {
        CuiSvrCmd cmd("x");
        QCOMPARE(cmd.m_afterSleep, 20);
        QCOMPARE(CuiSvrCmd::AFTER_SLEEP_DEFAULT, 20);
        QVERIFY(!cmd.m_binary);
        QVERIFY(!cmd.m_progress);
        QVERIFY(cmd.m_name.isNull());
        QVERIFY(cmd.m_exInfo.isNull());
        QCOMPARE(cmd.m_cmd, QStringLiteral("x"));
        CuiSvrCmdUnicastWithIndex indexed("1", "c", 9);
        QCOMPARE(indexed.getIndex(), 9);
    }

    // Header lines start with "--"; every "--" is removed from a header to form its key, so
    // "--a--b" gives "ab". Lines up to the next header go under that key, and a repeated key
    // appends to it. A header with no lines, an empty key or lines before the first header leave
    // no entry. A final line feed adds an empty line, and "\r" is kept.
    void devideByKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QList<QStringList>>("sections");
        QTest::newRow("repeated key collects, empty section dropped")
            << "--a\nx\ny\n--b\n--a\nz" << QStringList { "a" } << QList<QStringList> { { "x", "y", "z" } };
        QTest::newRow("final line feed") << "--a\nx\n"
                                         << QStringList { "a" } << QList<QStringList> { { "x", "" } };
        QTest::newRow("every dash pair removed")
            << "--a--b\nline" << QStringList { "ab" } << QList<QStringList> { { "line" } };
        QTest::newRow("lines before the first header dropped")
            << "pre\n--k\nv\r" << QStringList { "k" } << QList<QStringList> { { "v\r" } };
        QTest::newRow("empty key dropped")
            << "--\nlost\n--k\nv" << QStringList { "k" } << QList<QStringList> { { "v" } };
        QTest::newRow("no header") << "a\nb" << QStringList {} << QList<QStringList> {};
    }
    void devideByKey()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, keys);
        QFETCH(QList<QStringList>, sections);
        QMap<QString, QList<QString>> map;
        map.insert("stale", { "old" });
        CuiSvrCmd::devideByKey(text, map);
        QCOMPARE(map.keys(), keys);
        for (int i = 0; i < keys.size(); ++i)
            QCOMPARE(map.value(keys.at(i)), sections.at(i));
    }

    // Each line is split at its first colon and the name is trimmed. The value loses one leading
    // blank plus trailing blanks and CR, so "a:  v" gives " v". Lines with no colon or an empty
    // name are skipped, and a later name replaces an earlier one.
    void makeNameValueMap_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("skips lines without a name")
            << QStringList { "nocolon", ":novalue", "a:1" } << QStringList { "a" } << QStringList { "1" };
        QTest::newRow("later wins") << QStringList { "a:1", "a:2" } << QStringList { "a" }
                                    << QStringList { "2" };
        QTest::newRow("further colons stay")
            << QStringList { "a:b:c:d" } << QStringList { "a" } << QStringList { "b:c:d" };
        QTest::newRow("one leading blank goes")
            << QStringList { "a: v" } << QStringList { "a" } << QStringList { "v" };
        QTest::newRow("two leading blanks keep one")
            << QStringList { "a:  v" } << QStringList { "a" } << QStringList { " v" };
        QTest::newRow("trailing blanks and CR go")
            << QStringList { " name  : value \r" } << QStringList { "name" } << QStringList { "value" };
    }
    void makeNameValueMap()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, names);
        QFETCH(QStringList, values);
        QMap<QString, QString> map;
        map.insert("stale", "x");
        CuiSvrCmd::makeNameValueMap(lines, map);
        QCOMPARE(map.keys(), names);
        QCOMPARE(map.values(), values);
    }

    // The key is found anywhere, even inside a word ("xrate:5" answers "rate"), and its value runs
    // to the next blank, not the next line feed: "a:1\nb:2 c:3" gives "1\nb:2" for "a". A missing
    // key gives an empty but non-null string.
    void getValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("second pair") << "rate:5 count:7"
                                     << "count"
                                     << "7";
        QTest::newRow("first pair") << "rate:5 count:7"
                                    << "rate"
                                    << "5";
        QTest::newRow("missing") << "rate:5 count:7"
                                 << "none"
                                 << "";
        QTest::newRow("inside a word") << "xrate:5"
                                       << "rate"
                                       << "5";
        QTest::newRow("line feed does not end it") << "a:1\nb:2 c:3"
                                                   << "a"
                                                   << "1\nb:2";
    }
    void getValue()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        CuiSvrCmdStat stat;
        CuiSvrCmdSetting setting;
        QCOMPARE(stat.getValue(text, key, ":"), expected);
        QCOMPARE(setting.getValue(text, key, ":"), expected);
        QVERIFY(!stat.getValue(text, key, ":").isNull());
    }

    void nameValueCommands()
    {
        CuiSvrCmdStat stat;
        QVERIFY(stat.GetValue("rate").isNull());
        // The reply is split into lines and parsed as name-value pairs, so "rate: 5\r" yields "5";
        // names never received give a null string.
        stat.onReply("OK:stat\nrate: 5\r\ncount:7\n");
        QCOMPARE(stat.GetValue("rate"), QStringLiteral("5"));
        QCOMPARE(stat.GetValue("count"), QStringLiteral("7"));
        QVERIFY(stat.GetValue("missing").isNull());
        // A later reply replaces every stored value rather than merging, so "rate" is gone after
        // this.
        stat.onReply("other:1");
        QVERIFY(stat.GetValue("rate").isNull());

        CuiSvrCmdSetting setting;
        QVERIFY(setting.GetValue("ip").isNull());
        // Setting replies are decoded as UTF-8, so non-ASCII values come back intact.
        setting.onReply(QStringLiteral("ip:192.0.2.1\nname:Grüße").toUtf8());
        QCOMPARE(setting.GetValue("ip"), QStringLiteral("192.0.2.1"));
        QCOMPARE(setting.GetValue("name"), QStringLiteral("Grüße"));
    }

    // Deleting through the base pointer must reach the subclass's members.
    void deletesThroughBase()
    {
        PCuiSvrCmd cmd(new CuiSvrCmdStat);
        // The reply fills the subclass's own map, giving its destructor something to free when the
        // shared pointer is reset.
        static_cast<CuiSvrCmdStat *>(cmd.data())->onReply("a:1");
        cmd.reset();
        QVERIFY(cmd.isNull());
    }
};

VZ_TEST_MAIN(TestCuiSvrCmd)
#include "tst_cuisvrcmd.moc"
