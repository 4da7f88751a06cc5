/*
 * Exercises ViewSelectedROI, a widget that keeps a list of rectangles clipped to a bounds
 * rectangle, through its public calls and through child widgets found by object name. Each test
 * builds a view with a count limit and the bounds (0,0)-(100,50). It then drives the view with
 * addRoi, setRoiList, the list row, the corner spin boxes or the buttons. Finally it checks the
 * stored list, the current index and the RoiChanged arguments: the list, the index, and a flag the
 * cases expect true when the list changed and false for a selection-only change. Calls that open a
 * modal box block, so answerBox must be armed before them.
 */
#include "testmain.h"
#include "viewselectedroi.h"

#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>

#include <memory>

// Lets QList<QRect> travel in a QVariant, so spy arguments can be read back with
// value<QList<QRect>>().
Q_DECLARE_METATYPE(QList<QRect>)

namespace {

// Clicks a standard button of the next message box and records its text.
void answerBox(QMessageBox::StandardButton button, QString *text = nullptr, QString *title = nullptr)
{
    // The timer has no parent and deletes itself with deleteLater on both exits; its ticks are
    // handled inside the nested event loop of the blocking box.
    auto *timer = new QTimer;
    // Shared through a pointer so every copy of the by-value lambda updates one counter.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            if (text)
                *text = box->text();
            if (title)
                *title = box->windowTitle();
            // Clicking the standard button closes the box and hands that result back to the
            // blocked caller.
            box->button(button)->click();
        } else if (++*tries > 250) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

// Builds n distinct rectangles inside the bounds; rectangle i runs from (i,i) to (i+10,i+5), so i
// = 2 gives (2,2)-(12,7).
QList<QRect> rects(int n)
{
    QList<QRect> out;
    for (int i = 0; i < n; ++i)
        out << QRect(QPoint(i, i), QPoint(i + 10, i + 5));
    return out;
}

// QRect corners are inclusive, so the bounds cover 101 x 51 pixels.
const QRect bounds(QPoint(0, 0), QPoint(100, 50));

} // namespace

class TestViewSelectedROI : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<QList<QRect>>(); }

    // Nine rectangles are added; a limit of 8 keeps the newest eight, while 0 or a negative limit
    // keeps all nine.
    void addRoiKeepsTheLimit_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("expectedCount");
        QTest::newRow("limit 8 drops the oldest") << 8 << 8;
        QTest::newRow("no limit") << 0 << 9;
        QTest::newRow("negative means no limit") << -4 << 9;
    }

    void addRoiKeepsTheLimit()
    {
        QFETCH(int, limit);
        QFETCH(int, expectedCount);
        ViewSelectedROI view(limit, bounds, nullptr);
        const QList<QRect> all = rects(9);
        for (const QRect &r : all)
            view.addRoi(r);
        QCOMPARE(view.getRoiList().size(), expectedCount);
        QCOMPARE(view.getRoiList().last(), all.last());
        // The oldest are dropped first: with limit 8 the first stored is all[1].
        QCOMPARE(view.getRoiList().first(), all[9 - expectedCount]);
        // The rectangle added last becomes the current row.
        QCOMPARE(view.currentIndex(), expectedCount - 1);
    }

    // Stored rectangles are the intersection with the bounds. A rectangle wholly outside gives a
    // null QRect, whose right and bottom are -1. Reversed corners are normalised as QRect does it:
    // x from 9 to 2 becomes left 2+1 = 3 and right 9-1 = 8.
    void clipping_data()
    {
        QTest::addColumn<QRect>("given");
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QString>("line");
        QTest::newRow("inside") << QRect(QPoint(2, 3), QPoint(7, 9)) << QRect(QPoint(2, 3), QPoint(7, 9))
                                << "ROI (2,3)-(7,9)";
        QTest::newRow("beyond the bounds")
            << QRect(QPoint(90, 40), QPoint(120, 70)) << QRect(QPoint(90, 40), QPoint(100, 50))
            << "ROI (90,40)-(100,50)";
        QTest::newRow("entirely outside")
            << QRect(QPoint(200, 200), QPoint(210, 210)) << QRect() << "ROI (0,0)-(-1,-1)";
        QTest::newRow("reversed corners are normalised")
            << QRect(QPoint(9, 8), QPoint(2, 1)) << QRect(QPoint(3, 2), QPoint(8, 7)) << "ROI (3,2)-(8,7)";
    }

    void clipping()
    {
        QFETCH(QRect, given);
        QFETCH(QRect, stored);
        QFETCH(QString, line);
        ViewSelectedROI view(8, bounds, nullptr);
        view.addRoi(given);
        QCOMPARE(view.getRoiList(), QList<QRect>({ stored }));
        // Each row of the list reads "ROI (left,top)-(right,bottom)".
        auto *list = view.findChild<QListWidget *>("roiListWidget");
        QCOMPARE(list->item(0)->text(), line);
    }

    void setRoiListSignals()
    {
        ViewSelectedROI view(8, bounds, nullptr);
        QSignalSpy spy(&view, &ViewSelectedROI::RoiChanged);
        const QList<QRect> three = rects(3);
        view.setRoiList(three, 5);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.last().at(0).value<QList<QRect>>(), three);
        // Asking for row 5 of a three-item list selects row 2.
        QCOMPARE(spy.last().at(1).toInt(), 2); // index past the end selects the last
        QCOMPARE(spy.last().at(2).toBool(), true);

        // The same list with the same resolved row emits nothing.
        view.setRoiList(three, 2);
        QCOMPARE(spy.size(), 1); // same list, same row: nothing

        // Only the row changes, so the flag is false.
        view.setRoiList(three, 0);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.last().at(1).toInt(), 0);
        QCOMPARE(spy.last().at(2).toBool(), false);

        // The spin boxes show the current rectangle's corners: x1 is its left and y2 its bottom.
        auto *x1 = view.findChild<QSpinBox *>("x1SpinBox");
        auto *y2 = view.findChild<QSpinBox *>("y2SpinBox");
        QCOMPARE(x1->value(), three[0].left());
        QCOMPARE(y2->value(), three[0].bottom());
        QVERIFY(x1->isEnabled());
        QVERIFY(view.findChild<QPushButton *>("deleteButton")->isEnabled());
        QVERIFY(view.findChild<QPushButton *>("clearButton")->isEnabled());
    }

    // Picking a row in the list widget emits once with the new index and flag false; y1 then shows
    // rects(3)[1].top(), which is 1.
    void selectingARowReportsSelectionOnly()
    {
        ViewSelectedROI view(8, bounds, nullptr);
        view.setRoiList(rects(3), 0);
        QSignalSpy spy(&view, &ViewSelectedROI::RoiChanged);
        view.findChild<QListWidget *>("roiListWidget")->setCurrentRow(1);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.last().at(1).toInt(), 1);
        QCOMPARE(spy.last().at(2).toBool(), false);
        QCOMPARE(view.findChild<QSpinBox *>("y1SpinBox")->value(), 1);
    }

    // A corner typed into a spin box is clipped again: x2 = 500 is stored as the bounds' right
    // edge, 100.
    void editingACornerReclipsAndReports()
    {
        ViewSelectedROI view(8, bounds, nullptr);
        view.setRoiList({ QRect(QPoint(10, 10), QPoint(20, 20)) }, 0);
        QSignalSpy spy(&view, &ViewSelectedROI::RoiChanged);
        view.findChild<QSpinBox *>("x2SpinBox")->setValue(500);
        QCOMPARE(view.getRoiList().first(), QRect(QPoint(10, 10), QPoint(100, 20)));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.last().at(2).toBool(), true);
        QCOMPARE(view.findChild<QListWidget *>("roiListWidget")->item(0)->text(),
                 QString("ROI (10,10)-(100,20)"));

        // x1 beyond x2 is accepted; the intersection normalises it.
        view.findChild<QSpinBox *>("x2SpinBox")->setValue(30);
        view.findChild<QSpinBox *>("x1SpinBox")->setValue(50);
        // After x2 = 30 and x1 = 50 the rectangle is (50,10)-(30,20); normalising gives left 31
        // and right 49.
        QCOMPARE(view.getRoiList().first(), QRect(QPoint(31, 10), QPoint(49, 20)));
    }

    // With editing off, the list is disabled and addRoi only shows an Ok box titled with the
    // application name; the list keeps one item and nothing is emitted.
    void notEditableRefuses()
    {
        ViewSelectedROI view(8, bounds, nullptr);
        view.addRoi(QRect(0, 0, 5, 5));
        view.setEditable(false);
        QVERIFY(!view.findChild<QListWidget *>("roiListWidget")->isEnabled());
        QSignalSpy spy(&view, &ViewSelectedROI::RoiChanged);
        QString text, title;
        answerBox(QMessageBox::Ok, &text, &title);
        view.addRoi(QRect(1, 1, 5, 5));
        QCOMPARE(text, QString("Can not edit ROI."));
        QCOMPARE(title, QCoreApplication::applicationName());
        QCOMPARE(view.getRoiList().size(), 1);
        QCOMPARE(spy.size(), 0);
    }

    // Cancel leaves all three rectangles, yet the cases still expect one signal with flag true and
    // index 1.
    void deleteAnswers_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("remaining");
        QTest::addColumn<int>("selected");
        QTest::newRow("ok") << true << 2 << 1;
        QTest::newRow("cancel still reports") << false << 3 << 1;
    }

    void deleteAnswers()
    {
        QFETCH(bool, ok);
        QFETCH(int, remaining);
        QFETCH(int, selected);
        ViewSelectedROI view(8, bounds, nullptr);
        const QList<QRect> three = rects(3);
        view.setRoiList(three, 1);
        QSignalSpy spy(&view, &ViewSelectedROI::RoiChanged);
        QString text;
        answerBox(ok ? QMessageBox::Ok : QMessageBox::Cancel, &text);
        // The click opens the confirmation box modally, so answerBox was armed before it.
        QTest::mouseClick(view.findChild<QPushButton *>("deleteButton"), Qt::LeftButton);
        QCOMPARE(text, QString("Are you sure to delete selected item?"));
        QCOMPARE(view.getRoiList().size(), remaining);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.last().at(1).toInt(), selected);
        QCOMPARE(spy.last().at(2).toBool(), true);
        if (ok)
            QCOMPARE(view.getRoiList(), QList<QRect>({ three[0], three[2] }));
    }

    // Deleting the last rectangle leaves index -1 and disables the clear button.
    void deletingTheOnlyRectangle()
    {
        ViewSelectedROI view(8, bounds, nullptr);
        view.addRoi(QRect(0, 0, 5, 5));
        QSignalSpy spy(&view, &ViewSelectedROI::RoiChanged);
        answerBox(QMessageBox::Ok);
        QTest::mouseClick(view.findChild<QPushButton *>("deleteButton"), Qt::LeftButton);
        QVERIFY(view.getRoiList().isEmpty());
        QCOMPARE(view.currentIndex(), -1);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.last().at(1).toInt(), -1);
        QCOMPARE(spy.last().at(2).toBool(), true);
        QVERIFY(!view.findChild<QPushButton *>("clearButton")->isEnabled());
    }

    // Unlike delete, a cancelled clear emits nothing; the Ok click then emits an empty list with
    // index -1.
    void clearAnswers()
    {
        ViewSelectedROI view(8, bounds, nullptr);
        view.setRoiList(rects(2), 0);
        QSignalSpy spy(&view, &ViewSelectedROI::RoiChanged);
        QString text;
        answerBox(QMessageBox::Cancel, &text);
        QTest::mouseClick(view.findChild<QPushButton *>("clearButton"), Qt::LeftButton);
        QCOMPARE(text, QString("Are you sure to clear all items?"));
        QCOMPARE(spy.size(), 0);
        QCOMPARE(view.getRoiList().size(), 2);

        answerBox(QMessageBox::Ok);
        QTest::mouseClick(view.findChild<QPushButton *>("clearButton"), Qt::LeftButton);
        QCOMPARE(spy.size(), 1);
        QVERIFY(spy.last().at(0).value<QList<QRect>>().isEmpty());
        QCOMPARE(spy.last().at(1).toInt(), -1);
        QCOMPARE(spy.last().at(2).toBool(), true);
    }
};

// The test class is declared in this source file, so the moc output included next supplies its
// Q_OBJECT code.
VZ_TEST_MAIN(TestViewSelectedROI)
#include "tst_viewselectedroi.moc"
