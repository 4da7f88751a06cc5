#ifndef GRAPHIMAGE_H
#define GRAPHIMAGE_H

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QMargins>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <algorithm>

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

#endif // GRAPHIMAGE_H
