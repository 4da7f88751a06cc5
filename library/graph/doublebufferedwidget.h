#ifndef DOUBLEBUFFEREDWIDGET_H
#define DOUBLEBUFFEREDWIDGET_H

#include "vossigglobal.h"

#include <QPixmap>
#include <QWidget>

class QPainter;
class QPaintEvent;
class QResizeEvent;

// Base of every drawn widget of the library. A subclass draws its whole face
// in paint(); with m_doubleBuffered set that drawing goes into an off-screen
// pixmap that is redrawn only after refreshPixmap() or a resize, and is
// otherwise copied to the screen unchanged.
class VOSSIG_EXPORT DoubleBufferedWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DoubleBufferedWidget(QWidget *parent);
    ~DoubleBufferedWidget() override;

    // Marks the picture stale and schedules a paint event; never draws.
    void refreshPixmap();
    // Redraws the off-screen picture now when buffered and stale.
    void refreshPixmapIfRequired();

    // Owners that create graphs of other classes set these right after
    // construction (the fields themselves are protected).
    void setDoubleBuffered(bool on) { m_doubleBuffered = on; }
    bool isDoubleBuffered() const { return m_doubleBuffered; }
    void setRotation(double degrees) { m_rotation = degrees; }
    double rotation() const { return m_rotation; }

signals:
    void painting();
    void painted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    // Draws the whole widget. rect is null when the target is the widget's
    // own rectangle, otherwise the (rotated) rectangle to fill.
    virtual void paint(QPainter &painter, QRect *rect) = 0;

    QPixmap m_pixmap;
    bool m_doubleBuffered;
    double m_rotation;
    bool m_dirty;
};

#endif // DOUBLEBUFFEREDWIDGET_H
