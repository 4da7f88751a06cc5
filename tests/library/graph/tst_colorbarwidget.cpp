/*
 * Tests ColorBarWidget: the labels and ticks it paints for linear and log ranges, how it thins
 * labels on a short bar, and its gradient. It also tests the width the bar asks for when labels
 * don't fit, and editing the minimum or maximum by clicking a label. ColorBarProbe opens the
 * widget's protected state and records a paint into a RecordingPaintDevice, so label texts and
 * tick lines are compared without reading pixels. Editing tests show the widget and call
 * getPixmap() before clicking and typing.
 */
#include "colorbarwidget.h"
#include "recordingpaintdevice.h"
#include "testmain.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>

namespace {

class ColorBarProbe : public ColorBarWidget
{
public:
    using ColorBarWidget::ColorBarWidget;
    using ColorBarWidget::m_colors;
    using ColorBarWidget::m_editLine;
    using ColorBarWidget::m_maxRect;
    using ColorBarWidget::m_minRect;
    using ColorBarWidget::m_positions;
    using ColorBarWidget::m_ticks;
    using ColorBarWidget::paint;

    // Paints into a recording device of the given size and returns what it
    // recorded.
    PaintRecording record(int w, int h)
    {
        // The painter gets the widget's font so label heights agree with the lineHeight() the
        // tests compute.
        RecordingPaintDevice device(w, h);
        QPainter painter(&device);
        painter.setFont(font());
        paint(painter, nullptr);
        painter.end();
        return device.engine().recording;
    }
};

QStringList texts(const PaintRecording &engine)
{
    QStringList out;
    for (const auto &t : engine.texts)
        out << t.text;
    return out;
}

int lineHeight(const QWidget &w)
{
    return QFontMetrics(w.font()).height();
}

} // namespace

class TestColorBarWidget : public QObject
{
    Q_OBJECT
private slots:
    void labels_data()
    {
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<bool>("log");
        QTest::addColumn<int>("barLines"); // bar height in line heights
        QTest::addColumn<QStringList>("expected");
        // Ten ticks over 0..100 give eleven labels, read from top to bottom.
        QTest::newRow("defaults") << 0.0 << 100.0 << 10 << false << 20
                                  << QStringList { "100", "90", "80", "70", "60", "50",
                                                   "40",  "30", "20", "10", "0" };
        // At five lines the ten intervals are halved to five, labelled every 20.
        QTest::newRow("short bar drops intervals")
            << 0.0 << 100.0 << 10 << false << 5 << QStringList { "100", "80", "60", "40", "20", "0" };
        // With no room at all only the two ends are labelled.
        QTest::newRow("bar below one line keeps one interval")
            << 0.0 << 100.0 << 10 << false << 0 << QStringList { "100", "0" };
        QTest::newRow("negative range")
            << -50.0 << 50.0 << 4 << false << 20 << QStringList { "50", "25", "0", "-25", "-50" };
        QTest::newRow("log") << 1.0 << 1000.0 << 3 << true << 20 << QStringList { "1000", "100", "10", "1" };
        // A log scale from 0 still starts its labels at 1.
        QTest::newRow("log from zero")
            << 0.0 << 1000.0 << 3 << true << 20 << QStringList { "1000", "100", "10", "1" };
        // Equal ends paint no labels and no ticks.
        QTest::newRow("equal ends") << 5.0 << 5.0 << 10 << false << 20 << QStringList {};
    }

    void labels()
    {
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(int, ticks);
        QFETCH(bool, log);
        QFETCH(int, barLines);
        QFETCH(QStringList, expected);

        ColorBarProbe bar;
        bar.setTicks(ticks);
        bar.setLogScale(log);
        bar.setMin(min);
        bar.setMax(max);
        const int h = lineHeight(bar);
        // One line of margin above and below, so the bar itself is barLines lines tall.
        const int height = (barLines + 2) * h;
        const PaintRecording rec = bar.record(400, height);
        QCOMPARE(texts(rec), expected);

        // One tick per label, evenly spread over the bar from its top edge.
        QCOMPARE(rec.lines.size(), expected.size());
        const int n = static_cast<int>(expected.size()) - 1;
        for (int i = 0; i < rec.lines.size(); ++i) {
            // Tick i sits at h + i * barHeight / n. With the defaults the bar is 20h tall and n is
            // 10, so ticks fall every 2h from y = h. For equal ends nothing is recorded, so the
            // loop body never runs.
            const double y = h + static_cast<double>(i) * (height - 2 * h) / n;
            QCOMPARE(rec.lines[i].y1(), y);
            QCOMPARE(rec.lines[i].x1(), 13.0);
        }
    }

    void setTicksIgnoresNonPositive()
    {
        ColorBarProbe bar;
        bar.setTicks(0);
        QCOMPARE(bar.m_ticks, 10);
        bar.setTicks(-3);
        QCOMPARE(bar.m_ticks, 10);
        bar.setTicks(4);
        QCOMPARE(bar.m_ticks, 4);
    }

    void updatePosReplacesOrAppends()
    {
        ColorBarProbe bar;
        bar.updatePos(0.5, Qt::red);
        // 1e-17 is below the spacing of doubles near 0.5, so the sum is exactly 0.5 and the call
        // replaces that position's colour.
        bar.updatePos(0.5 + 1e-17, Qt::blue);
        QCOMPARE(bar.m_positions.size(), 1);
        QCOMPARE(bar.m_colors.first(), QColor(Qt::blue));
        bar.updatePos(0.25, Qt::green);
        // A new position is appended after the existing one, not sorted into place.
        QCOMPARE(bar.m_positions, QList<double>({ 0.5, 0.25 }));
    }

    void gradientFillsTheBar()
    {
        ColorBarProbe bar;
        bar.updatePos(0, Qt::black);
        bar.updatePos(1, Qt::white);
        bar.resize(60, 300);
        const QImage img = bar.getPixmap().toImage();
        const int h = lineHeight(bar);
        // Bottom of the bar dark, top light, middle grey; outside light grey.
        QVERIFY(qGray(img.pixel(6, 300 - h - 3)) < 40);
        QVERIFY(qGray(img.pixel(6, h + 3)) > 215);
        QVERIFY(qAbs(qGray(img.pixel(6, 150)) - 128) < 12);
        QCOMPARE(img.pixelColor(40, 2), QColor(Qt::lightGray));
    }

    void narrowBarAsksForWidth()
    {
        ColorBarProbe bar;
        bar.setMax(12345);
        QSignalSpy spy(&bar, &ColorBarWidget::sizeChanging);
        bar.record(20, 400);
        QCOMPARE(spy.size(), 1);
        const QFontMetrics fm(bar.font());
        int widest = 0;
        // Labels use format 'g' with 6 digits, so the widest of the eleven values from 12345 down
        // to 0 sets the width.
        for (int i = 0; i <= 10; ++i)
            widest = std::max(widest, fm.horizontalAdvance(QString::number((10 - i) * 12345.0 / 10, 'g', 6)));
        // The width asked for is the widest label plus an average character plus 13 pixels, the
        // same 13 as the ticks' x position.
        QCOMPARE(spy.first().first().toInt(), fm.averageCharWidth() + 13 + widest);

        spy.clear();
        // At exactly that width the labels fit and nothing is asked.
        bar.record(fm.averageCharWidth() + 13 + widest, 400);
        QCOMPARE(spy.size(), 0);
    }

    void editMaximum_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("expected");
        QTest::newRow("number") << "250" << 250.0;
        QTest::newRow("letters count as 0") << "abc" << 0.0;
        QTest::newRow("unchanged still reported") << "100" << 100.0;
        QTest::newRow("infinite counts as 0") << "1e999" << 0.0;
    }

    void editMaximum()
    {
        QFETCH(QString, typed);
        QFETCH(double, expected);
        ColorBarProbe bar;
        // An editor opens only with auto scale off; autoScaleOpensNoEditor checks the other case.
        bar.setAutoScale(false);
        bar.resize(80, 300);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.getPixmap(); // lays out the click areas

        QSignalSpy begin(&bar, &ColorBarWidget::beginEditingText);
        QSignalSpy maxChanged(&bar, &ColorBarWidget::onMaxChanged);
        QSignalSpy deleted(&bar, &ColorBarWidget::EditLineDeleted);
        QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.m_maxRect.center());
        QVERIFY(bar.m_editLine);
        QCOMPARE(begin.size(), 1);
        // The editor opens holding the current maximum, 100 by default, placed over the label and
        // focused.
        QCOMPARE(bar.m_editLine->text(), QString("100"));
        QVERIFY(bar.m_maxRect.contains(
            QPoint(bar.m_maxRect.center().x(), bar.m_editLine->geometry().center().y())));
        QVERIFY(bar.m_editLine->hasFocus());

        bar.m_editLine->setText(typed);
        // Return closes the editor and reports the value even when it is unchanged; text that
        // isn't a finite number is reported as 0. EditLineDeleted fires only when editing is
        // cancelled.
        QTest::keyClick(bar.m_editLine, Qt::Key_Return);
        QVERIFY(!bar.m_editLine);
        QCOMPARE(maxChanged.size(), 1);
        QCOMPARE(maxChanged.first().first().toDouble(), expected);
        QCOMPARE(deleted.size(), 0);
    }

    void editMinimumFromBottomLabel()
    {
        ColorBarProbe bar;
        bar.setAutoScale(false);
        bar.setMin(-2.5);
        bar.resize(80, 300);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.getPixmap();
        QSignalSpy minChanged(&bar, &ColorBarWidget::onMinChanged);
        QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.m_minRect.center());
        QVERIFY(bar.m_editLine);
        QCOMPARE(bar.m_editLine->text(), QString("-2.5"));
        bar.m_editLine->setText("7");
        QTest::keyClick(bar.m_editLine, Qt::Key_Return);
        QCOMPARE(minChanged.size(), 1);
        QCOMPARE(minChanged.first().first().toDouble(), 7.0);
    }

    void pressCancelsEditing()
    {
        ColorBarProbe bar;
        bar.setAutoScale(false);
        bar.resize(80, 300);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.getPixmap();
        QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.m_maxRect.center());
        QVERIFY(bar.m_editLine);
        bar.m_editLine->setText("999");
        QSignalSpy deleted(&bar, &ColorBarWidget::EditLineDeleted);
        QSignalSpy maxChanged(&bar, &ColorBarWidget::onMaxChanged);
        // A press on the bar away from the editor discards it and reports no value.
        QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(5, 150));
        QVERIFY(!bar.m_editLine);
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(maxChanged.size(), 0);
        // Releases the button pressed above so no press is left pending.
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(5, 150));
    }

    void autoScaleOpensNoEditor()
    {
        ColorBarProbe bar;
        bar.resize(80, 300);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.getPixmap();
        QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.m_maxRect.center());
        QVERIFY(!bar.m_editLine);
        // On the border of a click area nothing opens either.
        bar.setAutoScale(false);
        // Even with auto scale off, the corner of the label's area opens nothing.
        QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.m_maxRect.topLeft());
        QVERIFY(!bar.m_editLine);
    }
};

VZ_TEST_MAIN(TestColorBarWidget)
#include "tst_colorbarwidget.moc"
