/*
 * Tests TolerantSpinBox, the integer counterpart. validate() is expected to clamp
 * in-range-parsable input to the range as Acceptable text, and to refuse a lone sign, letters,
 * decimals and numbers too large for an int. fixup() should clamp only values outside the range
 * and leave anything else unchanged, and typed keys plus Return are checked against the text and
 * value. The data rows feed the same-named tests through QFETCH. The validate and fixup tests set
 * no locale of their own and rely on the C default set in initTestCase.
 */
#include "testmain.h"
#include "tolerantspinbox.h"

#include <QLineEdit>
#include <QLocale>

class TestTolerantSpinBox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void validate_data();
    void validate();
    void fixup_data();
    void fixup();
    void typing_data();
    void typing();
    void belowMinimumClampsOnEnter();
};

void TestTolerantSpinBox::initTestCase()
{
    QLocale::setDefault(QLocale::c());
}

void TestTolerantSpinBox::validate_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");

    // The int columns hold QValidator states; validate()'s result is cast to int before comparing.
    const int ok = QValidator::Acceptable;
    const int bad = QValidator::Invalid;
    QTest::newRow("in range unchanged") << 0 << 994 << ""
                                        << ""
                                        << "500" << ok << "500";
    QTest::newRow("above max clamps") << 0 << 994 << ""
                                      << ""
                                      << "9999" << ok << "994";
    // A pasted negative value below a minimum of 0 is clamped rather than refused.
    QTest::newRow("pasted negative clamps") << 0 << 994 << ""
                                            << ""
                                            << "-5" << ok << "0";
    QTest::newRow("plus sign above max") << 0 << 994 << ""
                                         << ""
                                         << "+5000" << ok << "994";
    // A bare minus sign is refused rather than kept as the start of a number.
    QTest::newRow("lone minus refused") << 0 << 994 << ""
                                        << ""
                                        << "-" << bad << "-";
    QTest::newRow("letters refused") << 0 << 994 << ""
                                     << ""
                                     << "abc" << bad << "abc";
    // Trailing letters make the whole input Invalid; the leading 12 is not taken on its own.
    QTest::newRow("number then letters refused") << 0 << 994 << ""
                                                 << ""
                                                 << "12x" << bad << "12x";
    // A decimal point is refused outright, not truncated as the double box does.
    QTest::newRow("decimal refused") << 0 << 994 << ""
                                     << ""
                                     << "1.5" << bad << "1.5";
    // A number too large for an int is refused instead of being clamped to the maximum.
    QTest::newRow("beyond int refused") << 0 << 994 << ""
                                        << ""
                                        << "99999999999" << bad << "99999999999";
    QTest::newRow("suffix clamps") << 0 << 1000 << ""
                                   << " ms"
                                   << "5000 ms" << ok << "1000 ms";
    // The prefix is kept while the number after it is clamped: -30 becomes -2.
    QTest::newRow("prefix clamps below") << -2 << 5 << "#"
                                         << ""
                                         << "#-30" << ok << "#-2";
    QTest::newRow("prefix and suffix") << 1 << 999 << "d="
                                       << " ns"
                                       << "d=1234 ns" << ok << "d=999 ns";
    // The suffix does not make letters acceptable: the part between the affixes must still be a
    // number.
    QTest::newRow("letters with suffix refused") << 0 << 1000 << ""
                                                 << " ms"
                                                 << "ab ms" << bad << "ab ms";
}

void TestTolerantSpinBox::validate()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(QString, prefix);
    QFETCH(QString, suffix);
    QFETCH(QString, input);
    QFETCH(int, state);
    QFETCH(QString, text);

    TolerantSpinBox box;
    box.setRange(min, max);
    box.setPrefix(prefix);
    box.setSuffix(suffix);
    // pos is checked to be left at 1, although the text may be rewritten.
    int pos = 1;
    QCOMPARE(int(box.validate(input, pos)), state);
    QCOMPARE(input, text);
    QCOMPARE(pos, 1);
}

void TestTolerantSpinBox::fixup_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("text");

    // Range 10 to 100.
    QTest::newRow("below") << "5"
                           << "10";
    QTest::newRow("above") << "101"
                           << "100";
    // An in-range value is not reformatted by fixup(), so even the plus sign stays.
    QTest::newRow("inside unchanged") << "+50"
                                      << "+50";
    // Text with no number is left untouched, not replaced by a bound.
    QTest::newRow("no number keeps letters") << "abc"
                                             << "abc";
}

void TestTolerantSpinBox::fixup()
{
    QFETCH(QString, input);
    QFETCH(QString, text);

    TolerantSpinBox box;
    box.setRange(10, 100);
    box.fixup(input);
    QCOMPARE(input, text);
}

void TestTolerantSpinBox::typing_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");

    QTest::newRow("typed beyond max") << ""
                                      << "9999"
                                      << "994" << 994;
    // The "-" keystroke is refused, so the text stays empty; its value is not checked below.
    QTest::newRow("lone minus refused") << ""
                                        << "-"
                                        << "" << 0;
    // The letters are refused key by key, and only the 7 remains.
    QTest::newRow("letters refused") << ""
                                     << "ab7"
                                     << "7" << 7;
    // The digits go in before the suffix; 5000 clamps to the maximum of 994 and the suffix stays.
    QTest::newRow("with suffix") << " ms"
                                 << "5000"
                                 << "994 ms" << 994;
}

void TestTolerantSpinBox::typing()
{
    QFETCH(QString, suffix);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(int, value);

    TolerantSpinBox box;
    box.setLocale(QLocale::c());
    box.setRange(0, 994);
    box.setSuffix(suffix);
    box.setValue(3);
    box.show();
    QLineEdit *edit = box.findChild<QLineEdit *>();
    QVERIFY(edit);
    // Empty the number but keep the suffix, as a user selecting the digits does.
    edit->setText(suffix);
    // The cursor is put at 0 so that the typed digits land before the suffix.
    edit->setCursorPosition(0);
    QTest::keyClicks(edit, keys);
    QCOMPARE(edit->text(), text);
    QTest::keyClick(edit, Qt::Key_Return);
    // When nothing was accepted there is no number to commit, so the value is checked only for
    // non-blank text.
    if (!text.trimmed().isEmpty())
        QCOMPARE(box.value(), value);
}

void TestTolerantSpinBox::belowMinimumClampsOnEnter()
{
    // "5" may still grow into a valid number, so it is kept while typing and
    // corrected only when the edit ends.
    TolerantSpinBox box;
    box.setRange(10, 100);
    box.setValue(50);
    box.show();
    QLineEdit *edit = box.findChild<QLineEdit *>();
    edit->selectAll();
    QTest::keyClicks(edit, "5");
    QCOMPARE(edit->text(), QString("5"));
    QTest::keyClick(edit, Qt::Key_Return);
    // The clamp to the minimum happens only when Return ends the edit; the text is then rewritten
    // to match.
    QCOMPARE(box.value(), 10);
    QCOMPARE(edit->text(), QString("10"));
}

VZ_TEST_MAIN(TestTolerantSpinBox)
#include "tst_tolerantspinbox.moc"
