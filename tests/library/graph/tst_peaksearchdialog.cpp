/*
 * Checks the peak search dialog through its named child widgets: its fixed labels and defaults,
 * how the Search button validates the threshold and width text before emitting search, how
 * appendResults fills the result table, and the selectedChange and toggledDisplayPoints signals.
 * Each test builds its own dialog. Tests that click show the dialog first. The warning cases arm a
 * ModalAnswerer before the click, so the modal warning box is answered and its title and text are
 * recorded.
 */
#include "modalanswerer.h"
#include "peaksearchdialog.h"
#include "testmain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

namespace {
// Builds a fit result for appendResults. Only center, N and sigma reach the table, and the FWHM
// column is sigma times about 2.355, so sigma 1 shows as 2.4 and sigma 3 as 7.1.
PeakSearch::Gaussian peak(double center, double N, double sigma)
{
    PeakSearch::Gaussian g;
    g.center = center;
    g.N = N;
    g.sigma = sigma;
    g.offset = 3; // not part of the shown height
    return g;
}
} // namespace

class TestPeakSearchDialog : public QObject
{
    Q_OBJECT
private slots:
    void initialLook()
    {
        PeakSearchDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Peak Search"));
        // The help hint is cleared from the window flags, so no question-mark button shows in the
        // title bar.
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        QCOMPARE(dialog.findChild<QLabel *>("labelThreshold")->text(), QStringLiteral("Threshold ( % )"));
        QCOMPARE(dialog.findChild<QLabel *>("labelWidth")->text(), QStringLiteral("Width"));
        // These defaults are the same 20 and 15 that the "defaults" row of searchInput expects to
        // be emitted unchanged.
        QCOMPARE(dialog.findChild<QLineEdit *>("lineEditThreshold")->text(), QStringLiteral("20"));
        QCOMPARE(dialog.findChild<QLineEdit *>("lineEditWidth")->text(), QStringLiteral("15"));
        QCOMPARE(dialog.findChild<QPushButton *>("pushButtonSearch")->text(), QStringLiteral("Search"));
        auto *box = dialog.findChild<QCheckBox *>("displayPointsCheckBox");
        QCOMPARE(box->text(), QStringLiteral("Display Points"));
        QVERIFY(!box->isChecked());
        auto *table = dialog.findChild<QTableWidget *>("resultTableWidget");
        QCOMPARE(table->columnCount(), 3);
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Position"));
        QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Amplitude"));
        QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("FWHM"));
        // Results are read-only and a click selects the whole row, so selection gets the row of
        // the clicked cell.
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    }

    // Each row gives the two typed texts, the expected warning (empty when Search should succeed)
    // and the ints the search signal should carry. A threshold from 0 to 100 is accepted, as is a
    // width of 3 or more. A threshold that is empty or not a number is sent as 0, while an empty
    // width is refused.
    void searchInput_data()
    {
        QTest::addColumn<QString>("threshold");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<int>("emittedThreshold");
        QTest::addColumn<int>("emittedWidth");
        QTest::newRow("defaults") << "20"
                                  << "15"
                                  << "" << 20 << 15;
        QTest::newRow("bounds") << "100"
                                << "3"
                                << "" << 100 << 3;
        QTest::newRow("zero") << "0"
                              << "3"
                              << "" << 0 << 3;
        QTest::newRow("empty threshold") << ""
                                         << "5"
                                         << "" << 0 << 5;
        QTest::newRow("letters threshold") << "abc"
                                           << "5"
                                           << "" << 0 << 5;
        QTest::newRow("threshold 101") << "101"
                                       << "5"
                                       << "Invalid threshold." << 0 << 0;
        QTest::newRow("threshold -1") << "-1"
                                      << "5"
                                      << "Invalid threshold." << 0 << 0;
        QTest::newRow("width 2") << "20"
                                 << "2"
                                 << "Invalid width." << 0 << 0;
        QTest::newRow("empty width") << "20"
                                     << ""
                                     << "Invalid width." << 0 << 0;
        // With both fields bad only the threshold warning shows, so the threshold is checked first
        // and one box ends the attempt.
        QTest::newRow("both invalid") << "200"
                                      << "1"
                                      << "Invalid threshold." << 0 << 0;
    }
    void searchInput()
    {
        QFETCH(QString, threshold);
        QFETCH(QString, width);
        QFETCH(QString, warning);
        PeakSearchDialog dialog;
        dialog.show();
        dialog.findChild<QLineEdit *>("lineEditThreshold")->setText(threshold);
        dialog.findChild<QLineEdit *>("lineEditWidth")->setText(width);
        QSignalSpy spy(&dialog, &PeakSearchDialog::search);
        ModalAnswerer answerer;
        if (!warning.isEmpty())
            answerer.answerNext();
        QTest::mouseClick(dialog.findChild<QPushButton *>("pushButtonSearch"), Qt::LeftButton);
        if (warning.isEmpty()) {
            QCOMPARE(spy.count(), 1);
            QTEST(spy.first().at(0).toInt(), "emittedThreshold");
            QTEST(spy.first().at(1).toInt(), "emittedWidth");
            // The third search argument is true on every successful row.
            QCOMPARE(spy.first().at(2).toBool(), true);
        } else {
            // Answered, a count of one and the matching text show that exactly one modal box
            // appeared, titled with the application name, and the spy shows search was never
            // emitted.
            QVERIFY(answerer.answered());
            QCOMPARE(answerer.count(), 1);
            QCOMPARE(answerer.text(), warning);
            QCOMPARE(answerer.title(), QCoreApplication::applicationName());
            QCOMPARE(spy.count(), 0);
        }
    }

    // appendResults replaces the table's contents rather than adding to them: three rows, then
    // one, then none for an empty list.
    void results()
    {
        PeakSearchDialog dialog;
        auto *table = dialog.findChild<QTableWidget *>("resultTableWidget");
        dialog.appendResults({ peak(12.345, 100, 1), peak(50, 20.06, 2), peak(80, 5, 3) });
        QCOMPARE(table->rowCount(), 3);
        // Values show one decimal: 12.345 becomes 12.3 and 20.06 becomes 20.1.
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("12.3"));
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("100.0"));
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("2.4"));
        QCOMPARE(table->item(1, 1)->text(), QStringLiteral("20.1"));
        QCOMPARE(table->item(2, 2)->text(), QStringLiteral("7.1"));
        // Numbers are right-aligned and vertically centred.
        QCOMPARE(Qt::Alignment(table->item(1, 0)->textAlignment()), Qt::AlignRight | Qt::AlignVCenter);
        dialog.appendResults({ peak(1, 2, 3) });
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("1.0"));
        dialog.appendResults({});
        QCOMPARE(table->rowCount(), 0);
    }

    void selection()
    {
        PeakSearchDialog dialog;
        dialog.show();
        // Waits for the window to be exposed so visualItemRect gives real geometry for the click.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *table = dialog.findChild<QTableWidget *>("resultTableWidget");
        dialog.appendResults({ peak(1, 1, 1), peak(2, 2, 2), peak(3, 3, 3) });
        QSignalSpy spy(&dialog, &PeakSearchDialog::selectedChange);
        const QRect cell = table->visualItemRect(table->item(1, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.last().first().toInt(), 1);
        dialog.appendResults({});
        // Clearing may emit more than once, so only a lower bound on the count is checked, along
        // with the last value, -1 for no selection.
        QVERIFY(spy.count() >= 2);
        QCOMPARE(spy.last().first().toInt(), -1);
    }

    void displayPoints()
    {
        PeakSearchDialog dialog;
        dialog.show();
        QSignalSpy spy(&dialog, &PeakSearchDialog::toggledDisplayPoints);
        auto *box = dialog.findChild<QCheckBox *>("displayPointsCheckBox");
        // The click lands 5 pixels in from the left at mid-height so it hits the box; click() then
        // toggles it back and emits false.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.last().first().toBool(), true);
        box->click();
        QCOMPARE(spy.last().first().toBool(), false);
    }
};

VZ_TEST_MAIN(TestPeakSearchDialog)
#include "tst_peaksearchdialog.moc"
