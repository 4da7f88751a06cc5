/*
 * Tests Graph2DDialog against a fake CUI server: binary map frames split into rows with per-row
 * maxima, size mismatch warnings, set-up NG replies and lost connections closing the dialog, the
 * plain-text info label, session-less dialogs, the 5 x 5 filter that yields a child copy, and
 * layout at the designed size. open() builds a dialog bound to the fixture's session that polls
 * "map" and passes it to shown(). still() builds one with no session, fills its graph row by row
 * and keeps it in m_dialogs. init() starts the server before each case, and cleanup() calls
 * closeAll().
 */
#include "cuiserverfixture.h"
#include "formcheck.h"
#include "graph2ddialog.h"
#include "modalanswerer.h"
#include "nextmodal.h"
#include "testmain.h"
#include "xy2dgraphwidget.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QtEndian>

#include <cmath>
#include <memory>

namespace {
using Map = QList<QList<double>>;

// Reads back whatever rows the graph widget holds now, so each test compares the dialog's
// displayed map, not what the server sent.
Map rowsOf(Graph2DDialog *d)
{
    Map rows;
    d->getGraphWidget()->getData(rows);
    return rows;
}

// Gives 0, 1, ..., n - 1 as doubles; iota(6) is exactly the six cells of a 3 x 2 frame.
QList<double> iota(int n)
{
    QList<double> values;
    for (int i = 0; i < n; ++i)
        values << i;
    return values;
}

// A map whose cell (r, c) holds r * 10 + c, so every cell names itself.
Map namedMap(int rows, int columns)
{
    Map map;
    for (int r = 0; r < rows; ++r) {
        QList<double> row;
        for (int c = 0; c < columns; ++c)
            row << r * 10 + c;
        map << row;
    }
    return map;
}

// The largest value of each row, as the dialog handed it to the graph.
struct RowMaxima : XY2DGraphWidget
{
    // The protected member's address is taken through the derived class, which C++ allows, then
    // applied to a plain XY2DGraphWidget pointer. No RowMaxima object is ever made.
    static QList<double> of(XY2DGraphWidget *graph) { return graph->*(&RowMaxima::m_rowMax); }
};

// The dialog as a client subclass sees it: its poll timer.
class PolledMapProbe : public Graph2DDialog
{
public:
    using Graph2DDialog::Graph2DDialog;
    using Graph2DDialog::m_timer;
};

QList<Graph2DDialog *> copiesOf(Graph2DDialog *d)
{
    // Filtered copies are searched for among d's direct children only, so the filter test can
    // expect exactly one.
    return d->findChildren<Graph2DDialog *>(QString(), Qt::FindDirectChildrenOnly);
}

QDialog *filterDialogOf(Graph2DDialog *d)
{
    // Looks the filter dialog up by its object name; null until the filter button has been
    // clicked.
    return d->findChild<QDialog *>("Graph2DFilterDialog", Qt::FindDirectChildrenOnly);
}

// Fills the open filter dialog: 25 kernel texts row by row and the divisor.
void acceptFilter(QDialog *filter, const QStringList &kernel, const QString &divisor)
{
    // Edits are named matrix<row><column>LineEdit with 1-based indexes, so (r - 1) * 5 + c - 1
    // walks the list row by row. For example, matrix23 takes kernel[7].
    for (int r = 1; r <= 5; ++r)
        for (int c = 1; c <= 5; ++c)
            filter->findChild<QLineEdit *>(QString("matrix%1%2LineEdit").arg(r).arg(c))
                ->setText(kernel[(r - 1) * 5 + c - 1]);
    filter->findChild<QLineEdit *>("divisorLineEdit")->setText(divisor);
    // Ok accepts the dialog; the filter test then waits for the dialog to be deleted.
    filter->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Ok)->click();
}

// The default at of -1 matches no index, so every entry is fill. kernelWith("0", 12, "1") puts 1
// at row 3, column 3, the centre, which is the identity kernel.
QStringList kernelWith(const QString &fill, int at = -1, const QString &value = QString())
{
    QStringList kernel;
    for (int i = 0; i < 25; ++i)
        kernel << (i == at ? value : fill);
    return kernel;
}
} // namespace

// ServerDialogs supplies m_server, shown(), m_dialogs and closeAll(), which every case relies on.
class TestGraph2DDialog : public QObject, ServerDialogs<Graph2DDialog>
{
    Q_OBJECT

    Graph2DDialog *open(int nx, int ny, const QStringList &initCmds = {})
    {
        // The poll command is "map", the key the fake server's binary replies are set under.
        // initCmds are the set-up commands sent before polling, as the NG test shows.
        auto *d = new Graph2DDialog(m_server.given.get(), "Map", "X", nx, 0, nx, 1, 0, "Y", ny, 0, ny, 1, 0,
                                    initCmds, "map", nullptr);
        return shown(d);
    }

    // A dialog without a session that shows the given map.
    Graph2DDialog *still(const Map &map)
    {
        // ny is the row count and nx the length of the first row; an empty map gives 0 x 0 without
        // touching map[0].
        const int ny = int(map.size());
        const int nx = ny ? int(map[0].size()) : 0;
        auto *d
            = new Graph2DDialog(nullptr, "Still", "X", nx, -1, 7, 1, 1, "Y", ny, 2, 9, 1, 2, {}, "", nullptr);
        // Kept in m_dialogs so that cleanup's closeAll() closes it as well.
        m_dialogs << d;
        for (int r = 0; r < ny; ++r)
            d->getGraphWidget()->setData(r, map[r], 0, r == ny - 1);
        d->show();
        return d;
    }

private slots:
    // Each case gets a freshly started fake server; if it fails to start, the case fails before
    // any dialog exists.
    void init() { QVERIFY(m_server.start()); }

    void cleanup() { closeAll(); }

    // Each row gives the configured size, the text trailer sent after the binary payload, the
    // payload itself, and the rows and row maxima the graph must end with.
    void frame_data()
    {
        QTest::addColumn<int>("nx");
        QTest::addColumn<int>("ny");
        QTest::addColumn<QByteArray>("trailer");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<Map>("expected");
        QTest::addColumn<QList<double>>("maxima");

        // Six values fill 3 x 2 row by row: {0,1,2} and {3,4,5}, with maxima 2 and 5.
        QTest::newRow("3 x 2") << 3 << 2 << QByteArray() << FakeCuiServer::doubles(iota(6))
                               << Map { { 0, 1, 2 }, { 3, 4, 5 } } << QList<double> { 2, 5 };
        // One stray byte after the six doubles is an incomplete value and is dropped, leaving the
        // same 3 x 2 map.
        QTest::newRow("torn last value")
            << 3 << 2 << QByteArray() << FakeCuiServer::doubles(iota(6)) + QByteArray("\x7f", 1)
            << Map { { 0, 1, 2 }, { 3, 4, 5 } } << QList<double> { 2, 5 };
        // Unlike the 1-D graph's, a row's maximum is not raised to 0.
        QTest::newRow("negative row keeps its maximum")
            << 3 << 2 << QByteArray() << FakeCuiServer::doubles({ 0, 1, 2, -5, -4, -3 })
            << Map { { 0, 1, 2 }, { -5, -4, -3 } } << QList<double> { 2, -3 };
        // A trailer reading "<word> exported W x H cells" overrides the configured 3 x 2. Here
        // eight values become two rows of four.
        QTest::newRow("announced 4 x 2")
            << 3 << 2 << QByteArray("counts exported 4 x 2 cells\n") << FakeCuiServer::doubles(iota(8))
            << Map { { 0, 1, 2, 3 }, { 4, 5, 6, 7 } } << QList<double> { 3, 7 };
        // Without the closing word "cells" the trailer is not taken as a size, so the configured 3
        // x 2 holds.
        QTest::newRow("announcement of three parts ignored")
            << 3 << 2 << QByteArray("counts exported 4 x 2") << FakeCuiServer::doubles(iota(6))
            << Map { { 0, 1, 2 }, { 3, 4, 5 } } << QList<double> { 2, 5 };
        // With "exported" first there is no leading word, so this trailer is ignored too.
        QTest::newRow("announcement at the start ignored")
            << 3 << 2 << QByteArray("exported 4 x 2 cells") << FakeCuiServer::doubles(iota(6))
            << Map { { 0, 1, 2 }, { 3, 4, 5 } } << QList<double> { 2, 5 };
        // An empty payload must leave no rows and no maxima, wiping the seeded row.
        QTest::newRow("empty payload clears")
            << 3 << 2 << QByteArray() << QByteArray() << Map {} << QList<double> {};
    }

    void frame()
    {
        QFETCH(int, nx);
        QFETCH(int, ny);
        QFETCH(QByteArray, trailer);
        QFETCH(QByteArray, payload);
        QFETCH(Map, expected);
        QFETCH(QList<double>, maxima);

        // Every "map" poll is answered with the payload followed by the trailer.
        m_server.fake->setBinaryReplyFor("map", payload, trailer);
        Graph2DDialog *d = open(nx, ny);
        // The seeded row lets rows expecting fewer values, or none, prove the old data is replaced
        // rather than kept.
        d->getGraphWidget()->setData(0, { 9, 9 }, 9, true); // what an earlier frame left
        // Polling goes on after a good frame: wait for the second poll.
        QVERIFY(m_server.fake->waitForRequests(2, 8000));
        QCOMPARE(rowsOf(d), expected);
        QCOMPARE(RowMaxima::of(d->getGraphWidget()), maxima);
    }

    void mismatch_data()
    {
        QTest::addColumn<int>("nx");
        QTest::addColumn<int>("ny");
        QTest::addColumn<QByteArray>("trailer");
        QTest::addColumn<int>("values");
        QTest::addColumn<QString>("box");

        QTest::newRow("5 for 3 x 2") << 3 << 2 << QByteArray() << 5
                                     << "graph data size mismatched! 5 != 6 ( 3 * 2 )";
        // In 32 bits 65536 * 65537 wraps round to 65536 and would match.
        QTest::newRow("product past 32 bits")
            << 3 << 2 << QByteArray("m exported 65536 x 65537 cells") << 65536
            << "graph data size mismatched! 65536 != 4295032832 ( 65536 * 65537 )";
        // Sizes below 1 hold no cells, however their product comes out.
        QTest::newRow("negative sizes") << 3 << 2 << QByteArray("m exported -2 x -3 cells") << 6
                                        << "graph data size mismatched! 6 != 0 ( -2 * -3 )";
        QTest::newRow("size not a number") << 3 << 2 << QByteArray("m exported four x 2 cells") << 6
                                           << "graph data size mismatched! 6 != 0 ( 0 * 2 )";
    }

    void mismatch()
    {
        QFETCH(int, nx);
        QFETCH(int, ny);
        QFETCH(QByteArray, trailer);
        QFETCH(int, values);
        QFETCH(QString, box);

        // Sends the given number of doubles, every one equal to 1.0.
        m_server.fake->setBinaryReplyFor("map", FakeCuiServer::doubles(QList<double>(values, 1.0)), trailer);
        // Armed before open() so the warning box from the first poll is captured and closed
        // instead of blocking the test.
        ModalAnswerer answerer;
        answerer.answerNext();
        Graph2DDialog *d = open(nx, ny);
        // This seeded row is what the final check expects to survive a mismatched frame.
        d->getGraphWidget()->setData(0, { 7, 8, 9 }, 9, true);
        QTRY_VERIFY_WITH_TIMEOUT(answerer.answered(), 5000);
        QCOMPARE(answerer.text(), box);
        if (trailer.isEmpty()) // the size did not change: the last map stays
            QCOMPARE(rowsOf(d), (Map { { 7, 8, 9 } }));
    }

    // The first reply announces 4 x 4 over the configured 3 x 3, the second 4 x 2. After the
    // switch only two rows may remain, not two new rows followed by two stale ones.
    void shrinkingMapDropsOldRows()
    {
        m_server.fake->setBinaryReplyFor("map", FakeCuiServer::doubles(iota(16)), "m exported 4 x 4 cells");
        m_server.fake->setBinaryReplyFor("small", FakeCuiServer::doubles(iota(8)), "m exported 4 x 2 cells");
        Graph2DDialog *d = open(3, 3);
        // Waiting for four rows makes sure the large frame was taken before the command changes.
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(d).size(), 4, 5000);
        // Later polls send "small", so the 4 x 2 reply takes over.
        d->setCmd("small");
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(d), (Map { { 0, 1, 2, 3 }, { 4, 5, 6, 7 } }), 5000);
    }

    // The largest map the dialog is meant for, with its information text,
    // comes through the session whole.
    void largestMap()
    {
        const int side = 4096;
        {
            // The payload is 4096 * 4096 * 8 = 134217728 zero bytes, that is 0.0 in every cell.
            QByteArray payload(qsizetype(side) * side * 8, '\0');
            const auto put = [&payload](int r, int c, double v) {
                // Each double is stored little-endian at byte offset (r * side + c) * 8. For
                // example, put(17, 2049, 3) lands at (17 * 4096 + 2049) * 8 = 573448.
                qToLittleEndian<double>(v, payload.data() + (qsizetype(r) * side + c) * 8);
            };
            put(0, 0, 1);
            // Checking that column 2048 of row 17 stays 0 shows cells are not shifted by one.
            put(17, 2049, 3);
            put(side - 1, side - 1, 2);
            m_server.fake->setBinaryReplyFor("map", payload, "counts exported 4096 x 4096 cells\n");
        }
        // A QPointer turns null if the dialog is deleted, which the wait below depends on.
        QPointer<Graph2DDialog> d = open(side, side);
        // One poll only: a frame this size takes a while in a checked build.
        d->setAutoUpdate(false);
        // With auto update off, this sends the single poll by hand.
        d->update();
        // A refused reply closes the dialog.
        QTRY_VERIFY_WITH_TIMEOUT(!d || rowsOf(d).size() == side, 120000);
        QVERIFY(d);
        const Map rows = rowsOf(d);
        QCOMPARE(rows[0].size(), side);
        QCOMPARE(rows[side - 1].size(), side);
        QCOMPARE(rows[0][0], 1.0);
        QCOMPARE(rows[17][2049], 3.0);
        QCOMPARE(rows[17][2048], 0.0);
        QCOMPARE(rows[side - 1][side - 1], 2.0);
        QVERIFY(d->isVisible());
        // A single recorded request shows no second poll was sent.
        QCOMPARE(m_server.fake->requests(), QList<QByteArray> { "map\n" });
    }

    // Unchecked, the box stops the poll timer at once.
    void uncheckingAutoUpdateStopsTheTimer()
    {
        // The probe exposes the protected m_timer, so the test can start the timer itself and then
        // see it stop.
        auto *d = new PolledMapProbe(m_server.given.get(), "Map", "X", 3, 0, 3, 1, 0, "Y", 2, 0, 2, 1, 0, {},
                                     "map", nullptr);
        shown(d);
        d->m_timer->start();
        // The click unchecks the box; isAutoUpdate() returning false below confirms it started
        // checked.
        d->findChild<QCheckBox *>("autoUpdateCheckBox")->click();
        QVERIFY(!d->isAutoUpdate());
        QVERIFY(!d->m_timer->isActive());
    }

    void ngReplyToSetupIsShownAsTypedAndCloses()
    {
        // The set-up command is refused with an NG reply containing tags.
        m_server.fake->setReplyFor("range 5", "NG:<b>out</b> of range\n");
        // The poll queued behind the set-up command is answered as a poll.
        m_server.fake->setBinaryReplyFor("map", FakeCuiServer::doubles(iota(6)), QByteArray());
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        // Handles the next modal widget: it records the box's text and format, then closes it so
        // the test can go on.
        onNextModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            text = box->text();
            format = box->textFormat();
            box->close();
        });
        QPointer<Graph2DDialog> d = open(3, 2, { "range 5" });
        QTRY_VERIFY_WITH_TIMEOUT(d.isNull(), 8000);
        // The box quotes the command after ">>> " and the reply after "<<< "; PlainText keeps the
        // tags literal instead of rendering them.
        QCOMPARE(text, QString(">>> range 5\n<<< NG:<b>out</b> of range\n"));
        QCOMPARE(format, Qt::PlainText);
    }

    void lostConnectionClosesTheDialog()
    {
        // The fake server drops the connection. The answerer closes the box that follows, and the
        // dialog must then delete itself.
        m_server.fake->addClose();
        ModalAnswerer answerer;
        answerer.answerNext();
        QPointer<Graph2DDialog> d = open(3, 2);
        QTRY_VERIFY_WITH_TIMEOUT(d.isNull(), 10000);
        QVERIFY(answerer.answered());
    }

    void infoLabelIsPlainText()
    {
        // The trailer has two lines. The label shows only the first one, in plain text, so the
        // font tag is not applied.
        m_server.fake->setBinaryReplyFor("map", FakeCuiServer::doubles(iota(6)),
                                         "NG:<font color=red>hot</font>\nOK");
        Graph2DDialog *d = open(3, 2);
        auto *label = d->findChild<QLabel *>("infoLabel");
        QTRY_VERIFY_WITH_TIMEOUT(label->isVisible(), 5000);
        QCOMPARE(label->text(), QString("NG:<font color=red>hot</font>"));
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void withoutSessionNoUpdateControls()
    {
        Graph2DDialog *d = still(namedMap(2, 2));
        QVERIFY(d->findChild<QPushButton *>("updatePushButton")->isHidden());
        QVERIFY(d->findChild<QCheckBox *>("autoUpdateCheckBox")->isHidden());
        QVERIFY(d->findChild<QPushButton *>("filterPushButton")->isVisible());
        // Without a session, this progress report leaves the bar at 0.
        d->setProgressInfo(true, 9, 0);
        QCOMPARE(d->findChild<QProgressBar *>("progressBar")->value(), 0);
    }

    void filter_data()
    {
        QTest::addColumn<Map>("map");
        QTest::addColumn<QStringList>("kernel");
        QTest::addColumn<QString>("divisor");
        QTest::addColumn<Map>("expected");

        // In a 5 x 5 map only cell (2,2) has a full 5 x 5 neighbourhood, so only it changes; every
        // expected map keeps the border cells.
        const Map five = namedMap(5, 5);
        QTest::newRow("identity") << five << kernelWith("0", 12, "1") << "1" << five;

        Map mean = five;
        double sum = 0;
        for (const auto &row : five)
            for (double v : row)
                sum += v;
        // The 25 cells sum to 5 * 10 * 10 + 5 * 10 = 550, so the centre becomes 22.
        mean[2][2] = sum / 25;
        QTest::newRow("mean of 25") << five << kernelWith("1") << "25" << mean;

        Map sums = five;
        sums[2][2] = sum;
        // A divisor of 0 means no division: the centre gets the plain sum, 550.
        QTest::newRow("divisor 0 leaves the sum") << five << kernelWith("1") << "0" << sums;
        QTest::newRow("divisor 0, identity") << five << kernelWith("0", 12, "1") << "0" << five;

        // Kernel row 1, column 3 weighs the cell two rows up the map.
        const Map seven = namedMap(7, 7);
        // Index 2 is kernel row 1, column 3, so each inner cell takes the value two map rows below
        // it. For example, shifted[2][3] = seven[4][3] = 43.
        Map shifted = seven;
        for (int r = 2; r <= 4; ++r)
            for (int c = 2; c <= 4; ++c)
                shifted[r][c] = seven[r + 2][c];
        QTest::newRow("row 1 weighs row r + 2") << seven << kernelWith("0", 2, "1") << "1" << shifted;

        // Index 10 is kernel row 3, column 1 with weight -3, and the spaces around it show the
        // text is trimmed. For example, cell (3,4) becomes -3 * 32 = -96.
        Map left = seven;
        for (int r = 2; r <= 4; ++r)
            for (int c = 2; c <= 4; ++c)
                left[r][c] = -3 * seven[r][c - 2];
        QTest::newRow("column 1 weighs column c - 2") << seven << kernelWith("0", 10, " -3 ") << "1" << left;

        // With four rows no cell has two rows on both sides, so nothing changes.
        QTest::newRow("four rows unchanged") << namedMap(4, 6) << kernelWith("1") << "1" << namedMap(4, 6);
    }

    void filter()
    {
        QFETCH(Map, map);
        QFETCH(QStringList, kernel);
        QFETCH(QString, divisor);
        QFETCH(Map, expected);

        Graph2DDialog *d = still(map);
        d->findChild<QPushButton *>("filterPushButton")->click();
        QPointer<QDialog> filter = filterDialogOf(d);
        QVERIFY(filter);
        QCOMPARE(filter->windowTitle(), QString("Filter"));
        acceptFilter(filter, kernel, divisor);
        QTRY_VERIFY(filter.isNull()); // deleted once accepted

        // Accepting adds one Graph2DDialog child of d. It has no update button, like any dialog
        // without a session, and keeps d's ranges and Y decimals.
        const QList<Graph2DDialog *> copies = copiesOf(d);
        QCOMPARE(copies.size(), 1);
        Graph2DDialog *copy = copies.first();
        QCOMPARE(rowsOf(copy), expected);
        QVERIFY(copy->isVisible());
        QVERIFY(copy->findChild<QPushButton *>("updatePushButton")->isHidden());
        double lo = 0, hi = 0;
        copy->getGraphWidget()->getInitMinMaxX(lo, hi);
        QCOMPARE(lo, -1.0);
        QCOMPARE(hi, 7.0);
        copy->getGraphWidget()->getInitMinMaxY(lo, hi);
        QCOMPARE(lo, 2.0);
        QCOMPARE(hi, 9.0);
        QCOMPARE(copy->getGraphWidget()->getDecimalY(), 2);
    }

    // A map with no rows leaves nothing to filter, so accepting makes no copy.
    void filterOfAnEmptyMapMakesNoCopy()
    {
        Graph2DDialog *d = still(Map {});
        d->findChild<QPushButton *>("filterPushButton")->click();
        acceptFilter(filterDialogOf(d), kernelWith("1"), "1");
        QVERIFY(copiesOf(d).isEmpty());
    }

    // Each dialog keeps one filter dialog, and the last accepted values carry over to a filter
    // dialog opened from another Graph2DDialog.
    void filterDialogReadsAndKeepsTheLastAcceptedFilter()
    {
        Graph2DDialog *first = still(namedMap(5, 5));
        first->findChild<QPushButton *>("filterPushButton")->click();
        QDialog *filter = filterDialogOf(first);
        first->findChild<QPushButton *>("filterPushButton")->click();
        QCOMPARE(first->findChildren<QDialog *>("Graph2DFilterDialog").size(), 1); // the same one again

        QStringList kernel = kernelWith("0", 12, "1");
        // Entries that are empty, not a number, fractional or past the int range read back as 0;
        // spaces are trimmed and signs kept. The empty divisor reads back as 0.
        kernel[0] = "";
        kernel[1] = "abc";
        kernel[2] = "1.5";
        kernel[3] = "2147483648";
        kernel[4] = " 7 ";
        kernel[5] = "-3";
        acceptFilter(filter, kernel, "");

        Graph2DDialog *second = still(namedMap(5, 5));
        second->findChild<QPushButton *>("filterPushButton")->click();
        QDialog *next = filterDialogOf(second);
        QVERIFY(next);
        auto text = [next](const QString &name) {
            return next->findChild<QLineEdit *>(name)->text();
        };
        QCOMPARE(text("matrix11LineEdit"), QString("0"));
        QCOMPARE(text("matrix12LineEdit"), QString("0"));
        QCOMPARE(text("matrix13LineEdit"), QString("0"));
        QCOMPARE(text("matrix14LineEdit"), QString("0"));
        QCOMPARE(text("matrix15LineEdit"), QString("7"));
        QCOMPARE(text("matrix21LineEdit"), QString("-3"));
        QCOMPARE(text("matrix33LineEdit"), QString("1"));
        QCOMPARE(text("divisorLineEdit"), QString("0"));

        // Cancel stores nothing.
        next->findChild<QLineEdit *>("matrix33LineEdit")->setText("5");
        next->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
        QVERIFY(copiesOf(second).isEmpty());
        // Reopening first's filter dialog still shows 1 at the centre, not the 5 typed before
        // Cancel.
        first->findChild<QPushButton *>("filterPushButton")->click();
        QTRY_VERIFY(filterDialogOf(first));
        QCOMPARE(filterDialogOf(first)->findChild<QLineEdit *>("matrix33LineEdit")->text(), QString("1"));
        // Leave the identity for later tests in this process.
        acceptFilter(filterDialogOf(first), kernelWith("0", 12, "1"), "1");
    }

    void layoutAtDesignedSize()
    {
        // A 64 x 48 map of two overlapping spots on a flat floor, with a note.
        const int nx = 64, ny = 48;
        QList<double> values;
        for (int r = 0; r < ny; ++r)
            for (int c = 0; c < nx; ++c)
                values << 4 + 120 * std::exp(-(std::pow(c - 22, 2) + std::pow(r - 20, 2)) / 60.0)
                        + 70 * std::exp(-(std::pow(c - 44, 2) + std::pow(r - 30, 2)) / 120.0);
        m_server.fake->setBinaryReplyFor("map", FakeCuiServer::doubles(values),
                                         "NG: detector 2 above threshold\n");
        Graph2DDialog *d = open(nx, ny);
        // 467 x 440 is the size at which placement and clipping are checked and the shot is taken.
        d->resize(467, 440);
        QTRY_COMPARE_WITH_TIMEOUT(rowsOf(d).size(), ny, 5000);
        d->setProgressInfo(true, 3, 4);
        QTRY_VERIFY(d->findChild<QLabel *>("infoLabel")->isVisible());
        // Lets pending layout and paint events run before the geometry is measured.
        QApplication::processEvents();

        const QStringList names { "graphWidget",      "updatePushButton", "autoUpdateCheckBox",
                                  "filterPushButton", "progressBar",      "infoLabel" };
        // Both checks must return empty lists: none of the named widgets is misplaced and no
        // widget is clipped.
        QCOMPARE(formcheck::misplacedWidgets(d, names), QStringList());
        QCOMPARE(formcheck::clippedWidgets(d), QStringList());
        QVERIFY(formcheck::saveShot(d, "graph2ddialog"));

        d->findChild<QPushButton *>("filterPushButton")->click();
        QDialog *filter = filterDialogOf(d);
        QVERIFY(filter);
        // The filter dialog opens at 307 x 256. Its 25 kernel edits are checked separately from
        // the group box, label, divisor and buttons.
        QCOMPARE(filter->size(), QSize(307, 256));
        QStringList parts { "groupBox", "label", "divisorLineEdit", "buttonBox" };
        QCOMPARE(formcheck::misplacedWidgets(filter, parts), QStringList());
        parts.clear();
        for (int r = 1; r <= 5; ++r)
            for (int c = 1; c <= 5; ++c)
                parts << QString("matrix%1%2LineEdit").arg(r).arg(c);
        QCOMPARE(formcheck::misplacedWidgets(filter, parts), QStringList());
        QCOMPARE(formcheck::clippedWidgets(filter), QStringList());
        QVERIFY(formcheck::saveShot(filter, "graph2dfilterdialog"));
    }
};

// Q_OBJECT sits in this .cpp, so the moc output is included after the class.
VZ_TEST_MAIN(TestGraph2DDialog)
#include "tst_graph2ddialog.moc"
