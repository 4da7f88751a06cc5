/*
 * Animates the eye beside the maker's logo on a 16 ms timer that runs only while the view is
 * visible. Each tick eases a remembered pointer position toward the cursor, places the pupil along
 * that direction, advances the lid state machine by one step and shows the single lid image for
 * the resulting state. Idle mode waits a random gap and then blinks once; blinking mode steps the
 * lid through closing, closed, opening and open once per blink; long-close mode holds it shut.
 * Mouse presses start blinks or a long close, and a press on the logo opens the maker's page.
 */
#include "morwenlogoview.h"

#include <QCursor>
#include <QDesktopServices>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QTime>

#include <cmath>

namespace {

constexpr int tickMs = 16;
constexpr int lidTicks = 2; // a lid image stays for this + 1 ticks
// randomGap yields 0 to 599 ticks, up to about 9.6 s at 16 ms per tick.
constexpr int maxIdleGap = 600;
constexpr int clicksBeforeLongClose = 4;
constexpr int longCloseTicks = 360;
constexpr int reopenTicks = 60;
// Within farDistance the pupil moves a tenth of the eased distance, e.g. 300 px gives 30 px.
// Beyond it the offset is fixed at 50, the same as 500 / 10, so there is no jump at the boundary.
constexpr double followDivisor = 10.0;
constexpr double farDistance = 500.0;
constexpr double maxPupilOffset = 50.0;

// Halves away from zero, as std::lround does.
int smooth(int old, int target)
{
    // The old value is weighted twice. From 0 toward 30 the result is 10, then 17 (50 / 3
    // rounded), so the pupil eases over several ticks instead of jumping.
    return int(std::lround((2.0 * old + target) / 3.0));
}

} // namespace

// The seed of 1 is replaced from the time of day on each show.
MorwenLogoView::MorwenLogoView(QWidget *parent) : QGraphicsView(parent), m_random(1)
{
    const QPixmap eyeBall(QStringLiteral(":/image/eye_ball.png"));
    auto *scene = new QGraphicsScene(this);
    m_eyeBall = scene->addPixmap(eyeBall);
    m_lidOpen = scene->addPixmap(QPixmap(QStringLiteral(":/image/frame_open.png")));
    m_lidHalf = scene->addPixmap(QPixmap(QStringLiteral(":/image/frame_half.png")));
    m_lidClosed = scene->addPixmap(QPixmap(QStringLiteral(":/image/frame_close.png")));
    m_logo = scene->addPixmap(QPixmap(QStringLiteral(":/image/logo.png")));
    m_logo->setPos(eyeBall.width(), 0);
    // The whole logo is a link, not only its painted strokes.
    m_logo->setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
    setScene(scene);

    // The eye image sits at the scene origin, so half its size is the eye centre in scene
    // coordinates.
    m_eyeCenterX = eyeBall.width() / 2;
    m_eyeCenterY = eyeBall.height() / 2;
    const QPoint center = mapFromScene(QPointF(m_eyeCenterX, m_eyeCenterY));
    m_pointerX = center.x();
    m_pointerY = center.y();

    m_timer.setInterval(tickMs);
    connect(&m_timer, &QTimer::timeout, this, &MorwenLogoView::drawEye);
}

QUrl MorwenLogoView::makerUrl()
{
    return QUrl(QStringLiteral("https://www.morwen.example/"));
}

void MorwenLogoView::showEvent(QShowEvent *event)
{
    // Scaled once so the scene's width fills the widget's width with the aspect ratio kept. The
    // width check avoids dividing by zero for an empty scene. The rect is stored so drawEye can
    // pin the scene to it, since a moved pupil would otherwise enlarge an unset scene rect.
    if (m_firstShow) {
        const QRectF rect = sceneRect();
        if (rect.width() > 0)
            scale(width() / rect.width(), width() / rect.width());
        m_firstShow = false;
        m_sceneRect = rect;
    }
    m_timer.start();
    m_random.seed(quint32(QTime::currentTime().msecsSinceStartOfDay()));
    QGraphicsView::showEvent(event);
}

void MorwenLogoView::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QGraphicsView::hideEvent(event);
}

// Scroll-bar movement is ignored, so the drawing stays where showEvent's scale put it.
void MorwenLogoView::scrollContentsBy(int, int) { }

void MorwenLogoView::drawEye()
{
    followPointer();
    scene()->setSceneRect(m_sceneRect);
    stepLids();
    showLid();
}

void MorwenLogoView::followPointer()
{
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    const int x = smooth(m_pointerX, pointer.x());
    const int y = smooth(m_pointerY, pointer.y());
    const QPoint center = mapFromScene(QPointF(m_eyeCenterX, m_eyeCenterY));
    const double dx = x - center.x();
    const double dy = y - center.y();
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d > 0) {
        const double length = d <= farDistance ? d / followDivisor : maxPupilOffset;
        m_eyeBall->setPos(dx / d * length, dy / d * length);
    } else {
        m_eyeBall->setPos(0, 0);
    }
    m_pointerX = x;
    m_pointerY = y;
}

int MorwenLogoView::randomGap()
{
    return int(m_random.generate() % maxIdleGap);
}

// Each call either spends one tick of m_countdown or makes one state change and sets a new
// countdown.
void MorwenLogoView::stepLids()
{
    if (m_countdown > 0) {
        --m_countdown;
        return;
    }
    switch (m_mode) {
    case modeIdle:
        m_mode = modeBlinking;
        m_blinksLeft = 1;
        break;
    // A blink increments the lid from lidOpen through lidClosing and lidClosed to lidOpening, and
    // the step after that reopens it. With m_blinksLeft 3 this runs three times before idling.
    case modeBlinking:
        if (m_lidState == lidOpening) {
            m_lidState = lidOpen;
            if (--m_blinksLeft > 0) {
                m_countdown = lidTicks;
            } else {
                m_mode = modeIdle;
                m_countdown = randomGap();
            }
        } else {
            ++m_lidState;
            m_countdown = lidTicks;
        }
        break;
    // Closing takes 3 ticks, the lid stays closed for m_longCloseLength + 1 ticks (about 5.8 s)
    // and opening holds 61 ticks. If the pointer is still over the eye, the lid closes again at
    // once; otherwise the eye idles.
    case modeLongClose:
        if (m_lidState == lidOpen) {
            m_lidState = lidClosing;
            m_countdown = lidTicks;
        } else if (m_lidState == lidClosing) {
            m_lidState = lidClosed;
            m_countdown = m_longCloseLength;
        } else if (m_lidState == lidClosed) {
            m_lidState = lidOpening;
            m_countdown = reopenTicks;
        } else {
            const QPointF pointer = mapToScene(mapFromGlobal(QCursor::pos()));
            if (m_eyeBall->contains(m_eyeBall->mapFromScene(pointer))) {
                m_lidState = lidClosing;
                m_countdown = 0;
            } else {
                m_mode = modeIdle;
                m_lidState = lidOpen;
                m_countdown = randomGap();
            }
        }
        break;
    }
}

void MorwenLogoView::showLid()
{
    m_lidOpen->setVisible(m_lidState == lidOpen);
    m_lidHalf->setVisible(m_lidState == lidClosing || m_lidState == lidOpening);
    m_lidClosed->setVisible(m_lidState == lidClosed);
}

void MorwenLogoView::mousePressEvent(QMouseEvent *event)
{
    QGraphicsView::mousePressEvent(event);
    const QPointF point = mapToScene(event->position().toPoint());

    // Presses act only in idle mode. Click n on the eye with n below 4 blinks n + 1 times.
    // m_eyeClicks is only ever incremented, so from the fourth click onward every click on the eye
    // starts a long close. A press elsewhere blinks once.
    if (m_mode == modeIdle) {
        if (m_eyeBall->contains(m_eyeBall->mapFromScene(point))) {
            ++m_eyeClicks;
            if (m_eyeClicks < clicksBeforeLongClose) {
                m_blinksLeft = m_eyeClicks + 1;
                m_mode = modeBlinking;
            } else {
                m_longCloseLength = longCloseTicks;
                m_mode = modeLongClose;
            }
        } else {
            m_mode = modeBlinking;
            m_blinksLeft = 1;
        }
        // A zero countdown makes the next tick act at once.
        m_countdown = 0;
    }
    // Checked in every mode, so the logo link works while the eye is animating.
    if (m_logo->contains(m_logo->mapFromScene(point)))
        QDesktopServices::openUrl(makerUrl());
}
