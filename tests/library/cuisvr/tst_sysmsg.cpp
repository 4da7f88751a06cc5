/*
 * Checks SysMsg, whose postLog() formats printf-style text, returns the formatted length in bytes
 * and emits the text, decoded as UTF-8, through onSysMsg. A long line is cut, and the << operator
 * emits one message per insertion.
 */
#include "sysmsg.h"
#include "testmain.h"

#include <QSignalSpy>

class TestSysMsg : public QObject
{
    Q_OBJECT
private slots:
    void postLogFormats()
    {
        QSignalSpy spy(&_g_sysMsg, &SysMsg::onSysMsg);
        // "Socket Error 1 gone" is 19 characters, the count postLog returns.
        QCOMPARE(_g_sysMsg.postLog("Socket Error %d %s", 1, "gone"), 19);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("Socket Error 1 gone"));
    }

    void postLogDecodesUtf8()
    {
        SysMsg sink;
        QSignalSpy spy(&sink, &SysMsg::onSysMsg);
        const QByteArray text = QStringLiteral("Pfad[Grüße]").toUtf8();
        // The return counts bytes, not characters: "Pfad[Grüße]" is 11 characters but 13 UTF-8
        // bytes.
        QCOMPARE(sink.postLog("%s", text.constData()), int(text.size()));
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("Pfad[Grüße]"));
    }

    void emptyFormat()
    {
        SysMsg sink;
        QSignalSpy spy(&sink, &SysMsg::onSysMsg);
        // An empty format on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-zero-length"
        const char *empty = "";
        QCOMPARE(sink.postLog(empty), 0);
#pragma GCC diagnostic pop
        QCOMPARE(spy.count(), 1);
        QVERIFY(spy.at(0).at(0).toString().isEmpty());
    }

    void longLineIsCut()
    {
        SysMsg sink;
        QSignalSpy spy(&sink, &SysMsg::onSysMsg);
        const QByteArray text(3000, 'x');
        // The return still counts all 3000 bytes, while the emitted text keeps only the first
        // 2045.
        QCOMPARE(sink.postLog("%s", text.constData()), 3000);
        QCOMPARE(spy.at(0).at(0).toString(), QString(2045, QLatin1Char('x')));
    }

    void cutSplitsMultiByteCharacter()
    {
        SysMsg sink;
        QSignalSpy spy(&sink, &SysMsg::onSysMsg);
        // 2044 ASCII bytes, then a two-byte character whose second byte is cut.
        const QByteArray text = QByteArray(2044, 'a') + QStringLiteral("ü").toUtf8();
        // Of the 2046 bytes only 2045 are kept, which leaves the first byte of "ü" alone; it
        // decodes as one replacement character.
        QCOMPARE(sink.postLog("%s", text.constData()), 2046);
        const QString line = spy.at(0).at(0).toString();
        QCOMPARE(line.left(2044), QString(2044, QLatin1Char('a')));
        QCOMPARE(line.mid(2044), QString(QChar::ReplacementCharacter));
    }

    void insertions()
    {
        SysMsg sink;
        QSignalSpy spy(&sink, &SysMsg::onSysMsg);
        sink << 0 << -42 << QStringLiteral("text");
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("0"));
        QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("-42"));
        QCOMPARE(spy.at(2).at(0).toString(), QStringLiteral("text"));
    }

    void noReceiver()
    {
        SysMsg sink;
        // With no receiver connected, postLog still formats and returns 5 for "12345".
        QCOMPARE(sink.postLog("%d", 12345), 5);
    }
};

VZ_TEST_MAIN(TestSysMsg)
#include "tst_sysmsg.moc"
