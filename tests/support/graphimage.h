#ifndef GRAPHIMAGE_H
#define GRAPHIMAGE_H

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QMargins>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <memory>

// Where an XY graph lays out its plot rectangle, from its font: the widest Y
// label with its tick and gap on the left, one line above (two with a Y axis
// name), half the last X label on the right, and the X labels and the X name
// below. labelsY are the Y label texts as drawn, lastX the text of the X
// axis maximum.
inline QRect expectedPlotRect(const QWidget &graph, const QStringList &labelsY, const QString &lastX,
                              bool hasNameY, const QMargins &margins = QMargins())
{
    const QFontMetrics fm(graph.font());
    const int cw = fm.averageCharWidth();
    const int ch = fm.height();
    const QRect A = graph.rect().marginsRemoved(margins);
    int widestY = 0;
    for (const QString &text : labelsY)
        widestY = std::max(widestY, fm.horizontalAdvance(text));
    return QRect(
        QPoint(A.left() + widestY + 10, A.top() + (hasNameY ? 2 * ch : ch)),
        QPoint(A.right() - (cw * static_cast<int>(lastX.length()) / 2 + 5), A.bottom() - (2 * ch + 5)));
}

// Where a colour lies in an image: its topmost row (the image height when it
// is absent) and whether every pixel of it is inside the given rectangle.
struct ColourExtent
{
    int top;
    bool inside;
};

inline ColourExtent colourExtent(const QImage &image, const QColor &colour, const QRect &inside)
{
    ColourExtent e { image.height(), true };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) {
                e.inside = e.inside && inside.contains(x, y);
                e.top = std::min(e.top, y);
            }
    return e;
}

// A graph drawn as its unbuffered screen path does: paint into an image of
// the given size on the widgets' light grey face. Probes hand in their
// protected paint(), e.g. [this](QPainter &p) { paint(p, nullptr); }.
template<typename Paint> QImage paintedImage(const QSize &size, Paint paint)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(Qt::lightGray));
    QPainter painter(&image);
    paint(painter);
    painter.end();
    return image;
}

// The picture a graph exports (its toPixmap()), as an image.
template<typename Graph> QImage exportedImage(Graph &graph)
{
    std::unique_ptr<QPixmap> pixmap(graph.toPixmap());
    return pixmap->toImage();
}

// Whether a colour appears in column x between rows y0 and y1, either order.
inline bool columnHas(const QImage &image, int x, int y0, int y1, const QColor &colour)
{
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
        if (image.pixelColor(x, y) == colour)
            return true;
    }
    return false;
}

// How many pixels of row y from x0 to x1 have the colour.
inline int countInRow(const QImage &image, int y, int x0, int x1, const QColor &colour)
{
    int n = 0;
    for (int x = x0; x <= x1; ++x)
        n += image.pixelColor(x, y) == colour;
    return n;
}

// How many pixels of column x from y0 to y1 have the colour.
inline int countInColumn(const QImage &image, int x, int y0, int y1, const QColor &colour)
{
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        n += image.pixelColor(x, y) == colour;
    return n;
}

#endif // GRAPHIMAGE_H
