/*
 * Tests of the file logger. They cover turning it on and off, the layout of each line after its
 * time stamp, field padding, and that ready-made string messages are not run through printf. They
 * also cover the cut of long messages, numbered nested blocks on one and two threads, and
 * size-based rotation on open that keeps ten older files. The helpers rebuild expected lines:
 * threadText prints the thread id, layout pads the fields to fixed widths, and linesAfterTime
 * strips the stamps from the written file. cleanup closes the log after every test so no test
 * inherits an open file.
 */
#include "filelog.h"
#include "tempworkspace.h"
#include "testmain.h"

#include <QFile>
#include <QSemaphore>
#include <QThread>

#include <cstdint>
#include <functional>

namespace {
QString threadText()
{
    // Prints the current thread id as 0x plus lowercase hex, the form the expected lines compare
    // against.
    return QString::asprintf(
        "0x%llx",
        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(QThread::currentThreadId())));
}

// Everything of a line after its time stamp and the blank behind it.
QStringList linesAfterTime(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList result;
    // SkipEmptyParts drops the empty piece after the final newline, and also any blank lines the
    // logger writes.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    static const QRegularExpression stamp(
        QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
    for (const QString &line : lines) {
        // A line without a stamp turns the whole result into a single error line, so the
        // comparison fails and shows the offending text.
        if (!stamp.match(line).hasMatch())
            return { QStringLiteral("bad time stamp: ") + line };
        // The stamp "yyyy/MM/dd hh:mm:ss.zzz" is 23 characters long; with the blank after it, the
        // text starts at index 24.
        result << line.mid(24);
    }
    return result;
}

QString layout(const QString &file, int line, const QString &thread, const QString &tag,
               const QString &message)
{
    return QStringLiteral("%1:%2 %3 [%4] %5")
        .arg(file, 25)
        .arg(line, 4)
        .arg(thread, 8)
        .arg(tag, 4)
        .arg(message);
}

// Runs a given function on its own thread, so the block numbering can be watched across threads.
class Runner : public QThread
{
public:
    explicit Runner(std::function<void()> body) : m_body(std::move(body)) { }

protected:
    void run() override { m_body(); }

private:
    std::function<void()> m_body;
};
} // namespace

class TestFileLog : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls cleanup after each test function, including failed ones.
    void cleanup() { closelog(); }

    void enabledState()
    {
        TempWorkspace ws;
        QVERIFY(!log_is_enabled());
        // The directory does not exist, so opening fails and logging stays off instead of raising
        // an error.
        initlog(ws.filePath("missing/dir/x.log").toStdString(), 0);
        QVERIFY(!log_is_enabled());
        initlog(ws.filePath("x.log").toStdString(), 0);
        QVERIFY(log_is_enabled());
        closelog();
        QVERIFY(!log_is_enabled());
        // Closing twice is harmless and keeps logging off.
        closelog();
        QVERIFY(!log_is_enabled());
        // Nothing open: calls cost nothing and write nothing.
        __log__(30, "ERR", "a.cpp", 1, "dropped");
        // The file holds only the two newlines written when it was opened (see the size + 2 in the
        // rotation tests); the message sent while closed added nothing.
        QCOMPARE(ws.readFile("x.log"), QByteArray("\n\n"));
    }

    void lineLayout_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("line");
        QTest::addColumn<bool>("written");
        QTest::newRow("info ten chars") << 10 << "INFO"
                                        << "abcdef.cpp" << 215 << true;
        // lineLayout opens the log with threshold 5, so level 5 is written and level 4 is not: a
        // line needs a level at least equal to the threshold.
        QTest::newRow("at threshold") << 5 << "DBG"
                                      << "x.cpp" << 1 << true;
        QTest::newRow("below threshold") << 4 << "DBG"
                                         << "x.cpp" << 1 << false;
        // Both the file name and the five-digit line overflow their widths and are kept whole.
        QTest::newRow("long file name") << 30 << "ERR"
                                        << "a_very_long_source_file_name.cpp" << 12345 << true;
        QTest::newRow("short tag") << 10 << "<"
                                   << "b.cpp" << 7 << true;
    }
    void lineLayout()
    {
        QFETCH(int, level);
        QFETCH(QString, tag);
        QFETCH(QString, file);
        QFETCH(int, line);
        QFETCH(bool, written);
        TempWorkspace ws;
        const QString path = ws.filePath("line.log");
        initlog(path.toStdString(), 5);
        __log__(level, tag.toUtf8().constData(), file.toUtf8().constData(), line, "value %d of %s", 42, "x");
        const QStringList lines = linesAfterTime(path);
        if (!written) {
            QVERIFY(lines.isEmpty());
            return;
        }
        QCOMPARE(lines, QStringList { layout(file, line, threadText(), tag, "value 42 of x") });
    }

    void exactPadding()
    {
        TempWorkspace ws;
        const QString path = ws.filePath("pad.log");
        initlog(path.toStdString(), 0);
        __log__(0, "DBG", "abcdef.cpp", 215, std::string("m"));
        const QStringList lines = linesAfterTime(path);
        QCOMPARE(lines.size(), 1);
        // The file field is 25 wide and "abcdef.cpp" is 10 long, which gives 15 blanks; 215 padded
        // to width 4 gives " 215".
        QVERIFY(lines.first().startsWith(QString(15, QLatin1Char(' ')) + "abcdef.cpp: 215 "));
        QVERIFY(lines.first().endsWith(" [ DBG] m"));
    }

    void readyMessagesAreText()
    {
        TempWorkspace ws;
        const QString path = ws.filePath("text.log");
        initlog(path.toStdString(), 0);
        // Messages handed over as std::string or QString are written as they are, so %s, %n and %d
        // appear literally; only the char* format overload expands arguments.
        __log__(10, "INFO", "f.cpp", 3, std::string("100% %s %n %d"));
        __log__(10, "INFO", "f.cpp", 4, QStringLiteral("%s %n \u00e4"));
        QCOMPARE(linesAfterTime(path),
                 (QStringList { layout("f.cpp", 3, threadText(), "INFO", "100% %s %n %d"),
                                layout("f.cpp", 4, threadText(), "INFO", "%s %n \u00e4") }));
    }

    void longMessageCut()
    {
        TempWorkspace ws;
        const QString path = ws.filePath("cut.log");
        initlog(path.toStdString(), 0);
        const std::string big(9000, 'q');
        __log__(0, "DBG", "f.cpp", 1, "%s", big.c_str());
        const QStringList lines = linesAfterTime(path);
        QCOMPARE(lines.size(), 1);
        // 9000 characters go in and 8191 come out, so the message is cut to that length.
        QVERIFY(lines.first().endsWith(QStringLiteral("] ") + QString(8191, QLatin1Char('q'))));
    }

    void nestedBlocks()
    {
        TempWorkspace ws;
        const QString path = ws.filePath("blocks.log");
        initlog(path.toStdString(), 3);
        // Reads the counter for the next block number so the expected numbers are relative and do
        // not depend on earlier tests.
        const long long first = _LogBlock::_next_num;
        {
            // A block at or above the threshold writes a BLCK line "name -> N" on entry and a "<"
            // line on exit. An inner block's exit line also names its enclosing block's number in
            // parentheses.
            _LogBlock outer("o.cpp", 10, "outer", 3);
            {
                _LogBlock inner("i.cpp", 20, "inner", 10);
            }
            // Level 2 is below threshold 3, so this block writes nothing and consumes no number;
            // the check of first + 2 below proves it.
            _LogBlock quiet("q.cpp", 30, "quiet", 2); // below the threshold: no lines, no number
        }
        const QString t = threadText();
        const QString a = QString::number(first), b = QString::number(first + 1);
        QCOMPARE(linesAfterTime(path),
                 (QStringList { layout("o.cpp", 10, t, "BLCK", "outer -> " + a),
                                layout("i.cpp", 20, t, "BLCK", "inner -> " + b),
                                layout("i.cpp", 20, t, "<", "    <- " + b + " (" + a + ")"),
                                layout("o.cpp", 10, t, "<", "    <- " + a) }));
        QCOMPARE(_LogBlock::_next_num, first + 2);
    }

    void blocksOnTwoThreads()
    {
        TempWorkspace ws;
        const QString path = ws.filePath("threads.log");
        initlog(path.toStdString(), 0);
        const long long n0 = _LogBlock::_next_num;
        // The two semaphores force the interleaving described below, so the file order is fixed.
        QSemaphore toA, toB;
        QString idA, idB;
        // A: opens n0, waits; B: opens n0+1 and n0+2, closes n0+2, waits; A: opens
        // n0+3, closes it and n0; B: closes n0+1.
        Runner a([&] {
            idA = threadText();
            _LogBlock outer("a.cpp", 1, "a1", 3);
            toB.release();
            toA.acquire();
            {
                _LogBlock inner("a.cpp", 2, "a2", 3);
            }
        });
        Runner b([&] {
            toB.acquire();
            idB = threadText();
            _LogBlock outer("b.cpp", 1, "b1", 3);
            {
                _LogBlock inner("b.cpp", 2, "b2", 3);
            }
            toA.release();
            toB.acquire();
        });
        a.start();
        b.start();
        QVERIFY(a.wait(10000));
        // B is waiting on toB once A has finished; releasing it lets B close b1 last.
        toB.release();
        QVERIFY(b.wait(10000));
        auto n = [&](int k) {
            return QString::number(n0 + k);
        };
        // Each exit names the enclosing block of its own thread. a2's parent is n0 even though B
        // opened n1 and n2 in between, so nesting is tracked per thread.
        QCOMPARE(linesAfterTime(path),
                 (QStringList { layout("a.cpp", 1, idA, "BLCK", "a1 -> " + n(0)),
                                layout("b.cpp", 1, idB, "BLCK", "b1 -> " + n(1)),
                                layout("b.cpp", 2, idB, "BLCK", "b2 -> " + n(2)),
                                layout("b.cpp", 2, idB, "<", "    <- " + n(2) + " (" + n(1) + ")"),
                                layout("a.cpp", 2, idA, "BLCK", "a2 -> " + n(3)),
                                layout("a.cpp", 2, idA, "<", "    <- " + n(3) + " (" + n(0) + ")"),
                                layout("a.cpp", 1, idA, "<", "    <- " + n(0)),
                                layout("b.cpp", 1, idB, "<", "    <- " + n(1)) }));
    }

    void rotationThreshold_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("rotates");
        // 10 MiB is 10485760 bytes, and opening appends two newlines first. 10485758 + 2 lands
        // exactly on the limit and does not rotate; one byte more exceeds it.
        QTest::newRow("exactly 10 MiB after the newlines") << qint64(10485758) << false;
        QTest::newRow("one byte more") << qint64(10485759) << true;
    }
    void rotationThreshold()
    {
        QFETCH(qint64, size);
        QFETCH(bool, rotates);
        TempWorkspace ws;
        const QString path = ws.filePath("big.log");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(size));
        }
        initlog(path.toStdString(), 0);
        QVERIFY(log_is_enabled());
        QCOMPARE(QFile::exists(ws.filePath("big.1.log")), rotates);
        // On rotation the old content, including the two new newlines, moves to big.1.log and the
        // log file starts empty.
        QCOMPARE(QFileInfo(path).size(), rotates ? qint64(0) : size + 2);
        if (rotates)
            QCOMPARE(QFileInfo(ws.filePath("big.1.log")).size(), size + 2);
    }

    void rotationKeepsTen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("older");
        // The rotation number goes before the extension; when the file name has no dot, the number
        // is appended, even if a folder name has a dot.
        QTest::newRow("with extension") << "name.ext"
                                        << "name.%1.ext";
        QTest::newRow("without dot") << "plainlog"
                                     << "plainlog.%1";
        QTest::newRow("dot only in folder") << "dir.d/plainlog"
                                            << "dir.d/plainlog.%1";
    }
    void rotationKeepsTen()
    {
        QFETCH(QString, name);
        QFETCH(QString, older);
        TempWorkspace ws;
        if (name.contains('/'))
            ws.mkdir(name.section('/', 0, 0));
        const QString path = ws.filePath(name);
        // Each round writes a file over 10 MiB, so every open rotates it, and the twelve rounds
        // overflow the ten kept slots.
        for (int round = 1; round <= 12; ++round) {
            {
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly));
                QVERIFY(f.resize(10485760 + round)); // the size tells the rounds apart
            }
            initlog(path.toStdString(), 0);
            closelog();
        }
        // Round 12 is the newest older file, round 3 the oldest kept.
        for (int n = 1; n <= 10; ++n)
            QCOMPARE(QFileInfo(ws.filePath(older.arg(n))).size(), qint64(10485760 + 13 - n + 2));
        // Rounds 1 and 2 were dropped: nothing is kept past slot 10.
        QVERIFY(!QFile::exists(ws.filePath(older.arg(11))));
        QCOMPARE(QFileInfo(path).size(), qint64(0));
    }
};

VZ_TEST_MAIN(TestFileLog)
#include "tst_filelog.moc"
