/*
 * Tests the frameless range editors for one axis and for both axes: labels built from the axis
 * name, value formatting from the format character and precision passed in, and the edited signal.
 * The confirm helper replaces an edit's text by key presses and ends with Return. A valid finite
 * number emits edited with every bound of the dialog, while rejected text emits nothing and the
 * edit shows its last set value again. Setters fill the edits without emitting.
 */
#include "testmain.h"
#include "xrangeinputdialog.h"
#include "xyrangeinputdialog.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

namespace {
// Looks the edit up by object name; a wrong name gives null, and the tests dereference the result
// directly.
QLineEdit *edit(QWidget *dialog, const char *name)
{
    return dialog->findChild<QLineEdit *>(QLatin1String(name));
}

// Types text into an edit and confirms it with Return.
void confirm(QLineEdit *e, const QString &text)
{
    e->setFocus();
    // Select-all then Backspace empties the edit, so the typed text replaces the old value instead
    // of extending it.
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
}
} // namespace

class TestRangeInputDialogs : public QObject
{
    Q_OBJECT
private slots:
    void xLooksRight()
    {
        QWidget parent;
        // Built with a parent. The checks cover the frameless flag, labels formed from the name
        // plus -min and -max, and empty right-aligned edits.
        XRangeInputDialog dialog(QStringLiteral("TOF"), 'g', 9, &parent);
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(dialog.findChild<QLabel *>("xMinLabel")->text(), QStringLiteral("TOF-min"));
        QCOMPARE(dialog.findChild<QLabel *>("xMaxLabel")->text(), QStringLiteral("TOF-max"));
        QVERIFY(edit(&dialog, "xMinEdit")->text().isEmpty());
        QCOMPARE(edit(&dialog, "xMinEdit")->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        dialog.resize(160, 64);
        // The image starts black, so a light gray corner can only come from the dialog painting
        // its own background.
        QImage image(dialog.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        dialog.render(&image);
        // Corners lie in the layout's 9-pixel margin, filled by the palette.
        QCOMPARE(image.pixelColor(1, 1), QColor(Qt::lightGray));
        QCOMPARE(image.pixelColor(158, 62), QColor(Qt::lightGray));
    }

    void xSetterFormat_data()
    {
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("text");
        // With 'g' the precision counts significant digits: 1234.5678901 becomes 1234.56789 at 9
        // and 1234.57 at 6.
        QTest::newRow("9") << 9 << "1234.56789";
        QTest::newRow("6") << 6 << "1234.57";
    }
    void xSetterFormat()
    {
        QFETCH(int, precision);
        QFETCH(QString, text);
        XRangeInputDialog dialog(QStringLiteral("X"), 'g', precision, nullptr);
        QSignalSpy spy(&dialog, &XRangeInputDialog::edited);
        dialog.setXMin(1234.5678901);
        QCOMPARE(edit(&dialog, "xMinEdit")->text(), text);
        // Setting a bound from code never emits edited.
        QCOMPARE(spy.count(), 0);
    }

    void xConfirm_data()
    {
        QTest::addColumn<QString>("editName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("emitted");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<QString>("shown");
        // A max below the min is passed through as (10, 5); the bounds are not reordered.
        QTest::newRow("max below min") << "xMaxEdit"
                                       << "5" << true << 10.0 << 5.0 << "5";
        // 1e3 is accepted, and the edit is rewritten in the dialog's format as 1000.
        QTest::newRow("min reformatted") << "xMinEdit"
                                         << "1e3" << true << 1000.0 << 20.0 << "1000";
        // In rejected rows the min and max columns are unused, and shown is the value set before
        // typing.
        QTest::newRow("letters") << "xMinEdit"
                                 << "abc" << false << 0.0 << 0.0 << "10";
        QTest::newRow("empty") << "xMaxEdit"
                               << "" << false << 0.0 << 0.0 << "20";
        // A bound has to be a number a range can end at.
        QTest::newRow("infinity") << "xMaxEdit"
                                  << "inf" << false << 0.0 << 0.0 << "20";
        QTest::newRow("not a number") << "xMinEdit"
                                      << "nan" << false << 0.0 << 0.0 << "10";
    }
    void xConfirm()
    {
        QFETCH(QString, editName);
        QFETCH(QString, typed);
        QFETCH(bool, emitted);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(QString, shown);
        XRangeInputDialog dialog(QStringLiteral("X"), 'g', 6, nullptr);
        dialog.setXMin(10);
        dialog.setXMax(20);
        dialog.show();
        // Waits for exposure so focus and key events reach the edit.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QSignalSpy spy(&dialog, &XRangeInputDialog::edited);
        QLineEdit *e = edit(&dialog, editName.toLatin1().constData());
        confirm(e, typed);
        QCOMPARE(spy.count(), emitted ? 1 : 0);
        // edited carries the min first, then the max.
        if (emitted)
            QCOMPARE(spy.first(), (QVariantList { min, max }));
        QCOMPARE(e->text(), shown);
    }

    void xFreshEmitsZeros()
    {
        XRangeInputDialog dialog(QStringLiteral("X"), 'g', 6, nullptr);
        dialog.show();
        QSignalSpy spy(&dialog, &XRangeInputDialog::edited);
        confirm(edit(&dialog, "xMaxEdit"), QStringLiteral("3"));
        // An unset bound is sent as 0, so typing 3 into the max of a fresh dialog emits (0, 3).
        QCOMPARE(spy.first(), (QVariantList { 0.0, 3.0 }));
    }

    void xLeavingDiscardsTyping()
    {
        XRangeInputDialog dialog(QStringLiteral("X"), 'g', 6, nullptr);
        dialog.setXMin(1.5);
        dialog.show();
        // Waits for activation because moving focus between the edits needs an active window.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QSignalSpy spy(&dialog, &XRangeInputDialog::edited);
        QLineEdit *minEdit = edit(&dialog, "xMinEdit");
        minEdit->setFocus();
        minEdit->selectAll();
        QTest::keyClicks(minEdit, QStringLiteral("99"));
        QCOMPARE(minEdit->text(), QStringLiteral("99"));
        edit(&dialog, "xMaxEdit")->setFocus();
        // Leaving the edit without Return restores the last set value, 1.5. QTRY_COMPARE retries
        // while events are processed, and no edited signal follows.
        QTRY_COMPARE(minEdit->text(), QStringLiteral("1.5"));
        QCOMPARE(spy.count(), 0);
    }

    void xyStartsEmpty()
    {
        XYRangeInputDialog dialog;
        for (const char *name : { "xMinEdit", "xMaxEdit", "yMinEdit", "yMaxEdit" }) {
            QVERIFY(edit(&dialog, name)->text().isEmpty());
            QCOMPARE(edit(&dialog, name)->maximumWidth(), 50);
        }
        QCOMPARE(dialog.findChild<QLabel *>("yMaxLabel")->text(), QStringLiteral("Y-max"));
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(dialog.palette().color(QPalette::Window), QColor(Qt::lightGray));
        QVERIFY(dialog.autoFillBackground());
    }

    void xyConfirm_data()
    {
        QTest::addColumn<QString>("editName");
        QTest::addColumn<QString>("typed");
        // Values come in the order xMin, xMax, yMin, yMax; each valid row changes only one of
        // them.
        QTest::addColumn<QVariantList>("values");
        QTest::newRow("x min") << "xMinEdit"
                               << "-1" << QVariantList { -1.0, 2.0, 3.0, 4.0 };
        QTest::newRow("x max") << "xMaxEdit"
                               << "7" << QVariantList { 1.0, 7.0, 3.0, 4.0 };
        QTest::newRow("y min") << "yMinEdit"
                               << "0.25" << QVariantList { 1.0, 2.0, 0.25, 4.0 };
        QTest::newRow("y max") << "yMaxEdit"
                               << "1e2" << QVariantList { 1.0, 2.0, 3.0, 100.0 };
        QTest::newRow("bad") << "yMaxEdit"
                             << "x" << QVariantList {};
        QTest::newRow("infinity") << "yMaxEdit"
                                  << "-inf" << QVariantList {};
    }
    void xyConfirm()
    {
        QFETCH(QString, editName);
        QFETCH(QString, typed);
        QFETCH(QVariantList, values);
        // Here the parent comes first and the format and precision after it, unlike
        // XRangeInputDialog.
        XYRangeInputDialog dialog(nullptr, 'g', 6);
        dialog.setXMin(1);
        dialog.setXMax(2);
        dialog.setYMin(3);
        dialog.setYMax(4);
        dialog.show();
        QSignalSpy spy(&dialog, &XYRangeInputDialog::edited);
        confirm(edit(&dialog, editName.toLatin1().constData()), typed);
        if (values.isEmpty()) {
            QCOMPARE(spy.count(), 0);
            // Every rejected row types into yMaxEdit, so finding the set value 4 there shows the
            // text was reverted.
            QCOMPARE(edit(&dialog, "yMaxEdit")->text(), QStringLiteral("4"));
        } else {
            QCOMPARE(spy.count(), 1);
            QCOMPARE(spy.first(), values);
        }
    }
};

VZ_TEST_MAIN(TestRangeInputDialogs)
#include "tst_rangeinputdialogs.moc"
