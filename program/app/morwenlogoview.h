#ifndef MORWENLOGOVIEW_H
#define MORWENLOGOVIEW_H

#include <QGraphicsView>
#include <QRandomGenerator>
#include <QRectF>
#include <QTimer>
#include <QUrl>

class QGraphicsPixmapItem;

// The maker's logo beside an eye whose pupil follows the pointer. The eye
// blinks now and then, blinks back when clicked and closes for a while when
// clicked too often. A click on the logo opens the maker's web page.
class MorwenLogoView : public QGraphicsView
{
    Q_OBJECT
public:
    enum LidState { lidOpen = 0, lidClosing = 1, lidClosed = 2, lidOpening = 3 };
    enum Mode { modeIdle = 0, modeBlinking = 1, modeLongClose = 2 };

    explicit MorwenLogoView(QWidget *parent = nullptr);

    // The maker's web page, also linked from the about box's notice.
    static QUrl makerUrl();

    int lidState() const { return m_lidState; }
    int mode() const { return m_mode; }
    int countdown() const { return m_countdown; }
    int blinksLeft() const { return m_blinksLeft; }
    int eyeClicks() const { return m_eyeClicks; }
    bool isAnimating() const { return m_timer.isActive(); }
    QGraphicsPixmapItem *eyeBallItem() const { return m_eyeBall; }
    QGraphicsPixmapItem *logoItem() const { return m_logo; }

public slots:
    void drawEye();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void followPointer();
    void stepLids();
    void showLid();
    int randomGap();

    QGraphicsPixmapItem *m_logo;
    QGraphicsPixmapItem *m_eyeBall;
    QGraphicsPixmapItem *m_lidOpen;
    QGraphicsPixmapItem *m_lidHalf;
    QGraphicsPixmapItem *m_lidClosed;
    bool m_firstShow = true;
    int m_eyeCenterX;
    int m_eyeCenterY;
    QRectF m_sceneRect;
    int m_pointerX;
    int m_pointerY;
    QTimer m_timer;
    int m_lidState = lidOpen;
    int m_countdown = 0;
    int m_mode = modeIdle;
    int m_blinksLeft = 0;
    int m_longCloseLength = 0;
    int m_eyeClicks = 0;
    QRandomGenerator m_random;
};

#endif // MORWENLOGOVIEW_H
