/*
 * Tests NameValueListDialog and StatDialog: the nvUpdate and nvClear list helpers, how name-value
 * lists fill the table and size its columns, and CSV saving through the Save button. It also
 * covers StatDialog polling a fake CUI server, whose "name:value" reply lines become rows. cells()
 * reads the table as text and button() fetches a standard button. stat() opens a session on the
 * fake server's port and hands it to a StatDialog. Each case starts the server in init() and stops
 * it in cleanup().
 */
#include "cuiserverfixture.h"
#include "formcheck.h"
#include "modalanswerer.h"
#include "namevaluelistdialog.h"
#include "nextmodal.h"
#include "statdialog.h"
#include "tempworkspace.h"
#include "testmain.h"
#include "utils.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include <cmath>
#include <memory>

namespace {
// The table as a user reads it, row by row.
QList<QStringList> cells(NameValueListDialog *d)
{
    QTableWidget *t = d->table();
    QList<QStringList> rows;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < t->columnCount(); ++c)
            row << (t->item(r, c) ? t->item(r, c)->text() : QString());
        rows << row;
    }
    return rows;
}

QPushButton *button(QDialog *d, QDialogButtonBox::StandardButton which)
{
    // Standard buttons come from the box named buttonBox; the tests use Close and Save.
    return d->findChild<QDialogButtonBox *>("buttonBox")->button(which);
}
} // namespace

class TestNameValueListDialog : public QObject
{
    Q_OBJECT

    CuiServerFixture m_server;

    // A status dialog polling the fake server; it owns the session.
    std::unique_ptr<StatDialog> stat(const QString &title = "Status", const QString &cmd = QString())
    {
        // Connects to the loopback address on the fake server's port, with the fixture's prompt.
        auto *session = new CuiSvrSession(QStringLiteral("127.0.0.1"), m_server.fake->port(),
                                          &CuiServerFixture::prompt(), nullptr);
        // The unique_ptr deletes the dialog at the end of each case, which runs before cleanup
        // stops the server.
        return std::make_unique<StatDialog>(session, title, cmd, nullptr);
    }

private slots:
    void init() { QVERIFY(m_server.start()); }

    void cleanup() { m_server.stop(); }

    void nvUpdateKeepsOneRowPerName()
    {
        QList<NameValue> one;
        nvUpdate(one, { "a", "1" });
        nvUpdate(one, { "b", "2" });
        nvUpdate(one, { "A", "3" });
        nvUpdate(one, { "a", "4" });
        QCOMPARE(one.size(), 3);
        QCOMPARE(one[0].value, QString("4"));
        QCOMPARE(one[2].name, QString("A"));

        QList<NameValues> many;
        nvUpdate(many, { "a", { "1", "x" } });
        nvUpdate(many, { "a", { "2", "y" } });
        nvUpdate(many, { "a", {} });
        nvUpdate(many, { "b", { "3" } });
        QCOMPARE(many[0].values, (QList<QString> { "1", "x", "2" }));
        nvClear(many);
        QCOMPARE(many.size(), 2);
        QCOMPARE(many[1].name, QString("b"));
        QVERIFY(many[0].values.isEmpty() && many[1].values.isEmpty());
    }

    void twoColumns()
    {
        // The third argument names the first column; the second header is always "Value" here.
        NameValueListDialog d({ { "temp", "25.5" }, { "mode", " run" } }, nullptr, "Key");
        QVERIFY(d.isVisible());
        QTableWidget *t = d.table();
        QCOMPARE(t->horizontalHeaderItem(0)->text(), QString("Key"));
        QCOMPARE(t->horizontalHeaderItem(1)->text(), QString("Value"));
        QCOMPARE(cells(&d), (QList<QStringList> { { "temp", "25.5" }, { "mode", " run" } }));
        // Names are aligned left and values right, both centred vertically.
        QCOMPARE(t->item(1, 0)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
        QCOMPARE(t->item(1, 1)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
        QVERIFY(t->editTriggers() == QAbstractItemView::NoEditTriggers);
        // Column widths take 93% of the table width, split 60/40. A 400-wide table gives 372, so
        // the columns are 223 and 149.
        const long total = std::lround(t->width() * 0.93);
        QCOMPARE(t->columnWidth(0), int(std::lround(0.6 * total)));
        QCOMPARE(t->columnWidth(1), int(std::lround(0.4 * total)));

        // Close hides the dialog; the object lives on until the end of the scope.
        button(&d, QDialogButtonBox::Close)->click();
        QVERIFY(!d.isVisible());
    }

    void severalValuesPerName()
    {
        const QList<NameValues> list { { "ch0", { "10", "11", "12" } }, { "ch1", { "20" } } };
        // Three headers give three columns, so ch0's third value has no column and ch1's missing
        // second value shows as empty.
        NameValueListDialog d(list, { "Channel", "Min", "Max" }, nullptr);
        QCOMPARE(cells(&d), (QList<QStringList> { { "ch0", "10", "11" }, { "ch1", "20", "" } }));
        int columns = 0;
        for (int c = 0; c < 3; ++c)
            columns += d.table()->columnWidth(c);
        QVERIFY(d.width() > columns);
        // Wide enough for every column: their widths and twice the frame the
        // table leaves in the dialog.
        QCOMPARE(d.width(), columns + 2 * (d.width() - d.table()->width()));

        // A shorter row leaves the cells to its right as they were.
        d.updateList(QList<NameValues> { { "ch0", { "7" } } }, nullptr);
        // Only one row remains, and only its first value column changes.
        QCOMPARE(cells(&d), (QList<QStringList> { { "ch0", "7", "11" } }));
    }

    void saveCsv_data()
    {
        QTest::addColumn<QList<NameValue>>("list");
        QTest::addColumn<QByteArray>("csv");
        // Lines are written unquoted: the leading space and the embedded comma go out as typed.
        // The header uses the given first-column name.
        QTest::newRow("rows") << QList<NameValue> { { "temp", "25.5" }, { "mode", " run" } }
                              << QByteArray("Name,Value\ntemp,25.5\nmode, run\n");
        QTest::newRow("comma in a value")
            << QList<NameValue> { { "mode", "run,2" } } << QByteArray("Name,Value\nmode,run,2\n");
        QTest::newRow("no rows") << QList<NameValue> {} << QByteArray("Name,Value\n");
    }

    void saveCsv()
    {
        QFETCH(QList<NameValue>, list);
        QFETCH(QByteArray, csv);
        TempWorkspace ws;
        // The file already exists, so the expected content proves it is overwritten.
        QVERIFY(ws.writeFile("table.csv", "old"));
        NameValueListDialog d(list, nullptr, "Name");
        ModalAnswerer answerer; // a failure box must not hang the test
        // The path answers the save file dialog; the answerer is armed so a failure box is closed
        // instead of hanging the test.
        graphtest::answerSaveDialog(ws.filePath("table.csv"), [&] { answerer.answerNext(); });
        button(&d, QDialogButtonBox::Save)->click();
        QVERIFY2(!answerer.answered(), qPrintable(answerer.text()));
        QCOMPARE(ws.readFile("table.csv"), csv);
        QVERIFY(d.isVisible());
        // A successful save records its directory, with a trailing slash, as the save directory.
        QCOMPARE(getSaveDir(), ws.path() + "/");
    }

    void failedSaveWarnsAndWritesNothing()
    {
        TempWorkspace ws;
        NameValueListDialog d({ { "a", "1" } }, nullptr, "Name");
        // A folder that does not exist cannot be written, which triggers the "Save ... failed."
        // box.
        const QString path = ws.filePath("missing/table.csv");
        ModalAnswerer answerer;
        graphtest::answerSaveDialog(path, [&] { answerer.answerNext(); });
        button(&d, QDialogButtonBox::Save)->click();
        QTRY_VERIFY(answerer.answered());
        QCOMPARE(answerer.text(), QString("Save %1 failed.").arg(path));
        QVERIFY(!QFile::exists(path));

        graphtest::answerSaveDialog(QString()); // cancelled: nothing at all
        button(&d, QDialogButtonBox::Save)->click();
        // The count stays at 1, so the cancelled save raised no second box.
        QCOMPARE(answerer.count(), 1);
    }

    void statusTable_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QList<QStringList>>("rows");

        // The first reply line is skipped. Each later line splits at its first colon, so
        // "mode:run:2" gives "run:2".
        QTest::newRow("result line skipped, colons kept")
            << QByteArray("OK:\ntemp:25.5\nmode:run:2\n")
            << QList<QStringList> { { "temp", "25.5" }, { "mode", "run:2" } };
        QTest::newRow("repeated name keeps its row")
            << QByteArray("OK:\na:1\nb:2\na:3") << QList<QStringList> { { "a", "3" }, { "b", "2" } };
        // Lines with an empty name (":x") or with no colon ("plain") are dropped, and blanks
        // around values stay.
        QTest::newRow("blanks kept, no name skipped")
            << QByteArray("OK:\nv: 5 \n:x\nplain\n") << QList<QStringList> { { "v", " 5 " } };
        // An NG first line is skipped as well, and the lines after it are still shown.
        QTest::newRow("failed reply") << QByteArray("NG:busy\nq:1") << QList<QStringList> { { "q", "1" } };
    }

    void statusTable()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QList<QStringList>, rows);
        m_server.fake->setReplyFor("stat", reply);
        std::unique_ptr<StatDialog> d = stat();
        QVERIFY(d->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(cells(d.get()), rows, 5000);
        // The next poll follows the shown reply.
        QVERIFY(m_server.fake->waitForRequests(2, 5000));
        // The second request repeats the same stat command.
        QCOMPARE(m_server.fake->requests().at(1), QByteArray("stat\n"));
    }

    void titleAndCommand_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("cmd");
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<QByteArray>("request");
        // An empty title and command fall back to the application name and "stat".
        QTest::newRow("defaults") << ""
                                  << "" << QCoreApplication::applicationName() << QByteArray("stat\n");
        QTest::newRow("given") << "Readout"
                               << "stat ro"
                               << "Readout" << QByteArray("stat ro\n");
    }

    void titleAndCommand()
    {
        QFETCH(QString, title);
        QFETCH(QString, cmd);
        QFETCH(QString, shownTitle);
        QFETCH(QByteArray, request);
        std::unique_ptr<StatDialog> d = stat(title, cmd);
        QCOMPARE(d->windowTitle(), shownTitle);
        QVERIFY(m_server.fake->waitForRequests(1));
        QCOMPARE(m_server.fake->requests().first(), request);
    }

    void lostConnectionEmptiesTheTable()
    {
        // One reply and then a dropped connection: the table first shows its row, then is emptied.
        m_server.fake->addTextReply("OK:\nx:1\n");
        m_server.fake->addClose();
        std::unique_ptr<StatDialog> d = stat();
        QTRY_COMPARE_WITH_TIMEOUT(cells(d.get()).size(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(cells(d.get()).size(), 0, 10000);
    }

    void layoutAtDesignedSize()
    {
        m_server.fake->setReplyFor("stat",
                                   "OK:\nstate:running\nrun:000042\nevents:1284433\nrate:3561.2 /s\n"
                                   "elapsed:00:06:01\ndisk free:182.4 GB\nlast error:none\n");
        std::unique_ptr<StatDialog> d = stat("Readout status");
        // The dialog opens at 390 x 378; the seven name lines after "OK:" become seven rows.
        QCOMPARE(d->size(), QSize(390, 378));
        QTRY_COMPARE_WITH_TIMEOUT(d->table()->rowCount(), 7, 5000);
        QTableWidget *t = d->table();
        QVERIFY(t->columnWidth(0) + t->columnWidth(1) <= t->viewport()->width()); // no sideways scrolling
        // Every value must fit its column in the table's font.
        for (int r = 0; r < t->rowCount(); ++r)
            QVERIFY2(t->fontMetrics().horizontalAdvance(t->item(r, 1)->text()) < t->columnWidth(1),
                     qPrintable(t->item(r, 1)->text()));
        QCOMPARE(formcheck::misplacedWidgets(d.get(), { "tableWidget", "buttonBox" }), QStringList());
        QCOMPARE(formcheck::clippedWidgets(d.get()), QStringList());
        QVERIFY(formcheck::saveShot(d.get(), "statdialog"));

        const QList<NameValues> list { { "ch0", { "12.1", "0.31", "1024" } },
                                       { "ch1", { "11.8", "0.29", "998" } },
                                       { "ch2", { "12.4", "0.35", "1101" } } };
        // Only the shot is taken for this four-column table.
        NameValueListDialog multi(list, { "Channel", "Mean", "Sigma", "Counts" }, nullptr);
        QApplication::processEvents();
        QVERIFY(formcheck::saveShot(&multi, "namevaluelistdialog"));
    }
};

// Q_OBJECT sits in this .cpp, so the moc output is included after the class.
VZ_TEST_MAIN(TestNameValueListDialog)
#include "tst_namevaluelistdialog.moc"
