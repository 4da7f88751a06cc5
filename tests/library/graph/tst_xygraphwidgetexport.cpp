/*
 * Export tests for XYGraphWidget: rendering to a pixmap, saving images through the save dialog,
 * and printing to PDF. Each modal dialog is answered by a helper queued before the call that opens
 * it, via onNextModal, graphtest::answerSaveDialog or ModalAnswerer. The shared static background
 * colour is set to navy for each test, so pixel checks can tell the plot area apart, and set back
 * to black after it. The folder of the last successful save is shared state, read through
 * getSaveDir, that later saves from any graph open in.
 */
#include "modalanswerer.h"
#include "nextmodal.h"
#include "tempworkspace.h"
#include "testmain.h"
#include "utils.h"
#include "xygraphprobe.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QPrintDialog>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Cancels the next save dialog and remembers the folder it opened in.
void cancelSaveDialog(QString *openedIn)
{
    onNextModal([openedIn](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        // A failure here records the failure and returns from the callback only.
        QVERIFY(dialog);
        *openedIn = dialog->directory().absolutePath();
        dialog->reject();
    });
}

// Gives each graph a 320x240 size and a 100 by 10 range with auto-scaling off.
void setUp(XYGraphProbe &g)
{
    g.resize(320, 240);
    g.init("X", "Y", 100, 10, false, false);
}

} // namespace

class TestXYGraphWidgetExport : public QObject
{
    Q_OBJECT
private slots:
    void init() { XYGraphWidget::m_backGroundColor = QColor(0, 0, 128); }
    void cleanup() { XYGraphWidget::m_backGroundColor = QColor(Qt::black); }

    // A rotation of plus or minus 90 degrees swaps width and height in the expected pixmap size.
    void pixmapOfUnbufferedGraph_data()
    {
        QTest::addColumn<double>("rotation");
        QTest::addColumn<QSize>("size");
        QTest::newRow("upright") << 0.0 << QSize(320, 240);
        QTest::newRow("quarter turn") << 90.0 << QSize(240, 320);
        QTest::newRow("back quarter turn") << -90.0 << QSize(240, 320);
    }

    // Without double buffering, toPixmap renders directly, never emits painting, and still draws
    // the graph upright inside the rotated size. The pixel 3 in from the plot's bottom-left corner
    // must be the background colour.
    void pixmapOfUnbufferedGraph()
    {
        QFETCH(double, rotation);
        QFETCH(QSize, size);
        XYGraphProbe g;
        setUp(g);
        g.m_rotation = rotation;
        QSignalSpy painting(&g, &DoubleBufferedWidget::painting);
        std::unique_ptr<QPixmap> pixmap(g.toPixmap());
        QCOMPARE(pixmap->size(), size);
        QCOMPARE(painting.count(), 0);
        // Drawn unrotated over the whole pixmap.
        QVERIFY(g.m_graphRect.right() < size.width() && g.m_graphRect.bottom() < size.height());
        QCOMPARE(pixmap->toImage().pixelColor(g.m_graphRect.left() + 3, g.m_graphRect.bottom() - 3),
                 QColor(0, 0, 128));
    }

    // Nothing to render for a graph without area: an empty picture, which a
    // save then reports as failed.
    void pixmapOfGraphWithoutArea()
    {
        // Zero width leaves nothing to render, so the pixmap is null.
        XYGraphProbe g;
        setUp(g);
        g.resize(0, 150);
        std::unique_ptr<QPixmap> pixmap(g.toPixmap());
        QVERIFY(pixmap->isNull());
    }

    // With double buffering, toPixmap returns exactly the buffered picture, so its size stays
    // 320x240 despite the 90-degree rotation and the X-range selection.
    void pixmapOfBufferedGraphIsThePictureWithoutOverlay()
    {
        XYGraphProbe g;
        setUp(g);
        g.m_doubleBuffered = true;
        g.m_rotation = 90;
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        g.SetXRange(20, 60);
        std::unique_ptr<QPixmap> pixmap(g.toPixmap());
        QCOMPARE(pixmap->toImage(), g.m_pixmap.toImage());
        QCOMPARE(pixmap->size(), QSize(320, 240));

        XYGraphProbe plain;
        setUp(plain);
        plain.SetXRange(20, 60);
        plain.shown();
        std::unique_ptr<QPixmap> image(plain.toPixmap());
        const QImage picture = image->toImage();
        // The pixel column of data x 20, the start of the selected range; no pixel in the three
        // columns around it may be white.
        const int x = qRound(plain.calcWidgetPointF(QPointF(20, 0)).x());
        for (int y = plain.m_graphRect.top(); y <= plain.m_graphRect.bottom(); ++y)
            for (int c = x - 1; c <= x + 1; ++c)
                QVERIFY(picture.pixelColor(c, y) != QColor(Qt::white));
    }

    // The format follows the file suffix, regardless of case; QImageReader reports a .jpg file as
    // "jpeg".
    void saveImage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("png") << "graph.png" << QByteArray("png");
        QTest::newRow("jpg") << "graph.jpg" << QByteArray("jpeg");
        QTest::newRow("upper-case suffix") << "graph.PNG" << QByteArray("png");
    }

    void saveImage()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        TempWorkspace ws;
        const QString path = ws.mkdir("images") + "/" + name;
        XYGraphProbe g;
        setUp(g);
        graphtest::answerSaveDialog(path);
        g.onSave();
        QImageReader reader(path);
        QCOMPARE(reader.format(), format);
        QCOMPARE(reader.size(), QSize(320, 240));
        // A successful save records its folder, with a trailing slash, as the save directory.
        QCOMPARE(getSaveDir(), QFileInfo(path).absolutePath() + "/");

        // The next save of any graph opens in that folder.
        XYGraphProbe other;
        setUp(other);
        QString openedIn;
        cancelSaveDialog(&openedIn);
        other.onSave();
        QCOMPARE(openedIn, QFileInfo(path).absolutePath());
    }

    void failedSaveWarnsAndKeepsTheFolder()
    {
        // An unknown suffix makes the save fail: a "Save Image" warning must appear and be
        // answered, no file is created, and the save directory stays as it was.
        TempWorkspace ws;
        const QString before = getSaveDir();
        const QString path = ws.filePath("graph.unknown");
        XYGraphProbe g;
        setUp(g);
        ModalAnswerer answerer;
        // The callback queues the answer to the warning box that follows the save dialog.
        graphtest::answerSaveDialog(path, [&answerer] { answerer.answerNext("OK"); });
        g.onSave();
        QVERIFY(answerer.answered());
        QCOMPARE(answerer.title(), QString("Save Image"));
        QCOMPARE(answerer.text(), QString("Save %1 failed.").arg(path));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(getSaveDir(), before);
    }

    // Writing the image over an existing file fails for an unknown suffix;
    // the file that was there must survive.
    void failedSaveKeepsTheExistingFile()
    {
        // The earlier contents are written first and must still be there byte for byte after the
        // failed save.
        TempWorkspace ws;
        const QString path = ws.filePath("graph.unknown");
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("earlier data");
        }
        XYGraphProbe g;
        setUp(g);
        ModalAnswerer answerer;
        graphtest::answerSaveDialog(path, [&answerer] { answerer.answerNext("OK"); });
        g.onSave();
        QVERIFY(answerer.answered());
        QCOMPARE(answerer.text(), QString("Save %1 failed.").arg(path));
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("earlier data"));
    }

    // An empty path acts as a cancelled dialog: nothing is written and the save directory does not
    // change.
    void cancelledSaveDoesNothing()
    {
        XYGraphProbe g;
        setUp(g);
        const QString before = getSaveDir();
        graphtest::answerSaveDialog(QString());
        g.onSave();
        QCOMPARE(getSaveDir(), before);
    }

    // The printer is preset to write a PDF file, so accepting the dialog produces a file of more
    // than 100 bytes that starts with the PDF signature.
    void printIntoPdf()
    {
        TempWorkspace ws;
        const QString path = ws.filePath("graph.pdf");
        XYGraphProbe g;
        setUp(g);
        g.setTitle("Charge ch0");
        g.m_printer.setOutputFormat(QPrinter::PdfFormat);
        g.m_printer.setOutputFileName(path);
        onNextModal([](QWidget *w) {
            auto *dialog = qobject_cast<QPrintDialog *>(w);
            QVERIFY(dialog);
            dialog->accept();
        });
        g.onPrint();
        QFile pdf(path);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.size() > 100);
        QVERIFY(pdf.read(5) == "%PDF-");
    }

    // Rejecting the print dialog must leave no output file behind.
    void cancelledPrintWritesNothing()
    {
        TempWorkspace ws;
        const QString path = ws.filePath("graph.pdf");
        XYGraphProbe g;
        setUp(g);
        g.m_printer.setOutputFormat(QPrinter::PdfFormat);
        g.m_printer.setOutputFileName(path);
        onNextModal([](QWidget *w) {
            auto *dialog = qobject_cast<QPrintDialog *>(w);
            QVERIFY(dialog);
            dialog->reject();
        });
        g.onPrint();
        QVERIFY(!QFileInfo::exists(path));
    }
};

VZ_TEST_MAIN(TestXYGraphWidgetExport)
#include "tst_xygraphwidgetexport.moc"
