// XY2DGraphWidget: CSV, image and print exports.
#include "xy2dgraphwidget.h"

#include "colorbarwidget.h"
#include "vectorgraphwidget.h"
#include "xy2dgraphwidget_p.h"

#include "utils.h"

#include <QPainter>
#include <QPrintDialog>
#include <QSaveFile>
#include <QTextStream>

QPixmap *XY2DGraphWidget::toPixmap()
{
    QPixmap *pixmap = new QPixmap(size());
    pixmap->fill(palette().color(QPalette::Window));
    QPainter painter(pixmap);
    initPainter(&painter);
    paint(painter, nullptr);
    paintSelectedRect(painter);
    painter.setClipping(false);
    painter.drawPixmap(width() - m_colorBar->width(), m_colorBar->y(), m_colorBar->getPixmap());
    painter.end();
    return pixmap;
}

void XY2DGraphWidget::onSave()
{
    // toPixmap() adds the colour bar; the base saves through a temporary file
    // so a failed save keeps an earlier file of that name.
    XYGraphWidget::onSave();
}

void XY2DGraphWidget::onSaveCsv()
{
    vossig::saveCsvWithDialog(this, [this](const QString &path) {
        // Through a temporary file: a write that fails (full disk) keeps an
        // earlier file of that name and is reported.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
            return false;
        setSaveFilePath(path);
        // Row by row, so a large map never needs its whole text in memory.
        QTextStream out(&file);
        QString line;
        for (const QList<double> &row : m_rows) {
            line.clear();
            for (int c = 0; c < row.size(); ++c) {
                if (c > 0)
                    line += QLatin1Char(',');
                line += vossig::numberText(row[c]);
            }
            line += QLatin1Char('\n');
            out << line;
            if (out.status() != QTextStream::Ok)
                break;
        }
        out.flush();
        if (out.status() != QTextStream::Ok) {
            file.cancelWriting();
            return false;
        }
        return file.commit();
    });
}

void XY2DGraphWidget::onPrint()
{
    VectorGraphWidget *horz = cutGraph(m_cutXWindows);
    VectorGraphWidget *vert = cutGraph(m_cutYWindows);
    if (!horz || !vert) {
        XYGraphWidget::onPrint();
        return;
    }
    printComposite(horz, vert);
}

// The map with the horizontal projection above it and the vertical one to its
// right, their plot areas lined up, scaled onto one page.
void XY2DGraphWidget::printComposite(VectorGraphWidget *horz, VectorGraphWidget *vert)
{
    QPrintDialog dialog(&m_printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;

    // A buffered projection that has not been shown yet draws its picture now.
    horz->refreshPixmapIfRequired();
    vert->refreshPixmapIfRequired();
    QPixmap *pm = toPixmap();
    QPixmap *px = horz->toPixmap();
    QPixmap *py = vert->toPixmap();

    QSize tl, br;
    getMargin(tl, br);
    const int a = tl.width();
    const int b = tl.height();
    horz->getMargin(tl, br);
    const int c = tl.width();
    vert->getMargin(tl, br);
    const int e = tl.width();
    const int d = c - a;

    const int TW = pm->width() + py->width() + d;
    const int TH = pm->height() + px->height();

    QPainter painter;
    if (painter.begin(&m_printer)) {
        QRect V = painter.viewport();
        const int unit = std::min(V.height() / 10, V.width() / 10);
        QFont titleFont = painter.font();
        titleFont.setPointSize(16);
        painter.setFont(titleFont);
        painter.drawText(QRect(0, 0, V.width(), static_cast<int>(0.95 * unit)),
                         Qt::AlignHCenter | Qt::AlignVCenter | Qt::AlignBottom, m_title);

        V.adjust(unit, unit, -unit, -unit);
        QSize printSize(TW, TH);
        printSize.scale(V.size(), Qt::KeepAspectRatio);
        GRAPH_TRACE << "Viewport: " << V << " Print Size: " << printSize;

        painter.setViewport(V.x(), V.y(), printSize.width(), printSize.height());
        painter.setWindow(0, 0, TW, TH);
        painter.drawPixmap(std::max(0, d), px->height(), *pm);
        painter.drawPixmap(std::max(0, -d), 0, *px);
        painter.drawPixmap(pm->width(), px->height() + b - e, *py);
        painter.end();
    }
    delete pm;
    delete px;
    delete py;
}
