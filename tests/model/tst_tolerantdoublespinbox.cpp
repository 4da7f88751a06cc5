/*
 * Tests TolerantDoubleSpinBox: validate() is expected to turn out-of-range or over-precise input
 * into Acceptable text that is clamped to the range and cut to the set decimals, and to refuse
 * exponents, letters, commas and any input whose prefix or suffix holds an "e". fixup() is checked
 * to reformat and clamp, and real key presses followed by Return are checked against the resulting
 * text and value. Each *_data function feeds the test of the same name through QFETCH.
 * initTestCase and each setLocale call pin the C locale, so "." is the decimal point whatever the
 * machine's settings.
 */
#include "testmain.h"
#include "tolerantdoublespinbox.h"

#include <QLineEdit>
#include <QLocale>

class TestTolerantDoubleSpinBox : public QObject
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

void TestTolerantDoubleSpinBox::initTestCase()
{
    // Set before any box is built, so every widget created later takes the C locale unless the
    // test sets its own.
    QLocale::setDefault(QLocale::c());
}

void TestTolerantDoubleSpinBox::validate_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");

    // The states are stored as ints because the column is int; validate() casts its result to int
    // before comparing.
    const int ok = QValidator::Acceptable;
    const int bad = QValidator::Invalid;
    QTest::newRow("accepted unchanged") << -100.0 << 100.0 << 2 << ""
                                        << ""
                                        << "1.5" << ok << "1.5";
    QTest::newRow("extra decimals truncated") << -100.0 << 100.0 << 2 << ""
                                              << ""
                                              << "1.23456" << ok << "1.23";
    // Digits past the set decimals are dropped, not rounded: 1.239 with two decimals gives 1.23,
    // not 1.24.
    QTest::newRow("truncated not rounded") << -100.0 << 100.0 << 2 << ""
                                           << ""
                                           << "1.239" << ok << "1.23";
    // Out-of-range input is not refused. It becomes Acceptable, and its text is replaced by the
    // nearest bound written with every decimal: 250 becomes "100.00".
    QTest::newRow("above max") << -100.0 << 100.0 << 2 << ""
                               << ""
                               << "250" << ok << "100.00";
    QTest::newRow("below min negative") << -100.0 << 100.0 << 2 << ""
                                        << ""
                                        << "-250.5" << ok << "-100.00";
    QTest::newRow("plus sign above max") << -100.0 << 100.0 << 2 << ""
                                         << ""
                                         << "+250" << ok << "100.00";
    // With the minimum at 0, a negative value that cannot fit is clamped to "0.00" rather than
    // refused.
    QTest::newRow("negative into positive range") << 0.0 << 100.0 << 2 << ""
                                                  << ""
                                                  << "-0.5" << ok << "0.00";
    // Refused even though "1e5" would parse as a double, so an exponent can never slip past the
    // clamping.
    QTest::newRow("exponent refused") << -100.0 << 100.0 << 2 << ""
                                      << ""
                                      << "1e5" << bad << "1e5";
    QTest::newRow("upper exponent refused") << -100.0 << 100.0 << 2 << ""
                                            << ""
                                            << "2E3" << bad << "2E3";
    QTest::newRow("letters refused") << -100.0 << 100.0 << 2 << ""
                                     << ""
                                     << "abc" << bad << "abc";
    // An infinite value counts as a number and clamps like any other out-of-range value.
    QTest::newRow("infinity clamps") << -100.0 << 100.0 << 2 << ""
                                     << ""
                                     << "-inf" << ok << "-100.00";
    QTest::newRow("comma is no point") << -100.0 << 100.0 << 2 << ""
                                       << ""
                                       << "1,234" << bad << "1,234";
    QTest::newRow("suffix clamps") << -254.0 << 254.0 << 3 << ""
                                   << " mV"
                                   << "300 mV" << ok << "254.000 mV";
    // 0.0004 cut to three decimals leaves 0.000, and the suffix stays attached to the rewritten
    // text.
    QTest::newRow("suffix tiny to zero") << -254.0 << 254.0 << 3 << ""
                                         << " mV"
                                         << "0.0004 mV" << ok << "0.000 mV";
    QTest::newRow("prefix clamps") << 0.0 << 10.0 << 1 << "x"
                                   << ""
                                   << "x20" << ok << "x10.0";
    // The suffix " deg" contains an "e", and the expected result is that the whole input is
    // refused, even though 300 is a plain number above the maximum.
    QTest::newRow("suffix with e refuses all") << 0.0 << 90.0 << 1 << ""
                                               << " deg"
                                               << "300 deg" << bad << "300 deg";
    QTest::newRow("prefix with e refuses all") << 0.0 << 90.0 << 2 << "e="
                                               << ""
                                               << "e=1.234" << bad << "e=1.234";
}

void TestTolerantDoubleSpinBox::validate()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(int, decimals);
    QFETCH(QString, prefix);
    QFETCH(QString, suffix);
    QFETCH(QString, input);
    QFETCH(int, state);
    QFETCH(QString, text);

    TolerantDoubleSpinBox box;
    box.setLocale(QLocale::c());
    box.setDecimals(decimals);
    box.setRange(min, max);
    box.setPrefix(prefix);
    box.setSuffix(suffix);
    // The cursor position is checked afterwards: validate() must leave pos at 2 even when it
    // rewrites the text.
    int pos = 2;
    QCOMPARE(int(box.validate(input, pos)), state);
    QCOMPARE(input, text);
    QCOMPARE(pos, 2);
}

void TestTolerantDoubleSpinBox::fixup_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("text");

    // Range -100 to 100, two decimals.
    QTest::newRow("in range reformatted") << "12"
                                          << "12.00";
    QTest::newRow("decimals cut") << "3.14159"
                                  << "3.14";
    QTest::newRow("below") << "-1000"
                           << "-100.00";
    // A trailing point is accepted and padded out to the full number of decimals.
    QTest::newRow("trailing point") << "7."
                                    << "7.00";
    // "nan" is not treated as a number, so fixup() leaves the text as it is.
    QTest::newRow("nan is no number") << "nan"
                                      << "nan";
}

void TestTolerantDoubleSpinBox::fixup()
{
    QFETCH(QString, input);
    QFETCH(QString, text);

    TolerantDoubleSpinBox box;
    box.setLocale(QLocale::c());
    box.setDecimals(2);
    box.setRange(-100, 100);
    // fixup() edits the string in place, so the same variable is compared afterwards.
    box.fixup(input);
    QCOMPARE(input, text);
}

void TestTolerantDoubleSpinBox::typing_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    QTest::newRow("decimals truncated") << "1.23456"
                                        << "1.23" << 1.23;
    QTest::newRow("beyond max") << "250"
                                << "100.00" << 100.0;
    // The "e" keystroke is refused on its own, so the digits typed around it join into "15".
    QTest::newRow("exponent refused") << "1e5"
                                      << "15" << 15.0;
    // Truncation goes toward zero for negatives too: -7.999 becomes -7.99, not -8.00.
    QTest::newRow("negative") << "-7.999"
                              << "-7.99" << -7.99;
}

void TestTolerantDoubleSpinBox::typing()
{
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(double, value);

    TolerantDoubleSpinBox box;
    box.setLocale(QLocale::c());
    box.setDecimals(2);
    box.setRange(-100, 100);
    // The starting value 3 is cleared below, so the typed keys alone make up the text.
    box.setValue(3);
    // The box is shown so that the key events reach its line edit.
    box.show();
    // Key events go to the spin box's own QLineEdit child, found by type.
    QLineEdit *edit = box.findChild<QLineEdit *>();
    QVERIFY(edit);
    edit->clear();
    QTest::keyClicks(edit, keys);
    QCOMPARE(edit->text(), text);
    // Return ends the edit and commits the text to value().
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(box.value(), value);
}

void TestTolerantDoubleSpinBox::belowMinimumClampsOnEnter()
{
    TolerantDoubleSpinBox box;
    box.setLocale(QLocale::c());
    box.setDecimals(2);
    box.setRange(10, 100);
    box.setValue(50);
    box.show();
    QLineEdit *edit = box.findChild<QLineEdit *>();
    edit->selectAll();
    QTest::keyClicks(edit, "5");
    // The "5" is below the minimum of 10 but is kept while typing, because more digits could still
    // bring it into range.
    QCOMPARE(edit->text(), QString("5"));
    QTest::keyClick(edit, Qt::Key_Return);
    // On Return, the clamping to the minimum happens and the text is rewritten with two decimals.
    QCOMPARE(box.value(), 10.0);
    QCOMPARE(edit->text(), QString("10.00"));
}

VZ_TEST_MAIN(TestTolerantDoubleSpinBox)
#include "tst_tolerantdoublespinbox.moc"
