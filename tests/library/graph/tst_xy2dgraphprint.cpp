#include "tempworkspace.h"
#include "testmain.h"
#include "xy2dgraphprobe.h"

#include <QPrintDialog>
#include <QRegularExpression>

// Printing runs in its own process: the print dialog loads the platform's
// print libraries, and a long test process after that trips the leak
// checker's thread-local scan.

namespace {

// 4 rows x 5 columns of ones, one axis unit per cell, view 0..5 x 0..4.
void fillOnes(XY2DGraphProbe &g)
{
    g.setUpView(5, 4);
    for (int r = 0; r < 4; ++r)
        g.setData(r, QList<double>(5, 1.0), 1, r == 3);
}

// Debug lines written while fn runs.
QStringList captureDebug(const std::function<void()> &fn)
{
    static QStringList *sink = nullptr;
    QStringList lines;
    sink = &lines;
    QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
              if (sink)
                  sink->append(m);
          });
    fn();
    qInstallMessageHandler(previous);
    sink = nullptr;
    return lines;
}

} // namespace

class TestXY2DGraphPrint : public QObject
{
    Q_OBJECT
private slots:
    void compositePrint()
    {
        TempWorkspace ws;
        const QString path = ws.filePath("map.pdf");
        XY2DGraphProbe g;
        g.resize(400, 300);
        g.setTitle("Q-V ch0");
        fillOnes(g);
        g.m_cutAction->setChecked(true);
        VectorGraphWidget *h = g.cutGraph(false);
        VectorGraphWidget *v = g.cutGraph(true);
        // The buffered vertical projection gets no paint event before the
        // print, as one not shown yet: it has no picture of its own.
        v->setUpdatesEnabled(false);
        g.m_printer.setOutputFormat(QPrinter::PdfFormat);
        g.m_printer.setOutputFileName(path);
        onNextModal([](QWidget *w) {
            auto *dialog = qobject_cast<QPrintDialog *>(w);
            QVERIFY(dialog);
            dialog->accept();
        });
        const QStringList lines = captureDebug([&] { g.onPrint(); });
        const QString line = lines.filter("Print Size").value(0);
        const QRegularExpressionMatch m
            = QRegularExpression(R"(Viewport: QRect\((\d+),(\d+) (\d+)x(\d+)\))").match(line);
        QVERIFY2(!line.isEmpty(), qPrintable(lines.join('\n')));
        QCOMPARE(line.count("Size: QSize"), 1); // the composite names no single image size
        // Each projection is printed whole, also one never shown: its picture
        // is as large as its window, whatever was painted before.
        std::unique_ptr<QPixmap> pm(g.toPixmap());
        QSize tl, br;
        g.getMargin(tl, br);
        const int a = tl.width();
        h->getMargin(tl, br);
        const int d = tl.width() - a;
        const QSize total(pm->width() + v->width() + d, pm->height() + h->height());

        QVERIFY2(m.hasMatch(), qPrintable(line));
        // The viewport is the page less the margin unit on each side.
        QCOMPARE(m.captured(1).toInt(), m.captured(2).toInt());
        QSize scaled = total;
        scaled.scale(QSize(m.captured(3).toInt(), m.captured(4).toInt()), Qt::KeepAspectRatio);
        QVERIFY2(line.endsWith(QString("Print Size: QSize(%1, %2)").arg(scaled.width()).arg(scaled.height())),
                 qPrintable(line));
        QFile pdf(path);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray content = pdf.readAll();
        QVERIFY(content.startsWith("%PDF-"));
        // The map and both projections, each a picture of its own.
        QCOMPARE(content.count("/Subtype /Image"), 3);
    }

    void printWithOneWindowClosedPrintsTheMapAlone()
    {
        TempWorkspace ws;
        XY2DGraphProbe g;
        g.resize(400, 300);
        fillOnes(g);
        g.m_cutAction->setChecked(true);
        g.cutGraph(true)->window()->close();
        g.m_printer.setOutputFormat(QPrinter::PdfFormat);
        g.m_printer.setOutputFileName(ws.filePath("map.pdf"));
        onNextModal([](QWidget *w) { static_cast<QDialog *>(w)->accept(); });
        const QStringList lines = captureDebug([&] { g.onPrint(); });
        QCOMPARE(lines.filter("Print Size").value(0).count("Size: QSize"), 2);
        QVERIFY(QFileInfo::exists(ws.filePath("map.pdf")));
    }
};

VZ_TEST_MAIN(TestXY2DGraphPrint)
#include "tst_xy2dgraphprint.moc"
