/*
 * Drives Graph1DDialog against a scripted fake server through the ServerDialogs fixture. init
 * starts a fresh server for each test, and cleanup closes every dialog. open() builds and shows a
 * dialog that polls "hist". The tests cover splitting interleaved frames into channels, reading an
 * automatic x range from the reply trailer, the order of set-up commands, error boxes, when
 * polling stops, the info label, offline preview, progress and layout. Small helpers read graph
 * series and protected members, and holdFirstPoll lets a test choose when the first reply arrives.
 */
#include "cuiserverfixture.h"
#include "formcheck.h"
#include "graph1ddialog.h"
#include "modalanswerer.h"
#include "multivectorgraphwidget.h"
#include "nextmodal.h"
#include "testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Returns whatever getData writes into a fresh list for the series at index.
QList<double> series(MultiVectorGraphWidget *graph, int index)
{
    QList<double> out;
    graph->getData(index, out);
    return out;
}

// The x of each point that the automatic range hands the graph.
struct ManualIndex : MultiVectorGraphWidget
{
    // Inside the derived type, &ManualIndex::m_manualIndex is a legal pointer to the protected
    // member, and ->* applies it to a base-class object.
    static QList<double> of(MultiVectorGraphWidget *graph) { return graph->*(&ManualIndex::m_manualIndex); }
};

// The dialog as a client subclass sees it: its own session and poll timer.
class PolledProbe : public Graph1DDialog
{
public:
    using Graph1DDialog::Graph1DDialog;
    using Graph1DDialog::m_session;
    using Graph1DDialog::m_timer;
};

// Flattens points into x0, y0, x1, y1, …, the payload layout the automatic-range rows feed the
// dialog.
QList<double> pairs(const QList<QPair<double, double>> &xy)
{
    QList<double> out;
    for (const auto &p : xy)
        out << p.first << p.second;
    return out;
}
} // namespace

class TestGraph1DDialog : public QObject, ServerDialogs<Graph1DDialog>
{
    Q_OBJECT

    Graph1DDialog *open(double minX, double maxX, int first, int last, const QStringList &initCmds = {},
                        const QString &label = QStringLiteral("ch"))
    {
        // The third numeric argument is the resolution (1). The initCmds go out before the first
        // "hist" poll, and channels first..last are shown.
        auto *d = new Graph1DDialog(m_server.given.get(), QStringLiteral("Counts"), QStringLiteral("Channel"),
                                    minX, maxX, 1, 0, label, initCmds, QStringLiteral("hist"), first, last,
                                    nullptr);
        return shown(d);
    }

    // One channel, fixed range, polling "hist", through the probe.
    PolledProbe *openProbe()
    {
        // Same shape as open() with one channel, 0, on a fixed range 0..10.
        auto *d
            = new PolledProbe(m_server.given.get(), QStringLiteral("Counts"), QStringLiteral("Channel"), 0,
                              10, 1, 0, QStringLiteral("ch"), {}, QStringLiteral("hist"), 0, 0, nullptr);
        shown(d);
        return d;
    }

    // The fake holds back its answer to the first poll (the test pushes it)
    // and answers "marker" at once; polls the dialog should not have sent
    // get a frame, so that a fault shows as a wrong request list, not as a
    // box.
    void holdFirstPoll()
    {
        m_server.fake->addSilence();
        // Three spare frames of one double (8 bytes), so a stray poll shows up in the request
        // list.
        for (int i = 0; i < 3; ++i)
            m_server.fake->addBinaryReply(8, FakeCuiServer::doubles({ 9 }), QByteArray());
        m_server.fake->setReplyFor("marker", "OK:");
    }

    QByteArray frameOf(const QList<double> &values)
    {
        // A frame whose size field is the payload length, with no trailer, ended by the fixture's
        // prompt. It is pushed to answer the held-back poll.
        const QByteArray payload = FakeCuiServer::doubles(values);
        return FakeCuiServer::binaryFrame(qint32(payload.size()), payload, QByteArray(),
                                          CuiServerFixture::prompt());
    }

private slots:
    void init() { QVERIFY(m_server.start()); }

    void cleanup() { closeAll(); }

    // On a fixed range, value i goes to channel i mod n for n = last-first+1 channels, and only
    // whole rounds are used. With 10 values and 3 channels, values 0..8 fill the series and 9 is
    // dropped. Three stray bytes do not make a double. Two values cannot fill one round of four
    // channels, so all four series are empty.
    void fixedRangeFrame_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QList<QList<double>>>("expected");

        QTest::newRow("three channels, value 9 left over")
            << 0 << 2 << FakeCuiServer::doubles({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 })
            << QList<QList<double>> { { 0, 3, 6 }, { 1, 4, 7 }, { 2, 5, 8 } };
        QTest::newRow("one channel, torn last value ignored")
            << 3 << 3 << FakeCuiServer::doubles({ 1.5, -2, 3 }) + QByteArray("\x01\x02\x03", 3)
            << QList<QList<double>> { { 1.5, -2, 3 } };
        QTest::newRow("fewer values than channels")
            << 0 << 3 << FakeCuiServer::doubles({ 1, 2 }) << QList<QList<double>> { {}, {}, {}, {} };
    }

    void fixedRangeFrame()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QByteArray, payload);
        QFETCH(QList<QList<double>>, expected);

        m_server.fake->setBinaryReplyFor("hist", payload, QByteArray());
        Graph1DDialog *d = open(0, 100, first, last);
        QSignalSpy updated(d, &Graph1DDialog::onGraphUpdated);
        QVERIFY(updated.wait(5000));

        MultiVectorGraphWidget *graph = d->getGraphWidget();
        for (int s = 0; s < expected.size(); ++s)
            QCOMPARE(series(graph, s), expected[s]);
        QList<double> beyond;
        // Asking for one series past the channel count must fail, so no extra series exists.
        QVERIFY(!graph->getData(int(expected.size()), beyond));
        // The graph numbers its series from the first channel.
        QCOMPARE(graph->m_groupOffset, first);
    }

    void setupCommandsGoOutBeforeTheFirstPoll()
    {
        m_server.fake->setBinaryReplyFor("hist", FakeCuiServer::doubles({ 1, 2 }), QByteArray());
        Graph1DDialog *d = open(0, 10, 0, 0, { "mode a", "mode b", "mode c", "mode d" });
        QSignalSpy updated(d, &Graph1DDialog::onGraphUpdated);
        QVERIFY(updated.wait(8000));
        const QList<QByteArray> requests = m_server.fake->requests();
        QVERIFY(requests.size() >= 5);
        // The four set-up commands go out in order, and the poll comes only after them.
        QCOMPARE(requests.mid(0, 5),
                 (QList<QByteArray> { "mode a\n", "mode b\n", "mode c\n", "mode d\n", "hist\n" }));
    }

    // With minX and maxX both 0, the trailer "name (lo hi bins)" sets the range. With (0 10 5)
    // each bin is 2 wide, and x=1 gives 0.5, which rounds to bin 1. x=2 and x=2.2 both fall in bin
    // 1, and the later height 6 stays. Heights are stored by bin, while the x list keeps the
    // points' x in arrival order, padded with zeros to the bin count. x=10 gives bin 5 of 0..4,
    // and -0.5 rounds to -1, so both are invalid, as is NaN. The malformed trailers each give a
    // parse box quoting the text shown.
    void autoRangeFrame_data()
    {
        QTest::addColumn<QByteArray>("trailer");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QList<double>>("heights");
        QTest::addColumn<QList<double>>("xs");
        QTest::addColumn<QString>("box");

        const QList<double> five = pairs({ { 0, 1 }, { 2, 3 }, { 4, 5 }, { 6, 7 }, { 8, 9 } });
        QTest::newRow("five bins") << QByteArray("counts (0 10 5)\n") << five
                                   << QList<double> { 1, 3, 5, 7, 9 } << QList<double> { 0, 2, 4, 6, 8 }
                                   << QString();
        QTest::newRow("half rounds up")
            << QByteArray("c (0 10 5)") << pairs({ { 1, 4 } }) << QList<double> { 0, 4, 0, 0, 0 }
            << QList<double> { 1, 0, 0, 0, 0 } << QString();
        QTest::newRow("later pair of a bin wins")
            << QByteArray("c (0 10 5)") << pairs({ { 2, 4 }, { 2.2, 6 } }) << QList<double> { 0, 6, 0, 0, 0 }
            << QList<double> { 2, 2.2, 0, 0, 0 } << QString();
        const QList<double> none;
        QTest::newRow("x at the upper end")
            << QByteArray("c (0 10 5)") << pairs({ { 10, 1 } }) << none << none << QString("Invalid index!");
        QTest::newRow("-0.5 rounds away from zero")
            << QByteArray("c (0 10 5)") << pairs({ { -1, 1 } }) << none << none << QString("Invalid index!");
        QTest::newRow("x not a number")
            << QByteArray("c (0 10 5)") << pairs({ { std::numeric_limits<double>::quiet_NaN(), 1 } }) << none
            << none << QString("Invalid index!");
        QTest::newRow("two blanks") << QByteArray("c (0 10  5)\n") << five << none << none
                                    << QString("failed to parse information - 'c (0 10  5'");
        QTest::newRow("parenthesis first") << QByteArray("(0 10 5)") << five << none << none
                                           << QString("failed to parse information - '(0 10 5)'");
        QTest::newRow("no parenthesis") << QByteArray("counts") << five << none << none
                                        << QString("failed to parse information - 'counts'");
        QTest::newRow("equal ends") << QByteArray("c (5 5 3)") << five << none << none
                                    << QString("failed to parse information - 'c (5 5 3'");
        QTest::newRow("bins past the bound") << QByteArray("c (0 10 2000000000)") << five << none << none
                                             << QString("failed to parse information - 'c (0 10 2000000000'");
        QTest::newRow("negative bins") << QByteArray("c (0 10 -4)") << five << none << none
                                       << QString("failed to parse information - 'c (0 10 -4'");
    }

    void autoRangeFrame()
    {
        QFETCH(QByteArray, trailer);
        QFETCH(QList<double>, values);
        QFETCH(QList<double>, heights);
        QFETCH(QList<double>, xs);
        QFETCH(QString, box);

        m_server.fake->setBinaryReplyFor("hist", FakeCuiServer::doubles(values), trailer);
        ModalAnswerer answerer;
        // The answerer closes the next modal box and keeps its text, so a failing row does not
        // block the test.
        answerer.answerNext();
        Graph1DDialog *d = open(0, 0, 0, 0);
        QSignalSpy updated(d, &Graph1DDialog::onGraphUpdated);
        // Either outcome ends the wait: a drawn frame or a box.
        QTRY_VERIFY_WITH_TIMEOUT(updated.count() > 0 || answerer.answered(), 5000);

        if (box.isEmpty()) {
            QVERIFY(!answerer.answered());
            QCOMPARE(series(d->getGraphWidget(), 0), heights);
            QCOMPARE(ManualIndex::of(d->getGraphWidget()), xs);
            double lo = 0, hi = 0;
            d->getGraphWidget()->getInitMinMaxX(lo, hi);
            QCOMPARE(lo, 0.0);
            // The initial x range comes from the trailer's two ends.
            QCOMPARE(hi, 10.0);
        } else {
            QCOMPARE(answerer.text(), box);
            QCOMPARE(updated.count(), 0);
            QVERIFY(!d->getGraphWidget()->hasData());
        }
    }

    // The box text keeps the markup literal because the box uses plain text. After the box, the
    // dialog closes itself, so the QPointer turns null.
    void ngReplyToSetupIsShownAsTypedAndCloses()
    {
        m_server.fake->setReplyFor("mode x", "NG:no <b>such</b> mode");
        // The poll queued behind the set-up command is answered as a poll.
        m_server.fake->setBinaryReplyFor("hist", FakeCuiServer::doubles({ 1 }), QByteArray());
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        onNextModal([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            text = box->text();
            format = box->textFormat();
            box->close();
        });
        QPointer<Graph1DDialog> d = open(0, 10, 0, 0, { "mode x" });
        QTRY_VERIFY_WITH_TIMEOUT(d.isNull(), 8000);
        QCOMPARE(text, QString(">>> mode x\n<<< NG:no <b>such</b> mode"));
        QCOMPARE(format, Qt::PlainText);
    }

    // Unchecked, the box drops the poll waiting in the queue, and the timer
    // that a reply starts polls no more when it runs out.
    void uncheckedAutoUpdateStopsPolling()
    {
        holdFirstPoll();
        PolledProbe *d = openProbe();
        QSignalSpy updated(d, &Graph1DDialog::onGraphUpdated);
        QVERIFY(m_server.fake->waitForRequests(1));
        d->findChild<QPushButton *>("updatePushButton")->click(); // queued behind the first
        d->findChild<QCheckBox *>("autoUpdateCheckBox")->click();
        QVERIFY(!d->isAutoUpdate());
        m_server.fake->push(frameOf({ 5 }));
        QTRY_COMPARE_WITH_TIMEOUT(updated.count(), 1, 5000);
        QCOMPARE(series(d->getGraphWidget(), 0), QList<double> { 5 });
        QTRY_VERIFY_WITH_TIMEOUT(!d->m_timer->isActive(), 5000); // it ran out
        // Whatever the dialog queued goes out before this.
        d->m_session->send(new CuiSvrCmd(QStringLiteral("marker")));
        QVERIFY(m_server.fake->waitForReceived("marker\n", 10000, true));
        // No second "hist" came from the button or from the timer, so unchecking dropped both.
        QCOMPARE(m_server.fake->requests(), (QList<QByteArray> { "hist\n", "marker\n" }));
    }

    // A reply that comes while the dialog is hidden is dropped: nothing is
    // drawn and polling stops.
    void hiddenDialogDropsReplies()
    {
        holdFirstPoll();
        PolledProbe *d = openProbe();
        QSignalSpy updated(d, &Graph1DDialog::onGraphUpdated);
        QVERIFY(m_server.fake->waitForRequests(1));
        d->hide();
        // Queued behind the dialog's own receiver, so the dialog has handled
        // the poll's reply once the marker's is seen here.
        bool markerSeen = false;
        QObject seen;
        // The receiver is the local seen object, so the lambda is disconnected when the test
        // returns.
        connect(d->m_session, &CuiSvrSession::result, &seen, [&markerSeen](PCuiSvrCmd cmd, QByteArray) {
            markerSeen = markerSeen || cmd->m_cmd == "marker";
        });
        d->m_session->send(new CuiSvrCmd(QStringLiteral("marker")));
        m_server.fake->push(frameOf({ 5 }));
        QTRY_VERIFY_WITH_TIMEOUT(markerSeen, 10000);
        QCOMPARE(updated.count(), 0);
        QVERIFY(!d->getGraphWidget()->hasData());
        // The hidden dialog drew nothing and did not restart its poll timer.
        QVERIFY(!d->m_timer->isActive());
        QCOMPARE(m_server.fake->requests(), (QList<QByteArray> { "hist\n", "marker\n" }));
    }

    // Unlike the 2-D dialog, this one says what went wrong and stays open.
    void lostConnectionIsShownAndTheDialogStays()
    {
        // The fake is told to close the connection, so the box shows the socket's own error text.
        m_server.fake->addClose();
        ModalAnswerer answerer;
        answerer.answerNext();
        QPointer<Graph1DDialog> d = open(0, 10, 0, 0);
        QTRY_VERIFY_WITH_TIMEOUT(answerer.answered(), 10000);
        QCOMPARE(answerer.text(), QString("The remote host closed the connection."));
        // Lets any deferred close run before visibility is checked.
        QApplication::processEvents();
        QVERIFY(d && d->isVisible());
    }

    void infoLabelShowsFailureLines()
    {
        // Of the trailer lines, only "NG: <i>overflow</i>" appears in the label, as plain text.
        // The later "OK" and bare "NG:" lines do not appear.
        m_server.fake->setBinaryReplyFor("hist", FakeCuiServer::doubles({ 1 }),
                                         "NG: <i>overflow</i>\nOK\nNG:\n");
        m_server.fake->setBinaryReplyFor("hist2", FakeCuiServer::doubles({ 2 }), QByteArray());
        Graph1DDialog *d = open(0, 10, 0, 0);
        auto *label = d->findChild<QLabel *>("infoLabel");
        QSignalSpy updated(d, &Graph1DDialog::onGraphUpdated);
        QVERIFY(updated.wait(5000));
        QCOMPARE(label->text(), QString("NG: <i>overflow</i>"));
        QVERIFY(label->isVisible());
        QCOMPARE(label->textFormat(), Qt::PlainText);

        // The new command's reply has no trailer, so the label is hidden again.
        d->setCmd("hist2");
        QTRY_COMPARE_WITH_TIMEOUT(series(d->getGraphWidget(), 0), QList<double> { 2 }, 5000);
        QVERIFY(!label->isVisible());
    }

    // Resolution 10 on the range 0..1000 gives 1000 preview points per series, and 0 gives none.
    void preview_data()
    {
        QTest::addColumn<int>("resolution");
        QTest::addColumn<int>("points");
        QTest::newRow("resolution 10") << 10 << 1000;
        QTest::newRow("resolution 0 refused") << 0 << 0;
    }

    void preview()
    {
        QFETCH(int, resolution);
        QFETCH(int, points);
        // There is no server, so the set-up command is never sent and the dialog fills preview
        // data instead.
        Graph1DDialog d(nullptr, "Preview", "Time", 0, 1000, resolution, 0, "ch", { "never sent" }, "hist", 0,
                        1, nullptr);
        MultiVectorGraphWidget *graph = d.getGraphWidget();
        QCOMPARE(series(graph, 0).size(), points);
        QCOMPARE(series(graph, 1).size(), points);
        if (points) {
            // Preview series s at point i holds i × (s+1) × 0.111.
            QCOMPARE(series(graph, 1).at(999), 999 * 2 * 0.111);
            QCOMPARE(series(graph, 0).at(999), 999 * 1 * 0.111);
        }
        d.update(); // no session: nothing to poll
    }

    void singleChannel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("desc");
        QTest::newRow("label") << "ch"
                               << "ch";
        QTest::newRow("no label") << ""
                                  << "";
    }

    // With first equal to last there is one channel, so the channel selector and tool button stay
    // hidden. The description shows the label and hides when it is empty.
    void singleChannel()
    {
        QFETCH(QString, label);
        QFETCH(QString, desc);
        Graph1DDialog d(nullptr, "One", "Time", 0, 10, 1, 0, label, {}, "hist", 3, 3, nullptr);
        d.show();
        QVERIFY(d.findChild<QComboBox *>("typeComboBox")->isHidden());
        QVERIFY(d.findChild<QToolButton *>("toolButton")->isHidden());
        auto *descLabel = d.findChild<QLabel *>("descLabel");
        QCOMPARE(descLabel->text(), desc);
        QCOMPARE(descLabel->isVisible(), !desc.isEmpty());
    }

    // The bar value is current × 100 / total in integers, so 1/3 gives 33. A zero total gives 0,
    // and anything at or past the total gives 100.
    void progressInfo_data()
    {
        QTest::addColumn<qulonglong>("current");
        QTest::addColumn<qulonglong>("total");
        QTest::addColumn<int>("value");
        QTest::newRow("no total yet") << 5ULL << 0ULL << 0;
        QTest::newRow("a third, truncated") << 1ULL << 3ULL << 33;
        QTest::newRow("done") << 3ULL << 3ULL << 100;
        QTest::newRow("past the total") << 7ULL << 3ULL << 100;
    }

    void progressInfo()
    {
        QFETCH(qulonglong, current);
        QFETCH(qulonglong, total);
        QFETCH(int, value);
        // The bar stays hidden until setProgressInfo(true, …) is called.
        Graph1DDialog d(nullptr, "P", "Time", 0, 10, 1, 0, "ch", {}, "hist", 0, 0, nullptr);
        d.show();
        auto *bar = d.findChild<QProgressBar *>("progressBar");
        QVERIFY(!bar->isVisible());
        d.setProgressInfo(true, current, total);
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->value(), value);
    }

    void layoutAtDesignedSize()
    {
        // Four detector channels with a peak each, and a warning line.
        QList<double> values;
        const int channels = 4, points = 256;
        // Values are written point by point with the four channels interleaved, matching the split
        // rule above.
        for (int j = 0; j < points; ++j) {
            for (int s = 0; s < channels; ++s) {
                // Channel s peaks at 60+40s with height 900/(s+1) and width 6+s, over a baseline
                // of 5. Channel 0 peaks at x=60 with 905.
                const double centre = 60 + 40 * s;
                values << 900.0 / (s + 1) * std::exp(-0.5 * std::pow((j - centre) / (6.0 + s), 2)) + 5;
            }
        }
        m_server.fake->setBinaryReplyFor("hist", FakeCuiServer::doubles(values), "NG: channel 3 saturated\n");
        Graph1DDialog *d = open(0, 256, 0, channels - 1);
        // The size the layout checks run at.
        d->resize(567, 361);
        QSignalSpy updated(d, &Graph1DDialog::onGraphUpdated);
        QVERIFY(updated.wait(5000));
        d->setProgressInfo(true, 42, 100);
        QApplication::processEvents();

        const QStringList names { "typeComboBox",     "toolButton",         "descLabel",   "graphWidget",
                                  "updatePushButton", "autoUpdateCheckBox", "progressBar", "infoLabel" };
        // Every named widget must sit where the form puts it, and no widget may be clipped.
        QCOMPARE(formcheck::misplacedWidgets(d, names), QStringList());
        QCOMPARE(formcheck::clippedWidgets(d), QStringList());
        // With several channels, the description adds the range, giving "ch 0-3".
        QCOMPARE(d->findChild<QLabel *>("descLabel")->text(), QString("ch 0-3"));
        QVERIFY(formcheck::saveShot(d, "graph1ddialog"));
    }
};

VZ_TEST_MAIN(TestGraph1DDialog)
#include "tst_graph1ddialog.moc"
