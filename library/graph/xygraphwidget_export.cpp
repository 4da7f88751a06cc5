// Image save and print of XYGraphWidget.
#include "xygraphwidget.h"

#include "graphcommon_p.h"
#include "xygraphwidget_p.h"

#include "utils.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QSaveFile>

#include <algorithm>

using vossig::equalDouble;

namespace {

// Writes the picture through a temporary file, the format following the
// suffix: a failed write (unknown suffix, full disk) leaves any earlier file
// of that name as it was.
// Writes the picture through a temporary file, the format following the
// suffix: a failed write (unknown suffix, full disk) leaves any earlier file
// of that name as it was.
bool savePicture(const QPixmap &pixmap, const QString &path)
{
    const QByteArray format = QFileInfo(path).suffix().toLatin1();
    QSaveFile file(path);
    if (format.isEmpty() || !file.open(QIODevice::WriteOnly))
        return false;
    if (!pixmap.save(&file, format.constData())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

QPixmap *XYGraphWidget::toPixmap()
{
    if (m_doubleBuffered)
        return new QPixmap(m_pixmap);

    QSize size = this->size();
    if (equalDouble(m_rotation, 90.0) || equalDouble(m_rotation, -90.0))
        size.transpose();
    QPixmap *pixmap = new QPixmap(size);
    if (pixmap->isNull())
        return pixmap; // no area, no picture
    pixmap->fill(palette().color(QPalette::Window));
    QPainter painter(pixmap);
    initPainter(&painter);
    paint(painter, nullptr);
    painter.end();
    return pixmap;
}

void XYGraphWidget::onSave()
{
    const QString path
        = QFileDialog::getSaveFileName(this, tr("Save"), getSaveDir(), tr("Images (*.png *.jpg)"));
    if (path.isEmpty())
        return;

    QPixmap *pixmap = toPixmap();
    const bool saved = savePicture(*pixmap, path);
    delete pixmap;
    if (!saved) {
        QMessageBox::warning(this, "Save Image", QString("Save %1 failed.").arg(path), QMessageBox::Ok);
        return;
    }
    setSaveFilePath(path);
}

void XYGraphWidget::onPrint()
{
    QPrintDialog dialog(&m_printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;

    QPixmap *pixmap = toPixmap();
    QPainter painter;
    if (!painter.begin(&m_printer)) {
        delete pixmap;
        return;
    }
    QRect viewport = painter.viewport();
    const int margin = std::min(viewport.height() / 10, viewport.width() / 10);

    QFont titleFont = painter.font();
    titleFont.setPointSize(16);
    painter.setFont(titleFont);
    painter.drawText(QRect(0, 0, viewport.width(), static_cast<int>(0.95 * margin)),
                     Qt::AlignBottom | Qt::AlignVCenter | Qt::AlignHCenter, m_title);

    viewport.adjust(margin, margin, -margin, -margin);
    QSize printSize = pixmap->size();
    printSize.scale(viewport.size(), Qt::KeepAspectRatio);
    GRAPH_TRACE << "Viewport: " << viewport << " Size: " << pixmap->size() << " Print Size: " << printSize;

    painter.setViewport(viewport.x(), viewport.y(), printSize.width(), printSize.height());
    painter.setWindow(pixmap->rect());
    painter.drawPixmap(0, 0, *pixmap);
    delete pixmap;
    painter.end();
}
