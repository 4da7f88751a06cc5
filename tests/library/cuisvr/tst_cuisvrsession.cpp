/*
 * Tests CuiSvrSession against a FakeCuiServer on the loopback address, and tests
 * cuisvr::ReplyFramer on its own. Each session test queues commands with send or sendPrevious,
 * calls start, and watches the session's signals through an Observer. It then compares the results
 * with what the fake server received and with the replies it queued. The data-driven cases cover
 * bytes on the wire, result order, text and binary reply framing across arbitrary chunk cuts, size
 * caps, cancel and destruction, connection and greeting failures, prompt selection, file logging
 * and error message boxes.
 */
#include "cuisvrcmd.h"
#include "cuisvrcmds.h"
#include "cuisvrsession.h"
#include "fakecuiserver.h"
#include "filelog.h"
#include "modalanswerer.h"
#include "replyframer_p.h"
#include "tempworkspace.h"
#include "testmain.h"

#include <QAbstractSocket>
#include <QSignalSpy>
#include <QTcpServer>

#include <atomic>
#include <memory>

namespace {

// Every session built here points at this one prompt, so the prompt outlives every session and
// fake. It is five bytes long, and the size arithmetic in the framer cases below depends on that.
const QByteArray PROMPT = QByteArrayLiteral("cui> ");
// Small enough to write replies out at the framer's cap.
constexpr int smallCap = 40;

// Atomic because the session is a QThread and may release commands on its own thread while the
// test thread reads the count. Tests reset it to zero before queueing counted commands.
std::atomic<int> g_released { 0 };

// Counts its own release so tests can see when the session lets go of it.
class CountedCmd : public CuiSvrCmd
{
public:
    // The name is what Observer::names reports, so results can be matched to the commands that
    // produced them.
    explicit CountedCmd(const QString &cmd, const QString &name = QString()) : CuiSvrCmd(cmd)
    {
        m_name = name;
    }
    // Each destruction is counted, which lets a test check how many queued commands the session
    // released.
    ~CountedCmd() override { ++g_released; }
};

// Builds a plain command whose name differs from its text. Tests use it to tell results apart when
// the text is empty, refused or repeated.
CuiSvrCmd *named(const QString &cmd, const QString &name)
{
    auto *c = new CuiSvrCmd(cmd);
    c->m_name = name;
    return c;
}

// Everything a session tells its owner, in order.
struct Observer
{
    // The spies attach when the Observer is built, so it must exist before start() or early
    // signals are lost. read is overloaded, so QOverload picks the QByteArray version.
    explicit Observer(CuiSvrSession *s)
        : results(s, &CuiSvrSession::result), errors(s, &CuiSvrSession::error),
          connected(s, &CuiSvrSession::connected), reads(s, QOverload<QByteArray>::of(&CuiSvrSession::read)),
          finished(s, &QThread::finished)
    {
    }
    // Argument 0 of a result signal is the command and argument 1 is the reply bytes. This relies
    // on PCuiSvrCmd being registered in initTestCase.
    PCuiSvrCmd cmd(int i) const { return results.at(i).at(0).value<PCuiSvrCmd>(); }
    QByteArray reply(int i) const { return results.at(i).at(1).toByteArray(); }
    // Lists the command names in the order the results arrived, for order checks such as
    // {"1","2","3"}.
    QStringList names() const
    {
        QStringList out;
        for (int i = 0; i < results.size(); ++i)
            out << cmd(i)->m_name;
        return out;
    }
    QSignalSpy results;
    QSignalSpy errors;
    QSignalSpy connected;
    QSignalSpy reads;
    QSignalSpy finished;
};

} // namespace

// Slots under "private slots" run in declaration order. defaultPrompt resets the static default
// prompt so that missingPromptBox, which runs later, sees none.
class TestCuiSvrSession : public QObject
{
    Q_OBJECT

    std::unique_ptr<CuiSvrSession> newSession(const FakeCuiServer &fake, int timeout = 40)
    {
        // Owned by a unique_ptr so tests can end the session with reset(). The fake then receives
        // the session's closing "close".
        auto s = std::make_unique<CuiSvrSession>(QStringLiteral("127.0.0.1"), fake.port(), &PROMPT, nullptr);
        s->setTimeout(timeout);
        return s;
    }

    // A started session whose one command the fake answers with the chunks,
    // 150 ms apart; the caller waits for the result.
    struct OneCommand
    {
        // The session and its observer are kept together so the spies live exactly as long as the
        // session they watch.
        std::unique_ptr<CuiSvrSession> session;
        std::unique_ptr<Observer> observer;
    };
    // The observer is attached and the single command is queued before start(), so the first
    // result cannot be missed. The chunks go out 150 ms apart, and the session is built with
    // timeout 5 instead of the default 40.
    OneCommand startOne(FakeCuiServer &fake, const QList<QByteArray> &chunks, bool binary)
    {
        fake.addRawReply(chunks, 150);
        OneCommand one { newSession(fake, 5), nullptr };
        one.observer = std::make_unique<Observer>(one.session.get());
        CuiSvrCmd *cmd = named("go", "go");
        // Binary mode makes the session read a length-prefixed frame instead of reading up to the
        // prompt.
        cmd->m_binary = binary;
        one.session->send(cmd);
        one.session->start();
        return one;
    }

private slots:
    void initTestCase()
    {
        // QSignalSpy can only store arguments of registered metatypes, and the result signal
        // carries a PCuiSvrCmd.
        qRegisterMetaType<PCuiSvrCmd>("PCuiSvrCmd");
        // Turns off the session's debug category so the test output stays readable.
        QLoggingCategory::setFilterRules(QStringLiteral("vossig.cuisvr.debug=false"));
    }

    // kind selects the command class built in bytesOnTheWire: 0 plain, 1 unicast to "3", 2
    // broadcast, 3 multicast, 4 stat and 5 setting. For kinds 4 and 5 the text is unused.
    void bytesOnTheWire_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("plain") << 0 << "stat" << QByteArray("stat\n");
        QTest::newRow("unicast") << 1 << "start" << QByteArray("unicast 3 start\n");
        QTest::newRow("broadcast") << 2 << "reset" << QByteArray("broadcast reset\n");
        QTest::newRow("multicast") << 3 << "reset" << QByteArray("mc fenwa reset\n");
        QTest::newRow("stat") << 4 << "" << QByteArray("stat\n");
        QTest::newRow("setting") << 5 << "" << QByteArray("setting\n");
        // é exists in Latin-1 as byte 0xE9 and € does not, so the wire shows it as '?'.
        QTest::newRow("latin1, others as ?") << 0 << QStringLiteral("é€") << QByteArray("\xe9?\n");
        QTest::newRow("inner line feed kept") << 0 << "a\nb" << QByteArray("a\nb\n");
        // A txfile command keeps its own line feeds and ends with an EOT byte (0x04) instead of an
        // extra line feed.
        QTest::newRow("txfile ends in EOT") << 0 << "txfile f\ndata\n" << QByteArray("txfile f\ndata\n\x04");
    }
    void bytesOnTheWire()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QByteArray, wire);
        FakeCuiServer fake(PROMPT);
        QVERIFY(fake.listen());
        // The fake sees each line of a multi-line command as a request of its
        // own: only the last one is answered, so the session gets one reply.
        const int requests = wire.startsWith("txfile") ? 1 : int(wire.count('\n'));
        for (int i = 1; i < requests; ++i)
            fake.addSilence();
        fake.addTextReply("OK:0");
        CuiSvrCmd *cmd = nullptr;
        switch (kind) {
        case 0:
            cmd = new CuiSvrCmd(text);
            break;
        case 1:
            cmd = new CuiSvrCmdUnicast("3", text);
            break;
        case 2:
            cmd = new CuiSvrCmdBroadcast(text);
            break;
        case 3:
            cmd = new CuiSvrCmdMulticastFenwa(text);
            break;
        case 4:
            cmd = new CuiSvrCmdStat;
            break;
        default:
            cmd = new CuiSvrCmdSetting;
            break;
        }
        auto s = newSession(fake);
        Observer o(s.get());
        s->send(cmd);
        s->start();
        QTRY_COMPARE(o.results.count(), 1);
        QCOMPARE(o.reply(0), QByteArray("OK:0"));
        // The result carries back the very command pointer that was sent, not a copy.
        QCOMPARE(o.cmd(0).data(), cmd);
        // Destroying the session makes it send "close" with no line feed. That is why the expected
        // bytes are the wire bytes plus "close".
        s.reset();
        // The session says goodbye with "close" when it ends.
        QVERIFY(fake.waitForReceived("close"));
        QCOMPARE(fake.received(), wire + "close");
        QCOMPARE(o.connected.count(), 1);
        QCOMPARE(o.errors.count(), 0);
    }

    void resultsInOrder()
    {
        FakeCuiServer fake(PROMPT);
        QVERIFY(fake.listen());
        fake.addTextReply("OK:one");
        fake.addTextReply("NG:two");
        // An empty text reply gives an empty reply byte array in the third result.
        fake.addTextReply("");
        auto s = newSession(fake);
        Observer o(s.get());
        // Queued before start: sent after the greeting, in order.
        s->send(named("a", "1"));
        s->send(named("b", "2"));
        s->start();
        s->send(named("c", "3"));
        QTRY_COMPARE(o.results.count(), 3);
        QCOMPARE(o.names(), QStringList({ "1", "2", "3" }));
        QCOMPARE(o.reply(0), QByteArray("OK:one"));
        QCOMPARE(o.reply(1), QByteArray("NG:two"));
        QCOMPARE(o.reply(2), QByteArray());
        // Each plain command goes out as its text plus one line feed, in the same order as the
        // sends.
        QCOMPARE(fake.requests(), QList<QByteArray>({ "a\n", "b\n", "c\n" }));
    }

    void sendPreviousGoesFirst()
    {
        FakeCuiServer fake(PROMPT);
        QVERIFY(fake.listen());
        auto s = newSession(fake);
        Observer o(s.get());
        s->send(named("c", "c"));
        // sendPrevious puts commands ahead of those already queued and keeps a list in its own
        // order. The later single sendPrevious call goes ahead of the earlier list, which is why
        // "first" leads.
        s->sendPrevious(QList<CuiSvrCmd *> { named("a", "a"), nullptr, named("b", "b") });
        s->sendPrevious(named("first", "first"));
        s->start();
        QTRY_COMPARE(o.results.count(), 4);
        // The null entry costs one idle pass and yields no result.
        QCOMPARE(o.names(), QStringList({ "first", "a", "b", "c" }));
        // The null entry sends nothing, so only the four real commands reach the fake.
        QCOMPARE(fake.requests(), QList<QByteArray>({ "first\n", "a\n", "b\n", "c\n" }));
    }

    void txfileRefusals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("reply");
        // Each refusal is answered by the session itself with this NG text, and nothing is written
        // to the socket.
        QTest::newRow("holds EOT") << QStringLiteral("txfile a\n\x04")
                                   << QByteArray("NG:File contains EOT(0x04) char.\n");
        QTest::newRow("no line feed")
            << "txfile a" << QByteArray("NG:Command does not contain newline charactor[\\n].\n");
    }
    void txfileRefusals()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, reply);
        FakeCuiServer fake(PROMPT);
        QVERIFY(fake.listen());
        auto s = newSession(fake);
        Observer o(s.get());
        s->send(named(text, "tx"));
        s->send(named("after", "after"));
        s->start();
        // Two results arrive: the local refusal and the real reply to "after".
        QTRY_COMPARE(o.results.count(), 2);
        QCOMPARE(o.reply(0), reply);
        // Nothing of the refused command went out; the session went on.
        QCOMPARE(fake.requests(), QList<QByteArray>({ "after\n" }));
    }

    // A command with empty text still yields a result, with an empty reply, but nothing goes on
    // the wire.
    void emptyCommandSendsNothing()
    {
        FakeCuiServer fake(PROMPT);
        QVERIFY(fake.listen());
        auto s = newSession(fake);
        Observer o(s.get());
        s->send(named("", "empty"));
        s->send(named("next", "next"));
        s->start();
        QTRY_COMPARE(o.results.count(), 2);
        QCOMPARE(o.reply(0), QByteArray());
        QCOMPARE(fake.requests(), QList<QByteArray>({ "next\n" }));
    }

    // A pause of -1 after the first command must not hold up the second. The 5000 ms wait bounds
    // how long that may take.
    void negativePauseDoesNotStall()
    {
        FakeCuiServer fake(PROMPT);
        QVERIFY(fake.listen());
        auto s = newSession(fake);
        Observer o(s.get());
        CuiSvrCmd *first = named("a", "a");
        first->m_afterSleep = -1;
        s->send(first);
        s->send(named("b", "b"));
        s->start();
        QTRY_COMPARE_WITH_TIMEOUT(o.results.count(), 2, 5000);
    }

    // Each row lists the chunks the fake sends, the read signals expected and the final reply.
    // Prompt bytes never appear in the final reply.
    void progressOutput_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<QByteArray>("reply");
        // A chunk that carries the whole reply plus the prompt yields one read without the prompt.
        QTest::newRow("one chunk") << QList<QByteArray> { "line1\nline2\n" + PROMPT }
                                   << QList<QByteArray> { "line1\nline2\n" } << QByteArray("line1\nline2\n");
        // A chunk that is nothing but the prompt produces no read of its own.
        QTest::newRow("last chunk no longer than the prompt")
            << QList<QByteArray> { "ok", PROMPT } << QList<QByteArray> { "ok" } << QByteArray("ok");
        QTest::newRow("empty reply") << QList<QByteArray> { PROMPT } << QList<QByteArray> {} << QByteArray();
        // "datacu" is read as it stands because it does not end with the whole prompt. The final
        // reply still drops the "cu" once "i> " completes the prompt.
        QTest::newRow("prompt split over two chunks")
            << QList<QByteArray> { "datacu", "i> " } << QList<QByteArray> { "datacu" } << QByteArray("data");
        QTest::newRow("three chunks") << QList<QByteArray> { "a", "b", "c" + PROMPT }
                                      << QList<QByteArray> { "a", "b", "c" } << QByteArray("abc");
    }
    void progressOutput()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QByteArray>, reads);
        QFETCH(QByteArray, reply);
        FakeCuiServer fake(PROMPT);
        QVERIFY(fake.listen());
        // The chunks are 400 ms apart, so every chunk arrives on its own.
        fake.addRawReply(chunks, 400);
        auto s = newSession(fake);
        Observer o(s.get());
        CuiSvrCmd *cmd = named("go", "go");
        // With progress on, the session emits read for each chunk of output as it arrives, besides
        // the final result.
        cmd->m_progress = true;
        s->send(cmd);
        s->start();
        QTRY_COMPARE_WITH_TIMEOUT(o.results.count(), 1, 5000);
        QCOMPARE(o.reply(0), reply);
        QList<QByteArray> seen;
        for (const auto &args : std::as_const(o.reads))
            seen << args.at(0).toByteArray();
        QCOMPARE(seen, reads);
    }

    void binaryReplies_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("trailer");
        // Builds the stream through FakeCuiServer::binaryFrame: a length field, then the payload,
        // the trailer and the prompt.
        const auto frame = [](qint32 n, const QByteArray &payload, const QByteArray &trailer) {
            return FakeCuiServer::binaryFrame(n, payload, trailer, PROMPT);
        };
        QTest::newRow("payload and trailer")
            << QList<QByteArray> { frame(3, "abc", "OK:info\n") } << QByteArray("abc") << "OK:info\n";
        QTest::newRow("no trailer") << QList<QByteArray> { frame(2, "xy", "") } << QByteArray("xy") << "";
        QTest::newRow("empty payload")
            << QList<QByteArray> { frame(0, "", "NG:none") } << QByteArray() << "NG:none";
        // A negative length means no payload, so everything before the prompt is trailer.
        QTest::newRow("negative length")
            << QList<QByteArray> { frame(-5, "", "all trailer") } << QByteArray() << "all trailer";
        // The trailer is decoded as UTF-8 into m_exInfo, so "µs" comes back intact.
        QTest::newRow("utf8 trailer") << QList<QByteArray> { frame(1, "z", QStringLiteral("µs").toUtf8()) }
                                      << QByteArray("z") << QStringLiteral("µs");
        // Past its room the information text keeps its whole lines only.
        QByteArray line(63, 'i');
        line += '\n';
        const QByteArray roomFull = line.repeated(cuisvr::ReplyFramer::defaultInfoRoom / line.size());
        QTest::newRow("information text past its room")
            << QList<QByteArray> { frame(-1, "", roomFull + "NG:late\n") } << QByteArray()
            << QString::fromLatin1(roomFull);
        // The payload's own bytes look like the prompt: not the end yet.
        const QByteArray tricky = "12" + PROMPT;
        // tricky is "12" plus the prompt, 7 bytes. The first chunk is the 4-byte length field and
        // those 7 payload bytes. The payload ends like the prompt, but the length says the payload
        // has only just ended, so the real prompt must still arrive.
        QTest::newRow("payload ends like the prompt")
            << QList<QByteArray> { frame(tricky.size(), tricky, "").left(4 + tricky.size()), PROMPT }
            << tricky << "";
        // The last payload byte and a prompt tail that arrives alone must not
        // be taken for the prompt.
        QTest::newRow("prompt overlapping the payload")
            << QList<QByteArray> { frame(6, "abcui>", "").left(10), " ", "tail" + PROMPT }
            << QByteArray("abcui>") << " tail";
    }
    void binaryReplies()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QByteArray, payload);
        QFETCH(QString, trailer);
        FakeCuiServer fake(PROMPT);
        QVERIFY(fake.listen());
        const OneCommand one = startOne(fake, chunks, true);
        const Observer &o = *one.observer;
        QTRY_COMPARE_WITH_TIMEOUT(o.results.count(), 1, 5000);
        QCOMPARE(o.reply(0), payload);
        // m_exInfo holds the decoded trailer of a binary reply.
        QCOMPARE(o.cmd(0)->m_exInfo, trailer);
        QCOMPARE(o.errors.count(), 0);
    }

    // A reply ends where the bytes received for it end with the prompt. A
    // prompt inside what arrived is body, whether all came at once or the
    // cut fell anywhere but right after that inner prompt; the next command
    // gets its own reply, not the rest of this one.
    void promptInsideReply_data()
    {
        QTest::addColumn<int>("cut");
        // reply is "OK:\nlast: cui> stat\ncui> ". innerEnd is 4 + 6 + 5 = 15, the length up to and
        // including the inner prompt.
        const QByteArray reply = "OK:\nlast: " + PROMPT + "stat\n" + PROMPT;
        const int innerEnd = int(QByteArray("OK:\nlast: " + PROMPT).size());
        QTest::newRow("one piece") << 0;
        for (int cut = 1; cut < reply.size(); ++cut) {
            // A cut at 15 would make the first chunk end with a whole prompt, which by the rule
            // above ends the reply there. That cut is left out.
            if (cut != innerEnd)
                QTest::addRow("cut at %d", cut) << cut;
        }
    }
    void promptInsideReply()
    {
        QFETCH(int, cut);
        const QByteArray body = "OK:\nlast: " + PROMPT + "stat\n";
        const QByteArray reply = body + PROMPT;
        FakeCuiServer fake(PROMPT);
        QVERIFY(fake.listen());
        fake.addRawReply(
            cut ? QList<QByteArray> { reply.left(cut), reply.mid(cut) } : QList<QByteArray> { reply }, 50);
        // The second command's reply also quotes the prompt inside its text and must still come
        // back whole.
        fake.addTextReply("OK:\nnext: " + PROMPT + "b\n");
        auto s = newSession(fake);
        Observer o(s.get());
        s->send(named("stat", "a"));
        s->send(named("b", "b"));
        s->send(named("c", "c"));
        s->start();
        QTRY_COMPARE_WITH_TIMEOUT(o.results.count(), 3, 10000);
        QCOMPARE(o.reply(0), body);
        QCOMPARE(o.reply(1), "OK:\nnext: " + PROMPT + "b\n");
        // The third command gets the fake's own answer. This shows that no leftover of the first
        // reply was taken for it.
        QCOMPARE(o.reply(2), QByteArray("OK:c\n"));
        QCOMPARE(o.errors.count(), 0);
    }

    // What arrives together with a reply's prompt belongs to that reply;
    // what arrives once the reply has ended begins the next one.
    void repliesBackToBack_data()
    {
        QTest::addColumn<bool>("binary");
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QByteArray>("later");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QString>("trailer");
        QTest::addColumn<QByteArray>("second");
        // two is "one cui> two cui> ". Sent in one piece, the inner prompt is body because more
        // bytes came with it.
        const QByteArray two = "one" + PROMPT + "two" + PROMPT;
        const QByteArray answerB = FakeCuiServer::defaultAnswer("b", QByteArray());
        QTest::newRow("text, one piece") << false << QList<QByteArray> { two } << QByteArray()
                                         << "one" + PROMPT + "two" << QString() << answerB;
        // left(5) is "onecu", a cut inside the first prompt. The second chunk still ends with the
        // prompt, so the whole stream is one reply.
        QTest::newRow("text, cut inside the first prompt")
            << false << QList<QByteArray> { two.left(5), two.mid(5) } << QByteArray()
            << "one" + PROMPT + "two" << QString() << answerB;
        // Here only "one" plus the prompt arrives at first. "two" plus the prompt is pushed after
        // the first result, so it becomes the reply to "b".
        QTest::newRow("text, the next after the end")
            << false << QList<QByteArray> { "one" + PROMPT } << "two" + PROMPT << QByteArray("one")
            << QString() << QByteArray("two");
        // 4 length bytes plus "abc" plus "OK:info" plus the prompt. Bytes that come along with the
        // frame end up in the trailer, so the trailer swallows "next".
        const QByteArray frame = FakeCuiServer::binaryFrame(3, "abc", "OK:info", PROMPT);
        const QByteArray more = frame + "next" + PROMPT;
        const QString swallowed = QString::fromLatin1("OK:info" + PROMPT + "next");
        QTest::newRow("binary, one piece") << true << QList<QByteArray> { more } << QByteArray()
                                           << QByteArray("abc") << swallowed << answerB;
        // left(9) is the 4-byte length field, "abc" and "OK", a cut inside the trailer.
        QTest::newRow("binary, cut inside the trailer")
            << true << QList<QByteArray> { more.left(9), more.mid(9) } << QByteArray() << QByteArray("abc")
            << swallowed << answerB;
        QTest::newRow("binary, the next after the end")
            << true << QList<QByteArray> { frame } << "next" + PROMPT << QByteArray("abc")
            << QString("OK:info") << QByteArray("next");
    }
    void repliesBackToBack()
    {
        QFETCH(bool, binary);
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QByteArray, later);
        QFETCH(QByteArray, first);
        QFETCH(QString, trailer);
        QFETCH(QByteArray, second);
        FakeCuiServer fake(PROMPT);
        QVERIFY(fake.listen());
        // The chunks go out 150 ms apart while the session's timeout is set to 5.
        fake.addRawReply(chunks, 150);
        // Bytes sent later are sent only once the first reply is in, so they
        // cannot arrive together with it; the server says nothing to "b".
        if (!later.isEmpty())
            fake.addSilence();
        auto s = newSession(fake, 5);
        Observer o(s.get());
        CuiSvrCmd *cmd = named("a", "a");
        cmd->m_binary = binary;
        s->send(cmd);
        s->send(named("b", "b"));
        s->start();
        QTRY_VERIFY_WITH_TIMEOUT(o.results.count() >= 1, 5000);
        if (!later.isEmpty())
            fake.push(later);
        QTRY_COMPARE_WITH_TIMEOUT(o.results.count(), 2, 5000);
        QCOMPARE(o.reply(0), first);
        QCOMPARE(o.cmd(0)->m_exInfo, trailer);
        QCOMPARE(o.reply(1), second);
        QCOMPARE(o.errors.count(), 0);
    }

    // The session over a socket frames a reply as the framer does on the
    // whole stream, whatever the cuts.
    void sessionAgreesWithFramer_data()
    {
        QTest::addColumn<bool>("binary");
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<int>>("cuts");
        // cuts are successive chunk lengths, and whatever is left over becomes the last chunk. {2,
        // 7, 1} gives chunks of 2, 7 and 1 bytes plus the rest.
        QTest::newRow("text answer") << false << FakeCuiServer::defaultAnswer("stat", PROMPT)
                                     << QList<int> { 2, 7, 1 };
        QTest::newRow("text quoting the prompt")
            << false << "OK:\nlast: " + PROMPT + "stat\n" + PROMPT << QList<int> { 12, 4 };
        QTest::newRow("graph frame") << true
                                     << FakeCuiServer::binaryFrame(16, FakeCuiServer::doubles({ 1.5, -2.0 }),
                                                                   "OK:\nxmin: 0\n", PROMPT)
                                     << QList<int> { 3, 18, 4 };
    }
    void sessionAgreesWithFramer()
    {
        QFETCH(bool, binary);
        QFETCH(QByteArray, stream);
        QFETCH(QList<int>, cuts);
        cuisvr::ReplyFramer framer(
            binary ? cuisvr::ReplyFramer::Mode::Binary : cuisvr::ReplyFramer::Mode::Text, PROMPT);
        // The framer is fed the whole stream at once as the reference. The test first checks that
        // the stream really forms one complete reply.
        framer.feed(stream);
        QCOMPARE(framer.state(), cuisvr::ReplyFramer::State::Complete);
        QList<QByteArray> chunks;
        qsizetype at = 0;
        for (int cut : cuts) {
            chunks << stream.mid(at, cut);
            at += cut;
        }
        chunks << stream.mid(at);
        FakeCuiServer fake(PROMPT);
        QVERIFY(fake.listen());
        const OneCommand one = startOne(fake, chunks, binary);
        const Observer &o = *one.observer;
        QTRY_COMPARE_WITH_TIMEOUT(o.results.count(), 1, 5000);
        // The session, reading the same bytes in chunks, must produce the framer's reply and
        // trailer exactly.
        QCOMPARE(o.reply(0), framer.reply());
        QCOMPARE(o.cmd(0)->m_exInfo, framer.trailer());
    }

    // A reply may hold the cap's bytes as they come over the wire, prompt
    // (and for a binary reply its length field) included, and not one more.
    // Fed a byte at a time, the framer decides at the byte that completes the
    // reply or passes the cap; a length that cannot fit is refused on its own.
    void framerAtItsCap_data()
    {
        QTest::addColumn<bool>("binary");
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<cuisvr::ReplyFramer::State>("state");
        // decidedAt counts the bytes fed when the state left Waiting.
        QTest::addColumn<int>("decidedAt"); // bytes fed when the reply was decided
        QTest::addColumn<QByteArray>("reply");
        using State = cuisvr::ReplyFramer::State;
        const int cap = smallCap;
        const int p = int(PROMPT.size());
        const auto frame = [](qint32 n, const QByteArray &trailer) {
            return FakeCuiServer::binaryFrame(n, QByteArray(qMax(n, 0), 'b'), trailer, PROMPT);
        };
        // Text at the cap: 35 't' plus the 5-byte prompt is 40 bytes, which is Complete at byte
        // 40. One more 't' makes 41, which is TooLarge at byte 41.
        QTest::newRow("text at the cap") << false << QByteArray(cap - p, 't') + PROMPT << State::Complete
                                         << cap << QByteArray(cap - p, 't');
        QTest::newRow("text one byte over")
            << false << QByteArray(cap - p + 1, 't') + PROMPT << State::TooLarge << cap + 1 << QByteArray();
        // 4 length bytes + 8 payload + 23 trailer + 5 prompt = 40, exactly the cap.
        QTest::newRow("binary at the cap") << true << frame(8, QByteArray(cap - 4 - 8 - p, 'i'))
                                           << State::Complete << cap << QByteArray(8, 'b');
        QTest::newRow("binary trailer one byte over")
            << true << frame(8, QByteArray(cap - 4 - 8 - p + 1, 'i')) << State::TooLarge << cap + 1
            << QByteArray();
        // A length of 31 gives 4 + 31 + 5 = 40. A length of 32 cannot fit, so it is refused as
        // soon as the 4 length bytes are in.
        QTest::newRow("binary payload at the cap")
            << true << frame(cap - 4 - p, "") << State::Complete << cap << QByteArray(cap - 4 - p, 'b');
        QTest::newRow("binary payload one byte over")
            << true << frame(cap - 4 - p + 1, "") << State::TooLarge << 4 << QByteArray();
        // With no payload, 4 + 31 trailer + 5 prompt reaches the cap. One more trailer byte makes
        // it TooLarge at byte 41.
        QTest::newRow("negative length, trailer at the cap")
            << true << frame(-1, QByteArray(cap - 4 - p, 'i')) << State::Complete << cap << QByteArray();
        QTest::newRow("negative length, trailer one byte over")
            << true << frame(-1, QByteArray(cap - 4 - p + 1, 'i')) << State::TooLarge << cap + 1
            << QByteArray();
    }
    void framerAtItsCap()
    {
        QFETCH(bool, binary);
        QFETCH(QByteArray, stream);
        QFETCH(cuisvr::ReplyFramer::State, state);
        QFETCH(int, decidedAt);
        QFETCH(QByteArray, reply);
        cuisvr::ReplyFramer framer(
            binary ? cuisvr::ReplyFramer::Mode::Binary : cuisvr::ReplyFramer::Mode::Text, PROMPT, smallCap);
        int fed = 0;
        // Feeds one byte at a time and stops at the first byte that moves the framer out of
        // Waiting, so fed records where the decision fell.
        while (framer.state() == cuisvr::ReplyFramer::State::Waiting && fed < stream.size())
            framer.feed(stream.constData() + fed++, 1);
        QCOMPARE(framer.state(), state);
        QCOMPARE(fed, decidedAt);
        QCOMPARE(framer.reply(), reply);
    }

    // Of a trailer longer than the information room only the room is kept:
    // up to its last line end there, else up to a character boundary. What
    // is held stays within the room whatever the trailer's length.
    void framerBoundsInformationText_data()
    {
        QTest::addColumn<qint32>("length");
        QTest::addColumn<QByteArray>("trailer");
        QTest::addColumn<QString>("info");
        // The room is 16 bytes.
        QTest::newRow("within the room") << 3 << QByteArray("OK:\nxmin: 1\n") << "OK:\nxmin: 1\n";
        // "OK:\nxmin: 12345\n" is 4 + 12 = 16 bytes, exactly the room.
        QTest::newRow("filling the room") << 3 << QByteArray("OK:\nxmin: 12345\n") << "OK:\nxmin: 12345\n";
        // At 17 bytes the second line would end past the room, so only "OK:\n", the last line end
        // inside the room, is kept.
        QTest::newRow("a byte over: the line is not given in part")
            << 3 << QByteArray("OK:\nxmin: 123456\n") << "OK:\n";
        // "OK:\nxmin: 1\n" is 12 bytes. Adding "xmax: 2\n" would reach 20, so the information text
        // stops at 12.
        QTest::newRow("lines past the room")
            << -1 << QByteArray("OK:\nxmin: 1\nxmax: 2\nNG:late\n") << "OK:\nxmin: 1\n";
        // With no line end at all, the cut falls at the room's 16 bytes.
        QTest::newRow("one long line") << 3 << QByteArray(40, 'a') << QString(16, QLatin1Char('a'));
        // 3 + 6×2 = 15 bytes fit in the room. The 7th é would end at byte 17, so it is not split
        // and is dropped.
        QTest::newRow("two-byte character across the room's end")
            << -1 << QString(QStringLiteral("NG:") + QString(10, QChar(0xe9))).toUtf8()
            << QString(QStringLiteral("NG:") + QString(6, QChar(0xe9)));
        const QString face = QString::fromUcs4(U"\U0001F600");
        // 3 + 3×4 = 15 bytes fit in the room. A 4th face would end at byte 19.
        QTest::newRow("four-byte character across the room's end")
            << -1 << QString(QStringLiteral("NG:") + face.repeated(5)).toUtf8()
            << QString(QStringLiteral("NG:") + face.repeated(3));
    }
    void framerBoundsInformationText()
    {
        QFETCH(qint32, length);
        QFETCH(QByteArray, trailer);
        QFETCH(QString, info);
        constexpr qsizetype room = 16;
        const QByteArray payload(qMax(length, 0), 'b');
        const QByteArray stream = FakeCuiServer::binaryFrame(length, payload, trailer, PROMPT);
        // Cap 1000 leaves room for every frame here, and the information room is set to 16.
        cuisvr::ReplyFramer framer(cuisvr::ReplyFramer::Mode::Binary, PROMPT, 1000, room);
        qsizetype fed = 0;
        while (framer.state() == cuisvr::ReplyFramer::State::Waiting && fed < stream.size()) {
            framer.feed(stream.constData() + fed++, 1);
            // While reading, the framer never holds more than the payload, the room, the prompt
            // and one byte. The message names the byte count that broke the bound.
            QVERIFY2(framer.held() <= payload.size() + room + PROMPT.size() + 1,
                     qPrintable(QString::number(fed)));
        }
        QCOMPARE(framer.state(), cuisvr::ReplyFramer::State::Complete);
        QCOMPARE(fed, stream.size());
        // received() is the stream size less the 4-byte length field.
        QCOMPARE(framer.received(), stream.size() - 4);
        QString taken;
        // takeReply returns the payload and fills taken with the information text that was kept.
        QCOMPARE(framer.takeReply(taken), payload);
        QCOMPARE(taken, info);
    }

    void cancelKeepsCurrentResult()
    {
        FakeCuiServer fake(PROMPT);
        QVERIFY(fake.listen());
        // The reply arrives in two chunks 400 ms apart, so the cancel below lands while it is
        // still awaited.
        fake.addRawReply({ "slow", " reply" + PROMPT }, 400);
        auto s = newSession(fake);
        Observer o(s.get());
        s->send(named("a", "a"));
        g_released = 0;
        s->send(new CountedCmd("b", "b"));
        s->send(new CountedCmd("c", "c"));
        s->start();
        // Waits until "a" is on the wire, so "a" is the command in flight when cancel runs.
        QVERIFY(fake.waitForRequests(1));
        s->cancel();
        // cancel releases both queued commands before it returns. The in-flight command is kept.
        QCOMPARE(g_released.load(), 2);
        QTRY_COMPARE(o.results.count(), 1);
        QCOMPARE(o.reply(0), QByteArray("slow reply"));
        // Gives the session time to send anything more. Only "a" must ever have been sent.
        QTest::qWait(200);
        QCOMPARE(fake.requests(), QList<QByteArray>({ "a\n" }));
    }

    void destroyUnstartedReleasesQueue()
    {
        g_released = 0;
        // Port 1 is never connected to because start is not called, and deleting the session must
        // still release both queued commands.
        auto *s = new CuiSvrSession("127.0.0.1", 1, &PROMPT, nullptr);
        s->send(new CountedCmd("a"));
        s->send(new CountedCmd("b"));
        delete s;
        QCOMPARE(g_released.load(), 2);
    }

    // Stopping while a reply is awaited: no result, and "close" still reaches
    // the server before the socket goes.
    void destroyWhileWaitingSendsClose()
    {
        FakeCuiServer fake(PROMPT);
        QVERIFY(fake.listen());
        // The server never answers "hang", so the session is still waiting when it is destroyed.
        fake.addSilence();
        auto s = newSession(fake);
        Observer o(s.get());
        s->send(named("hang", "hang"));
        s->start();
        QVERIFY(fake.waitForRequests(1));
        s.reset();
        QVERIFY(fake.waitForReceived("hang\nclose"));
        // Lets any queued signals be delivered before the spies are counted.
        QCoreApplication::processEvents();
        QCOMPARE(o.results.count(), 0);
        QCOMPARE(o.errors.count(), 0);
    }

    void connectionRefused()
    {
        // Listens on a free port and closes it at once, so a connection to that port should be
        // refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        CuiSvrSession s("127.0.0.1", port, &PROMPT, nullptr);
        Observer o(&s);
        s.send(named("x", "x"));
        s.start();
        QTRY_COMPARE(o.errors.count(), 1);
        // Argument 0 of the error signal is the QAbstractSocket error code.
        QCOMPARE(o.errors.at(0).at(0).toInt(), int(QAbstractSocket::ConnectionRefusedError));
        QTRY_VERIFY_WITH_TIMEOUT(s.isFinished(), 5000);
        QCOMPARE(o.connected.count(), 0);
        QCOMPARE(o.results.count(), 0);
    }

    void greetingNeverEnds()
    {
        FakeCuiServer fake(PROMPT);
        QVERIFY(fake.listen());
        // The greeting never ends with the prompt. With timeout 1 the session gives up without
        // connecting.
        fake.setGreeting({ "hello, but no prompt" });
        auto s = newSession(fake, 1);
        Observer o(s.get());
        s->send(named("x", "x"));
        s->start();
        QTRY_VERIFY_WITH_TIMEOUT(s->isFinished(), 20000);
        QCoreApplication::processEvents();
        QCOMPARE(o.errors.count(), 1);
        QCOMPARE(o.connected.count(), 0);
        QVERIFY(fake.waitForReceived("close"));
        // The fake received only "close": the queued "x" was never sent.
        QCOMPARE(fake.received(), QByteArray("close"));
    }

    void greetingInChunks()
    {
        FakeCuiServer fake(PROMPT);
        QVERIFY(fake.listen());
        // The prompt "cui> " arrives split over three chunks 100 ms apart and must still be
        // recognised as the end of the greeting.
        fake.setGreeting({ "welcome\ncu", "i", "> " }, 100);
        auto s = newSession(fake);
        Observer o(s.get());
        s->send(named("x", "x"));
        s->start();
        QTRY_COMPARE(o.results.count(), 1);
        QCOMPARE(o.connected.count(), 1);
    }

    void serverDropsMidReply_data()
    {
        QTest::addColumn<bool>("binary");
        QTest::newRow("text") << false;
        QTest::newRow("binary") << true;
    }
    void serverDropsMidReply()
    {
        QFETCH(bool, binary);
        FakeCuiServer fake(PROMPT);
        QVERIFY(fake.listen());
        // The third argument drops the connection after the chunks. The binary frame announces 100
        // bytes but sends only "part", and the text reply never gets its prompt.
        fake.addRawReply({ binary ? FakeCuiServer::binaryFrame(100, "part", "", "") : QByteArray("part") }, 0,
                         true);
        auto s = newSession(fake);
        Observer o(s.get());
        CuiSvrCmd *cmd = named("x", "x");
        cmd->m_binary = binary;
        s->send(cmd);
        s->send(named("never", "never"));
        s->start();
        QTRY_VERIFY_WITH_TIMEOUT(s->isFinished(), 20000);
        QCoreApplication::processEvents();
        QCOMPARE(o.errors.count(), 1);
        QCOMPARE(o.errors.at(0).at(0).toInt(), int(QAbstractSocket::RemoteHostClosedError));
        QCOMPARE(o.results.count(), 0);
        // The session ends on the drop, so "never" is never sent.
        QCOMPARE(fake.requests(), QList<QByteArray>({ "x\n" }));
    }

    void oversizedBinaryLengthEndsSession_data()
    {
        QTest::addColumn<qint32>("length");
        // A length one past CuiSvrSession::maxReplySize is refused outright.
        QTest::newRow("above the cap") << qint32(CuiSvrSession::maxReplySize + 1);
        // With its length field and the prompt the frame would pass the cap.
        QTest::newRow("no room for the prompt")
            << qint32(CuiSvrSession::maxReplySize - 4 - PROMPT.size() + 1);
    }
    void oversizedBinaryLengthEndsSession()
    {
        QFETCH(qint32, length);
        FakeCuiServer fake(PROMPT);
        QVERIFY(fake.listen());
        fake.addRawReply({ FakeCuiServer::binaryFrame(length, "x", "", PROMPT) });
        auto s = newSession(fake, 5);
        Observer o(s.get());
        CuiSvrCmd *cmd = named("big", "big");
        cmd->m_binary = true;
        s->send(cmd);
        s->start();
        QTRY_VERIFY_WITH_TIMEOUT(s->isFinished(), 20000);
        QCoreApplication::processEvents();
        QCOMPARE(o.results.count(), 0);
        QCOMPARE(o.errors.count(), 1);
        // Refused as too large at once, not ended by the read time-out.
        QCOMPARE(o.errors.at(0).at(0).toInt(), int(QAbstractSocket::UnknownSocketError));
        // The error text names the cap.
        QVERIFY(o.errors.at(0).at(1).toString().contains(QString::number(CuiSvrSession::maxReplySize)));
        QVERIFY(fake.waitForReceived("close"));
    }

    // A peer that streams without ever sending the prompt cannot make the
    // reply grow without bound.
    void oversizedTextReplyEndsSession()
    {
        FakeCuiServer fake(PROMPT);
        QVERIFY(fake.listen());
        // 1 MiB blocks, one more than maxReplySize holds whole. The total therefore always passes
        // the cap.
        const QByteArray block(1024 * 1024, 'x');
        QList<QByteArray> chunks;
        for (int i = 0; i <= CuiSvrSession::maxReplySize / block.size(); ++i)
            chunks << block;
        fake.addRawReply(chunks);
        auto s = newSession(fake);
        Observer o(s.get());
        s->send(named("flood", "flood"));
        s->start();
        QTRY_VERIFY_WITH_TIMEOUT(s->isFinished(), 60000);
        QCoreApplication::processEvents();
        QCOMPARE(o.results.count(), 0);
        QCOMPARE(o.errors.count(), 1);
        QVERIFY(o.errors.at(0).at(1).toString().contains(QString::number(CuiSvrSession::maxReplySize)));
    }

    void noPromptAtAll()
    {
        FakeCuiServer fake(PROMPT);
        QVERIFY(fake.listen());
        // Neither a session prompt nor a default prompt is set here. The session ends with one
        // error without ever connecting.
        CuiSvrSession s("127.0.0.1", fake.port(), nullptr, nullptr);
        Observer o(&s);
        s.start();
        QTRY_VERIFY_WITH_TIMEOUT(s.isFinished(), 5000);
        QCoreApplication::processEvents();
        QCOMPARE(o.errors.count(), 1);
        QCOMPARE(fake.connectionCount(), 0);
    }

    // An empty prompt would end every reply before its first byte.
    void emptyPromptRefused()
    {
        FakeCuiServer fake(PROMPT);
        QVERIFY(fake.listen());
        const QByteArray empty;
        // The empty prompt is refused before any connection is made.
        CuiSvrSession s("127.0.0.1", fake.port(), &empty, nullptr);
        Observer o(&s);
        s.send(named("x", "x"));
        s.start();
        QTRY_VERIFY_WITH_TIMEOUT(s.isFinished(), 5000);
        QCoreApplication::processEvents();
        QCOMPARE(o.errors.count(), 1);
        QCOMPARE(o.results.count(), 0);
        QCOMPARE(fake.connectionCount(), 0);
    }

    void defaultPrompt()
    {
        FakeCuiServer fake("$ ");
        QVERIFY(fake.listen());
        QByteArray fallback("$ ");
        // SetDefaultPrompt is static and is used by sessions given a null prompt. Its pointer must
        // outlive those sessions, so it is cleared after the scope below.
        CuiSvrSession::SetDefaultPrompt(&fallback);
        {
            CuiSvrSession s("127.0.0.1", fake.port(), nullptr, nullptr);
            QCOMPARE(s.GetPrompt(), &fallback);
            Observer o(&s);
            s.send(named("x", "x"));
            s.start();
            QTRY_COMPARE(o.results.count(), 1);
            QCOMPARE(o.reply(0), QByteArray("OK:x\n"));
            // The session's own prompt wins over the default.
            CuiSvrSession own("127.0.0.1", fake.port(), &PROMPT, nullptr);
            // GetPrompt returns the pointer that was passed in, not a copy, which is why pointers
            // are compared.
            QCOMPARE(own.GetPrompt(), &PROMPT);
        }
        // Clears the default so later tests see a session with no prompt at all.
        CuiSvrSession::SetDefaultPrompt(nullptr);
    }

    void tracesToTheFileLog()
    {
        TempWorkspace ws;
        const QString path = ws.filePath("client.log");
        // Level 0 is passed to initlog. Every expected line below is checked as a substring of the
        // log.
        initlog(path.toStdString(), 0);
        {
            FakeCuiServer fake(PROMPT);
            QVERIFY(fake.listen());
            auto s = newSession(fake);
            Observer o(s.get());
            s->SetId("ctl");
            s->send(named("stat", "statCmd"));
            s->start();
            QTRY_COMPARE(o.results.count(), 1);
        }
        closelog();
        const QByteArray log = ws.readFile("client.log");
        for (const QByteArray &line :
             { QByteArray("[BLCK] CuiSvrSession::run(), this["),
               QByteArray("[ DBG] connecting to 127.0.0.1:"),
               QByteArray("[BLCK] handle cmd: id[ctl] name[statCmd] cmd[stat] -> "),
               QByteArray("[ DBG] CuiSvrCmd::CuiSvrCmd(cmd[stat]), "),
               QByteArray("[ DBG] CuiSvrCmd::~CuiSvrCmd(), "),
               QByteArray("[BLCK] CuiSvrSession::~CuiSvrSession(), this["), QByteArray("[ DBG] exit loop") })
            QVERIFY2(log.contains(line), line.constData());
    }

    void missingPromptBox()
    {
        CuiSvrSession s("127.0.0.1", 1, nullptr, nullptr);
        // answerNext is armed before the call because the box is modal and would otherwise block
        // the test.
        ModalAnswerer answerer;
        answerer.answerNext();
        // With neither prompt set, GetPrompt shows an assertion box and returns nullptr.
        QCOMPARE(s.GetPrompt(), nullptr);
        QVERIFY(answerer.answered());
        QCOMPARE(answerer.title(), QStringLiteral("Assertion"));
        QCOMPARE(answerer.text(),
                 QStringLiteral("Assertion failed: m_pDefaultPrompt != nullptr || m_pPrompt != nullptr"));
    }

    // A worker thread never builds a box itself: the GUI thread shows it.
    void errorBoxFromWorkerThread()
    {
        ModalAnswerer answerer;
        answerer.answerNext();
        std::unique_ptr<QThread> worker(
            QThread::create([]() { CuiSvrSession::showErrorMessage(2, QStringLiteral("ignored")); }));
        worker->start();
        QVERIFY(worker->wait(5000));
        QTRY_VERIFY(answerer.answered());
        QCOMPARE(answerer.text(), QStringLiteral("The host was not found."));
    }

    void errorMessageTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        // Codes 0 and 2 show fixed texts and ignore the message. Any other code shows the message
        // with a full stop added.
        QTest::newRow("refused") << 0 << "ignored"
                                 << "The connection was refused by the peer.";
        QTest::newRow("host not found") << 2 << "ignored"
                                        << "The host was not found.";
        QTest::newRow("other") << 1 << "The remote host closed the connection"
                               << "The remote host closed the connection.";
    }
    void errorMessageTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, text);
        // The box title is the application name, set here before the box is shown.
        QCoreApplication::setApplicationName(QStringLiteral("Vossig Test"));
        ModalAnswerer answerer;
        answerer.answerNext();
        CuiSvrSession::showErrorMessage(code, message);
        QVERIFY(answerer.answered());
        QCOMPARE(answerer.title(), QStringLiteral("Vossig Test"));
        QCOMPARE(answerer.text(), text);
    }
};

VZ_TEST_MAIN(TestCuiSvrSession)
#include "tst_cuisvrsession.moc"
