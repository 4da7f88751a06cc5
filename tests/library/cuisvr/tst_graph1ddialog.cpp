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
#include <QSignalSpy>
#include <QToolButton>

#include <cmath>
#include <limits>
#include <memory>

namespace {

QList<double> series(MultiVectorGraphWidget *graph, int index)
{
    QList<double> out;
    graph->getData(index, out);
    return out;
}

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
        auto *d = new Graph1DDialog(m_server.given.get(), QStringLiteral("Counts"), QStringLiteral("Channel"),
                                    minX, maxX, 1, 0, label, initCmds, QStringLiteral("hist"), first, last,
                                    nullptr);
        return shown(d);
    }

private slots:
    void init() { QVERIFY(m_server.start()); }

    void cleanup() { closeAll(); }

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
        QVERIFY(!graph->getData(int(expected.size()), beyond));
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
        QCOMPARE(requests.mid(0, 5),
                 (QList<QByteArray> { "mode a\n", "mode b\n", "mode c\n", "mode d\n", "hist\n" }));
    }

    void autoRangeFrame_data()
    {
        QTest::addColumn<QByteArray>("trailer");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QList<double>>("heights");
        QTest::addColumn<QString>("box");

        const QList<double> five = pairs({ { 0, 1 }, { 2, 3 }, { 4, 5 }, { 6, 7 }, { 8, 9 } });
        QTest::newRow("five bins") << QByteArray("counts (0 10 5)\n") << five
                                   << QList<double> { 1, 3, 5, 7, 9 } << QString();
        QTest::newRow("half rounds up") << QByteArray("c (0 10 5)") << pairs({ { 1, 4 } })
                                        << QList<double> { 0, 4, 0, 0, 0 } << QString();
        QTest::newRow("later pair of a bin wins")
            << QByteArray("c (0 10 5)") << pairs({ { 2, 4 }, { 2.2, 6 } }) << QList<double> { 0, 6, 0, 0, 0 }
            << QString();
        QTest::newRow("x at the upper end") << QByteArray("c (0 10 5)") << pairs({ { 10, 1 } })
                                            << QList<double>() << QString("Invalid index!");
        QTest::newRow("-0.5 rounds away from zero") << QByteArray("c (0 10 5)") << pairs({ { -1, 1 } })
                                                    << QList<double>() << QString("Invalid index!");
        QTest::newRow("x not a number")
            << QByteArray("c (0 10 5)") << pairs({ { std::numeric_limits<double>::quiet_NaN(), 1 } })
            << QList<double>() << QString("Invalid index!");
        QTest::newRow("two blanks") << QByteArray("c (0 10  5)\n") << five << QList<double>()
                                    << QString("failed to parse information - 'c (0 10  5'");
        QTest::newRow("parenthesis first") << QByteArray("(0 10 5)") << five << QList<double>()
                                           << QString("failed to parse information - '(0 10 5)'");
        QTest::newRow("no parenthesis") << QByteArray("counts") << five << QList<double>()
                                        << QString("failed to parse information - 'counts'");
        QTest::newRow("equal ends") << QByteArray("c (5 5 3)") << five << QList<double>()
                                    << QString("failed to parse information - 'c (5 5 3'");
        QTest::newRow("bins past the bound") << QByteArray("c (0 10 2000000000)") << five << QList<double>()
                                             << QString("failed to parse information - 'c (0 10 2000000000'");
        QTest::newRow("negative bins") << QByteArray("c (0 10 -4)") << five << QList<double>()
                                       << QString("failed to parse information - 'c (0 10 -4'");
    }

    void autoRangeFrame()
    {
        QFETCH(QByteArray, trailer);
        QFETCH(QList<double>, values);
        QFETCH(QList<double>, heights);
        QFETCH(QString, box);

        m_server.fake->setBinaryReplyFor("hist", FakeCuiServer::doubles(values), trailer);
        ModalAnswerer answerer;
        answerer.answerNext();
        Graph1DDialog *d = open(0, 0, 0, 0);
        QSignalSpy updated(d, &Graph1DDialog::onGraphUpdated);
        QTRY_VERIFY_WITH_TIMEOUT(updated.count() > 0 || answerer.answered(), 5000);

        if (box.isEmpty()) {
            QVERIFY(!answerer.answered());
            QCOMPARE(series(d->getGraphWidget(), 0), heights);
            double lo = 0, hi = 0;
            d->getGraphWidget()->getInitMinMaxX(lo, hi);
            QCOMPARE(lo, 0.0);
            QCOMPARE(hi, 10.0);
        } else {
            QCOMPARE(answerer.text(), box);
            QCOMPARE(updated.count(), 0);
            QVERIFY(!d->getGraphWidget()->hasData());
        }
    }

    void ngReplyToSetupIsShownAsTypedAndCloses()
    {
        m_server.fake->setReplyFor("mode x", "NG:no <b>such</b> mode");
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

    void infoLabelShowsFailureLines()
    {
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

        d->setCmd("hist2");
        QTRY_COMPARE_WITH_TIMEOUT(series(d->getGraphWidget(), 0), QList<double> { 2 }, 5000);
        QVERIFY(!label->isVisible());
    }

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
        Graph1DDialog d(nullptr, "Preview", "Time", 0, 1000, resolution, 0, "ch", { "never sent" }, "hist", 0,
                        1, nullptr);
        MultiVectorGraphWidget *graph = d.getGraphWidget();
        QCOMPARE(series(graph, 0).size(), points);
        QCOMPARE(series(graph, 1).size(), points);
        if (points) {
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
        for (int j = 0; j < points; ++j) {
            for (int s = 0; s < channels; ++s) {
                const double centre = 60 + 40 * s;
                values << 900.0 / (s + 1) * std::exp(-0.5 * std::pow((j - centre) / (6.0 + s), 2)) + 5;
            }
        }
        m_server.fake->setBinaryReplyFor("hist", FakeCuiServer::doubles(values), "NG: channel 3 saturated\n");
        Graph1DDialog *d = open(0, 256, 0, channels - 1);
        d->resize(567, 361);
        QSignalSpy updated(d, &Graph1DDialog::onGraphUpdated);
        QVERIFY(updated.wait(5000));
        d->setProgressInfo(true, 42, 100);
        QApplication::processEvents();

        const QStringList names { "typeComboBox",     "toolButton",         "descLabel",   "graphWidget",
                                  "updatePushButton", "autoUpdateCheckBox", "progressBar", "infoLabel" };
        QCOMPARE(formcheck::misplacedWidgets(d, names), QStringList());
        QCOMPARE(formcheck::clippedWidgets(d), QStringList());
        QCOMPARE(d->findChild<QLabel *>("descLabel")->text(), QString("ch 0-3"));
        QVERIFY(formcheck::saveShot(d, "graph1ddialog"));
    }
};

VZ_TEST_MAIN(TestGraph1DDialog)
#include "tst_graph1ddialog.moc"
