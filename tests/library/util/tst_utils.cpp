/*
 * Table-driven tests of general helpers. They cover number formatting through numStr (default,
 * fixed, exponent and engineering 'n' forms), engineeringNumber, and the settable global number
 * format. They also cover strprintf's length cap, string and list helpers, parsing of run folder
 * names, and integer rectangle geometry near the int limits. Further tests grey out widgets and
 * check the remembered save folder. numberFormat and saveDir change global state: the first sets
 * the format back to 'g' with 6 digits at its end, and the second expects no save path to have
 * been set before it in the process.
 */
#include "testmain.h"
#include "utils.h"

#include <QDir>
#include <QLineEdit>

#include <cmath>
#include <limits>

class TestUtils : public QObject
{
    Q_OBJECT
private slots:
    void numStrDefault_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // The default behaves like %g with six significant digits: 1234567 becomes 1.23457e+06,
        // while small and whole values stay plain.
        QTest::newRow("whole") << 1500.0 << "1500";
        QTest::newRow("small") << 0.00025 << "0.00025";
        QTest::newRow("exponent") << 1e-12 << "1e-12";
        QTest::newRow("big") << 1234567.0 << "1.23457e+06";
    }
    void numStrDefault()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(numStr(value), expected);
    }

    void numStrFormat_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<char>("format");
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("expected");
        // 'f' strips trailing zeros after the point, and the point itself when nothing follows it.
        // A number printed with no point, like 100, keeps its zeros.
        QTest::newRow("f trailing zeros") << 2.5 << 'f' << 3 << "2.5";
        QTest::newRow("f drops point") << 3.0 << 'f' << 2 << "3";
        QTest::newRow("f no point keeps zeros") << 100.0 << 'f' << 0 << "100";
        QTest::newRow("f half") << 0.5 << 'f' << 1 << "0.5";
        QTest::newRow("f zero") << 0.0 << 'f' << 2 << "0";
        // 'e' output is never shortened.
        QTest::newRow("e never shortened") << 1.5 << 'e' << 6 << "1.500000e+00";
        // 'n' uses an exponent that is a multiple of three, with trailing zeros removed: 1500
        // becomes 1.5e+3.
        QTest::newRow("n") << 1500.0 << 'n' << 6 << "1.5e+3";
        QTest::newRow("n infinite") << std::numeric_limits<double>::infinity() << 'n' << 6 << "inf";
        // Fewer digits than the mantissa's whole part: one exponent only.
        QTest::newRow("n precision 2") << 123456.0 << 'n' << 2 << "120e+3";
        QTest::newRow("n precision 1") << 0.0002514 << 'n' << 1 << "300e-6";
        // Precision 0 acts as one digit: -42.5 becomes -40.
        QTest::newRow("n precision 0") << -42.5 << 'n' << 0 << "-40";
        // 999.9 rounds to 1000 at three digits, so the exponent steps up to 3 and the mantissa
        // becomes 1.
        QTest::newRow("n rounds up to the next power") << 999.9 << 'n' << 3 << "1e+3";
        // -99.95e+3 rounds to -100 at two digits; that is still below 1000, so the exponent stays
        // at 3.
        QTest::newRow("n negative rounds up") << -99950.0 << 'n' << 2 << "-100e+3";
        QTest::newRow("n precision 3 in the whole part") << 123.4 << 'n' << 3 << "123";
    }
    void numStrFormat()
    {
        QFETCH(double, value);
        QFETCH(char, format);
        QFETCH(int, precision);
        QFETCH(QString, expected);
        QCOMPARE(numStr(value, format, precision), expected);
    }

    void engineering_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1500") << 1500.0 << "1.5e+3";
        QTest::newRow("0.00025") << 0.00025 << "250e-6";
        QTest::newRow("1e-12") << 1e-12 << "1e-12";
        QTest::newRow("123456") << 123456.0 << "123.456e+3";
        QTest::newRow("0.5") << 0.5 << "500e-3";
        QTest::newRow("-0.015") << -0.015 << "-15e-3";
        QTest::newRow("1e6") << 1000000.0 << "1e+6";
        // At six digits 999.9999 rounds to 1000 and is printed as 1000 without moving to e+3,
        // unlike the 'n' row for 999.9.
        QTest::newRow("999.9999") << 999.9999 << "1000";
        QTest::newRow("0") << 0.0 << "0";
        QTest::newRow("1") << 1.0 << "1";
        QTest::newRow("999") << 999.0 << "999";
        QTest::newRow("1000") << 1000.0 << "1e+3";
        QTest::newRow("+inf") << std::numeric_limits<double>::infinity() << "inf";
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << "-inf";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "nan";
        // 1.79769e308 is written as 179.769e+306 to keep the exponent a multiple of three.
        QTest::newRow("max") << std::numeric_limits<double>::max() << "179.769e+306";
        // The smallest denormal keeps the exponent -324, which is not a multiple of three.
        QTest::newRow("denormal") << std::numeric_limits<double>::denorm_min() << "4.94066e-324";
    }
    void engineering()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(engineeringNumber(value, 6), expected);
    }

    void numberFormat()
    {
        // An unknown format letter is refused and leaves the current format in place.
        QVERIFY(!setNumberFormat('x', 3));
        QCOMPARE(numStr(2.5), QStringLiteral("2.5"));
        QVERIFY(setNumberFormat('f', 3));
        QCOMPARE(numStr(2.25), QStringLiteral("2.25"));
        // The refused call also leaves precision 3 in place, so 1/3 prints as 0.333.
        QVERIFY(!setNumberFormat('x', 1));
        QCOMPARE(numStr(1.0 / 3), QStringLiteral("0.333"));
        // Sets the default back for later tests, as the format is global.
        QVERIFY(setNumberFormat('g', 6));
    }

    void strprintfLimits()
    {
        // The format result is decoded as UTF-8, so the two bytes become one character.
        QCOMPARE(strprintf("%d-%s", 7, "\xc3\xa4"), QStringLiteral("7-\u00e4"));
        const std::string exact(8189, 'a');
        QCOMPARE(strprintf("%s", exact.c_str()).size(), 8189);
        const std::string longer(9000, 'b');
        const QString cut = strprintf("%s", longer.c_str());
        // Output longer than 8189 characters is cut to exactly 8189.
        QCOMPARE(cut.size(), 8189);
        QCOMPARE(cut, QString(8189, QLatin1Char('b')));
    }

    void capitalizeText()
    {
        QCOMPARE(capitalize(QStringLiteral("abc")), QStringLiteral("Abc"));
        QCOMPARE(capitalize(QString()), QString());
    }

    void splitText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sep");
        QTest::addColumn<int>("max");
        QTest::addColumn<QStringList>("expected");
        // max limits the number of parts; the rest of the text, separators included, goes into the
        // last part.
        QTest::newRow("max 2") << "a,b,c"
                               << "," << 2 << QStringList { "a", "b,c" };
        QTest::newRow("no limit") << "a,b,c"
                                  << "," << 0 << QStringList { "a", "b", "c" };
        // The whole text is trimmed before splitting, but the parts are not.
        QTest::newRow("blanks") << "  a, b ,c  "
                                << "," << 0 << QStringList { "a", " b ", "c" };
        QTest::newRow("max 1") << " a,b "
                               << "," << 1 << QStringList { "a,b" };
        QTest::newRow("negative") << "a,b"
                                  << "," << -3 << QStringList { "a,b" };
        // Two separators in a row give no empty part; the second separator starts the next part.
        QTest::newRow("empty part") << "a,,b"
                                    << "," << 0 << QStringList { "a", ",b" };
        // A trailing separator does give an empty last part.
        QTest::newRow("trailing") << "a,"
                                  << "," << 0 << QStringList { "a", "" };
        QTest::newRow("empty separator") << "ab"
                                         << "" << 0 << QStringList { "ab" };
        QTest::newRow("long separator") << "a::b::c"
                                        << "::" << 0 << QStringList { "a", "b", "c" };
    }
    void splitText()
    {
        QFETCH(QString, text);
        QFETCH(QString, sep);
        QFETCH(int, max);
        QFETCH(QStringList, expected);
        QCOMPARE(split(text, sep, max), expected);
    }

    void listTools()
    {
        QStringList list { " b ", "a\t", " c" };
        // trimmed works on a copy, trim changes the list in place and returns it by reference.
        QCOMPARE(trimmed(list), (QStringList { "b", "a", "c" }));
        QCOMPARE(list.first(), QStringLiteral(" b "));
        QCOMPARE(&trim(list), &list);
        QCOMPARE(list, (QStringList { "b", "a", "c" }));
        QCOMPARE(localeAwareSort(list), (QStringList { "a", "b", "c" }));

        const QStringList names { "ab", "abc", "xabc", "a.c", "a" };
        // A name needs at least one character after the prefix: "ab" itself is left out, and
        // "xabc" fails because the match is anchored at the start.
        QCOMPARE(startsWith(names, QStringLiteral("ab")), QStringList { "abc" });
        // The prefix is a pattern: '.' matches any character.
        QCOMPARE(startsWith(names, QStringLiteral("a.")), (QStringList { "abc", "a.c" }));

        const QStringList lines { "x=1", "xy=2", "z= 3 " };
        // The key must equal the whole text before the separator, so "x" does not pick up "xy=2".
        QCOMPARE(valueOf(lines, "x", "=", "none", false), QStringLiteral("1"));
        QCOMPARE(valueOf(lines, "w", "=", "none", false), QStringLiteral("none"));
        QCOMPARE(valueOf(lines, "z", "=", "none", false), QStringLiteral(" 3 "));
        QCOMPARE(valueOf(lines, "z", "=", "none", true), QStringLiteral("3"));
        // Matching is case-sensitive, and trimming also applies to the default value.
        QCOMPARE(valueOf(lines, "X", "=", " d ", true), QStringLiteral("d"));
    }

    void runDirInfo_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("number");
        QTest::addColumn<QDate>("date");
        // A name is a prefix, six digits, an underscore and an eight-digit date. The number takes
        // the last six digits, so "r9000001" gives prefix r9 and number 1.
        QTest::newRow("run") << "run000012_20240131" << true << "run" << 12 << QDate(2024, 1, 31);
        QTest::newRow("greedy prefix") << "r9000001_20240131" << true << "r9" << 1 << QDate(2024, 1, 31);
        // An impossible date still parses; only the returned date is invalid.
        QTest::newRow("bad date") << "x000001_20241332" << true << "x" << 1 << QDate();
        QTest::newRow("short") << "ab_20240131" << false << "" << -1 << QDate();
        QTest::newRow("trailing") << "run000012_20240131x" << false << "" << -1 << QDate();
        // Failed parses leave the outputs untouched, and an empty prefix fails.
        QTest::newRow("no prefix") << "000012_20240131" << false << "" << -1 << QDate();
    }
    void runDirInfo()
    {
        QFETCH(QString, name);
        QFETCH(bool, ok);
        QString prefix;
        int number = -1;
        QDate date;
        QCOMPARE(getRunDirInfo(name, &prefix, &number, &date), ok);
        QTEST(prefix, "prefix");
        QTEST(number, "number");
        QTEST(date, "date");
        // The form without out-pointers reports the same result.
        QCOMPARE(getRunDirInfo(name), ok);
    }

    void rects()
    {
        QRect r(10, 20, 4, 3);
        // The centre is x + width/2 and y + height/2 in whole numbers: 10 + 2 = 12 and 20 + 1 =
        // 21.
        QCOMPARE(center(r), QPoint(12, 21));
        QCOMPARE(center(setCenter(r, QPoint(100, 50))), QPoint(100, 50));
        QCOMPARE(r, QRect(98, 49, 4, 3));

        QRect s(0, 0, 10, 10);
        stretchRect(s, 1.25, 0.5);
        // The 12.5-wide result rounds to 13 and keeps the centre (5, 5): left edge 5 - 13/2 = -1,
        // top edge 5 - 5/2 = 3.
        QCOMPARE(s, QRect(5 - 6, 5 - 2, 13, 5));
        QRect t(0, 0, 10, 10);
        stretchRect(t, std::numeric_limits<double>::infinity(), std::nan(""));
        // Factors that are not finite leave the rectangle unchanged.
        QCOMPARE(t, QRect(0, 0, 10, 10));

        // Spanning more than the int range: computed in 64 bits, and left
        // as it is where the result would not fit.
        const int lo = std::numeric_limits<int>::min();
        const int hi = std::numeric_limits<int>::max();
        QRect wide(QPoint(lo, lo + 10), QPoint(hi, hi));
        // The width is 2^32, so the x centre is lo + 2^31 = 0. The y span is 2^32 - 10, so its
        // centre is lo + 10 + 2^31 - 5 = 5.
        QCOMPARE(center(wide), QPoint(0, 5));
        QCOMPARE(setCenter(wide, QPoint(0, 5)), QRect(QPoint(lo, lo + 10), QPoint(hi, hi)));
        // Moving one to the right would push the right edge past the int range, so nothing moves.
        QCOMPARE(setCenter(wide, QPoint(1, 5)), QRect(QPoint(lo, lo + 10), QPoint(hi, hi)));
        // Half the 2^32 width around centre 0 spans from -2^30 to 2^30 - 1.
        QCOMPARE(stretchRect(wide, 0.5, 1.0), QRect(QPoint(-(1 << 30), lo + 10), QPoint((1 << 30) - 1, hi)));
        QRect near(QPoint(hi - 9, 0), QPoint(hi, 9));
        QCOMPARE(setCenter(near, QPoint(hi, 0)), QRect(QPoint(hi - 9, 0), QPoint(hi, 9)));
        QCOMPARE(stretchRect(near, 3.0, 1.0), QRect(QPoint(hi - 9, 0), QPoint(hi, 9)));
        // The centre is hi - 4 and the new width is 5, so the edges become hi - 6 and hi - 2.
        // Factor 3 above would overflow and is refused.
        QCOMPARE(stretchRect(near, 0.5, 1.0), QRect(QPoint(hi - 6, 0), QPoint(hi - 2, 9)));

        const QRect area(0, 0, 100, 50);
        QRect inside(10, 10, 20, 20);
        QCOMPARE(moveIn(inside, area), QRect(10, 10, 20, 20));
        QRect beyond(90, 45, 20, 20);
        // The rectangle is shifted back until its right and bottom edges meet the area's.
        QCOMPARE(moveIn(beyond, area), QRect(80, 30, 20, 20));
        QRect before(-5, -7, 20, 20);
        QCOMPARE(moveIn(before, area), QRect(0, 0, 20, 20));
        QRect larger(30, 30, 200, 80);
        // A rectangle larger than the area is placed at the area's top-left.
        QCOMPARE(moveIn(larger, area), QRect(0, 0, 200, 80));
        // Far apart: the move is computed in 64 bits, and a rectangle that
        // cannot end inside the int range stays where it is.
        QRect farLeft(QPoint(lo, 0), QPoint(lo + 9, 9));
        const QRect farArea(QPoint(hi - 100, 0), QPoint(hi, 50));
        // The shift of almost 2^32 is done in 64 bits and lands on the area's left edge.
        QCOMPARE(moveIn(farLeft, farArea), QRect(QPoint(hi - 100, 0), QPoint(hi - 91, 9)));
        QRect huge(QPoint(lo, lo), QPoint(hi, hi));
        QCOMPARE(moveIn(huge, area), QRect(QPoint(lo, lo), QPoint(hi, hi)));
    }

    void greyedOut()
    {
        QLineEdit edit;
        setEnabled(&edit, false);
        QVERIFY(!edit.isEnabled());
        // Disabling also sets this exact gray style sheet.
        QCOMPARE(edit.styleSheet(), QStringLiteral("color:gray; background-color:rgb(240,240,240);"));
        setEnabled(&edit, true);
        QVERIFY(edit.isEnabled());
        // Enabling clears the style sheet completely rather than restoring an earlier one.
        QVERIFY(edit.styleSheet().isEmpty());
    }

    void saveDir()
    {
        // Before any save path is set, the current working directory is returned.
        QCOMPARE(getSaveDir(), QDir::currentPath());
        setSaveFilePath(QStringLiteral("C:/data/run/a.csv"));
        QCOMPARE(getSaveDir(), QStringLiteral("C:/data/run/"));
        setSaveFilePath(QStringLiteral("a.csv"));
        // A bare file name has no folder part, so the remembered folder stays as it was.
        QCOMPARE(getSaveDir(), QStringLiteral("C:/data/run/"));
    }
};

VZ_TEST_MAIN(TestUtils)
#include "tst_utils.moc"
