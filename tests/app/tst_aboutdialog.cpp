/*
 * Tests the about box: its texts, its embedded images, the eye animation of its logo view and its
 * buttons. Each test gets a fresh dialog from init, and the http and https handlers set in
 * initTestCase send every opened link to openUrl, which records it in m_opened, so no browser
 * starts. The animation tests call showThenHold, which shows the box and then hides the view to
 * stop its timer. Each tick then calls drawEye once, so lid states and counts come out the same on
 * every run. Helpers map the eye's and the logo's scene points into viewport coordinates and send
 * left presses there.
 */
#include "aboutdialog.h"
#include "morwenlogoview.h"

#include "formcheck.h"
#include "modalanswerer.h"
#include "testmain.h"

#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>

#include <cmath>
#include <memory>

class TestAboutDialog : public QObject
{
    Q_OBJECT
public slots:
    // Stands in for the browser.
    void openUrl(const QUrl &url) { m_opened.append(url); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void showsNameVersionAndNotice();
    void imagesAreEmbedded();
    void firstShowBlinksOnceAtOnce();
    void eyeClicksGiveLongerBlinksThenLongClose();
    void pointerOnEyeKeepsItClosing();
    void pressesDuringBlinkDoNothing();
    void otherPressBlinksOnce();
    void pupilFollowsPointer_data();
    void pupilFollowsPointer();
    void logoOpensMakerPageInAnyMode();
    void animationOnlyWhileShown();
    void closeAndAboutQtButtons();
    void formFitsDesignedSize();

private:
    // Looked up by object name on every call, so it always reaches the current test's dialog.
    MorwenLogoView *view() { return m_dialog->findChild<MorwenLogoView *>("graphicsView_morwen"); }
    // Shows the box once (the view takes its scale) and stops the timer, so
    // the test drives the ticks itself.
    void showThenHold();
    // One call of drawEye is one animation frame; every tick count below counts these calls.
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            view()->drawEye();
    }
    // Ticks until the eye is idle again; returns how many blinks were seen.
    int blinksUntilIdle(int maxTicks);
    // Treats the ball pixmap's centre as a scene point, which holds while the ball sits at the
    // scene origin; for the 349x292 image that is scene point (174, 146).
    QPoint eyeCenterInView()
    {
        const QPixmap ball = view()->eyeBallItem()->pixmap();
        return view()->mapFromScene(QPointF(ball.width() / 2, ball.height() / 2));
    }
    // The press goes to the viewport, where a graphics view takes its mouse input, with the
    // matching global position.
    void press(const QPoint &pos)
    {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(pos),
                          QPointF(view()->viewport()->mapToGlobal(pos)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(view()->viewport(), &event);
    }
    // Maps the logo's centre through the scene, because the logo item sits at scene x 349 rather
    // than at the origin.
    QPoint logoInView()
    {
        const QGraphicsPixmapItem *logo = view()->logoItem();
        return view()->mapFromScene(logo->mapToScene(logo->boundingRect().center()));
    }
    // Lid images shown: exactly one from the first tick on.
    QString visibleLid();
    // Keeps the pointer off the eye, so neither pupil tracking nor the eye's own pointer check
    // reacts to it.
    void pointerAway() { QCursor::setPos(0, 0); }

    // Reset in cleanup, so each test's dialog is destroyed before the next one is built.
    std::unique_ptr<AboutDialog> m_dialog;
    QList<QUrl> m_opened;
};

void TestAboutDialog::initTestCase()
{
    // The handler is called by slot name, so openUrl must stay a slot that takes a QUrl.
    QDesktopServices::setUrlHandler("https", this, "openUrl");
    QDesktopServices::setUrlHandler("http", this, "openUrl");
}

void TestAboutDialog::cleanupTestCase()
{
    // Removed so the handlers do not outlive this object.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
}

void TestAboutDialog::init()
{
    m_opened.clear();
    m_dialog = std::make_unique<AboutDialog>();
    // A fixed place on screen, so the global positions used for the pointer stay the same from run
    // to run.
    m_dialog->move(400, 300);
    pointerAway();
}

void TestAboutDialog::cleanup()
{
    m_dialog.reset();
}

void TestAboutDialog::showThenHold()
{
    m_dialog->show();
    view()->hide();
    QVERIFY(!view()->isAnimating());
}

// Returns -1 when the eye is not idle again within maxTicks.
int TestAboutDialog::blinksUntilIdle(int maxTicks)
{
    int blinks = 0;
    int lastLid = view()->lidState();
    for (int i = 0; i < maxTicks; ++i) {
        tick();
        // Counts only the change into the closed state, so a lid held closed for 3 ticks counts as
        // one blink.
        if (view()->lidState() == MorwenLogoView::lidClosed && lastLid != MorwenLogoView::lidClosed)
            ++blinks;
        lastLid = view()->lidState();
        if (view()->mode() == MorwenLogoView::modeIdle)
            return blinks;
    }
    return -1;
}

QString TestAboutDialog::visibleLid()
{
    const QList<QGraphicsItem *> items = view()->scene()->items(Qt::AscendingOrder);
    // Scene order: eye ball, open lid, half lid, closed lid, logo.
    QString shown;
    const QStringList names = { "ball", "open", "half", "closed", "logo" };
    // Indices 1 to 3 are the lids; if two were visible at once, the names would join, for example
    // "openhalf", and the caller's comparison would fail.
    for (int i = 1; i <= 3; ++i) {
        if (items.at(i)->isVisible())
            shown += names.at(i);
    }
    return shown;
}

void TestAboutDialog::showsNameVersionAndNotice()
{
    QCOMPARE(m_dialog->windowTitle(), QString("About"));
    QCOMPARE(m_dialog->findChild<QLabel *>("label")->text(), QString("<h1>Tarvel Veruzoz</h1>"));
    QFile version(":/version/version.txt");
    QVERIFY(version.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(version.readAll());
    // The version file must hold three dot-separated numbers, and the label must wrap exactly that
    // text in h2 tags.
    QVERIFY2(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(text).hasMatch(), qPrintable(text));
    QCOMPARE(m_dialog->findChild<QLabel *>("label_version")->text(), "<h2>" + text + "</h2>");

    auto *notice = m_dialog->findChild<QLabel *>("label_3");
    QVERIFY(notice->openExternalLinks());
    QVERIFY(notice->text().contains("href=\"" + MorwenLogoView::makerUrl().toString() + "\""));
    QCOMPARE(MorwenLogoView::makerUrl().scheme(), QString("https"));
    QCOMPARE(m_dialog->findChild<QLabel *>("label_4")->text(), QString("This software uses Qt LGPL."));
}

void TestAboutDialog::imagesAreEmbedded()
{
    // The eye images share 349x292 and the logo is 331 wide; with the logo at x 349 the scene is
    // 680 wide, which gives the 380/680 scale checked in animationOnlyWhileShown.
    const QList<QPair<QString, QSize>> images = { { "logo", QSize(331, 292) },
                                                  { "eye_ball", QSize(349, 292) },
                                                  { "frame_open", QSize(349, 292) },
                                                  { "frame_half", QSize(349, 292) },
                                                  { "frame_close", QSize(349, 292) } };
    for (const auto &image : images)
        QCOMPARE(QPixmap(":/image/" + image.first + ".png").size(), image.second);
    QCOMPARE(view()->logoItem()->pos(), QPointF(349, 0));
    // Five items: the ball, three lids and the logo.
    QCOMPARE(view()->scene()->items().size(), 5);
}

void TestAboutDialog::firstShowBlinksOnceAtOnce()
{
    showThenHold();
    QCOMPARE(view()->mode(), int(MorwenLogoView::modeIdle));
    QCOMPARE(view()->countdown(), 0);

    // Tick 1 starts the blink; the lids then hold 3 ticks each.
    QStringList lids;
    // Eleven ticks cover one blink: 1 tick still open, 3 half, 3 closed, 3 half, then open again.
    for (int i = 0; i < 11; ++i) {
        tick();
        lids << visibleLid();
    }
    QCOMPARE(lids,
             QStringList({ "open", "half", "half", "half", "closed", "closed", "closed", "half", "half",
                           "half", "open" }));
    QCOMPARE(view()->mode(), int(MorwenLogoView::modeIdle));
    // After the blink, the idle countdown is set to somewhere below 600 ticks.
    QVERIFY(view()->countdown() >= 0 && view()->countdown() < 600);
}

void TestAboutDialog::eyeClicksGiveLongerBlinksThenLongClose()
{
    showThenHold();
    QCOMPARE(blinksUntilIdle(20), 1);
    // Each eye click adds a blink: the first click gives 2 blinks, the third gives 4.
    for (int clicks = 1; clicks <= 3; ++clicks) {
        press(eyeCenterInView());
        QCOMPARE(view()->eyeClicks(), clicks);
        // A countdown of 0 means the next tick starts the blinks at once.
        QCOMPARE(view()->countdown(), 0);
        QCOMPARE(blinksUntilIdle(100), clicks + 1);
    }

    // The fourth click starts the long close instead of more blinks.
    press(eyeCenterInView());
    QCOMPARE(view()->mode(), int(MorwenLogoView::modeLongClose));
    tick(4); // half lid for 3 ticks, then closed
    QCOMPARE(view()->lidState(), int(MorwenLogoView::lidClosed));
    int closedTicks = 0;
    while (view()->lidState() == MorwenLogoView::lidClosed && closedTicks < 1000) {
        tick();
        ++closedTicks;
    }
    // After the 4 ticks, the lid stays closed for 361 more, then shows half for 60 ticks; the 61st
    // tick opens it and ends the mode.
    QCOMPARE(closedTicks, 361);
    QCOMPARE(visibleLid(), QString("half"));
    tick(61);
    QCOMPARE(view()->mode(), int(MorwenLogoView::modeIdle));
    QCOMPARE(visibleLid(), QString("open"));
}

void TestAboutDialog::pointerOnEyeKeepsItClosing()
{
    showThenHold();
    QCOMPARE(blinksUntilIdle(20), 1);
    for (int clicks = 1; clicks <= 3; ++clicks) {
        press(eyeCenterInView());
        QVERIFY(blinksUntilIdle(100) > 0);
    }
    press(eyeCenterInView());
    QCursor::setPos(view()->viewport()->mapToGlobal(eyeCenterInView()));
    // These ticks bring the lid to the end of its half-open phase; with the pointer on the eye,
    // the next tick closes it again instead of opening it.
    tick(4 + 361 + 60);
    QCOMPARE(view()->lidState(), int(MorwenLogoView::lidOpening));
    tick();
    QCOMPARE(view()->lidState(), int(MorwenLogoView::lidClosing));
    QCOMPARE(view()->mode(), int(MorwenLogoView::modeLongClose));
}

void TestAboutDialog::pressesDuringBlinkDoNothing()
{
    showThenHold();
    // Tick 3 falls within the first half-lid phase, so the eye is mid-blink.
    tick(3);
    QCOMPARE(view()->mode(), int(MorwenLogoView::modeBlinking));
    const int countdown = view()->countdown();
    press(eyeCenterInView());
    QCOMPARE(view()->eyeClicks(), 0);
    QCOMPARE(view()->countdown(), countdown);
    QCOMPARE(blinksUntilIdle(20), 1);
}

void TestAboutDialog::otherPressBlinksOnce()
{
    showThenHold();
    QCOMPARE(blinksUntilIdle(20), 1);
    press(QPoint(2, 2)); // a corner of the view, off the eye and the logo
    QCOMPARE(view()->mode(), int(MorwenLogoView::modeBlinking));
    // A press elsewhere asks for exactly one blink and does not count as an eye click.
    QCOMPARE(view()->blinksLeft(), 1);
    QCOMPARE(view()->eyeClicks(), 0);
    QCOMPARE(blinksUntilIdle(20), 1);
    QVERIFY(m_opened.isEmpty());
}

void TestAboutDialog::pupilFollowsPointer_data()
{
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<double>("length");
    // The rows expect the pupil to move a tenth of the pointer's distance, capped at 50 for the
    // far row, which is about 566 pixels away.
    QTest::newRow("far") << QPoint(-400, -400) << 50.0;
    QTest::newRow("100 pixels") << QPoint(0, 100) << 10.0;
    QTest::newRow("on the centre") << QPoint(0, 0) << 0.0;
}

void TestAboutDialog::pupilFollowsPointer()
{
    QFETCH(QPoint, offset);
    QFETCH(double, length);
    showThenHold();
    QCursor::setPos(view()->viewport()->mapToGlobal(eyeCenterInView() + offset));
    // Fails at once where the platform does not honour moving the cursor, rather than measuring a
    // wrong position.
    QCOMPARE(QCursor::pos(), view()->viewport()->mapToGlobal(eyeCenterInView() + offset));
    // Sixty ticks give the smoothed pointer time to settle.
    tick(60);
    const QPointF pos = view()->eyeBallItem()->pos();
    // The smoothed pointer may stop a pixel short of the pointer on each axis.
    QVERIFY2(std::abs(std::hypot(pos.x(), pos.y()) - length) <= std::sqrt(2.0) / 10 + 0.01,
             qPrintable(QString("%1,%2").arg(pos.x()).arg(pos.y())));
    if (length > 0) {
        // Only the x direction is checked; for the 100-pixel row it must be 0.
        const double dirX = offset.x() / std::hypot(offset.x(), offset.y());
        QVERIFY(std::abs(pos.x() / length - dirX) < 0.02);
    }
}

void TestAboutDialog::logoOpensMakerPageInAnyMode()
{
    showThenHold();
    press(logoInView()); // idle: the eye blinks and the page opens
    QCOMPARE(m_opened, QList<QUrl>({ MorwenLogoView::makerUrl() }));
    tick(3);
    QCOMPARE(view()->mode(), int(MorwenLogoView::modeBlinking));
    press(logoInView());
    QCOMPARE(m_opened.size(), 2);
}

void TestAboutDialog::animationOnlyWhileShown()
{
    m_dialog->show();
    // Waits for exposure so the show handling has started the animation.
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    QVERIFY(view()->isAnimating());
    // Waits until the animation has moved the eye out of its resting open-and-idle state.
    QTRY_VERIFY(view()->lidState() != MorwenLogoView::lidOpen || view()->mode() != MorwenLogoView::modeIdle);
    const QTransform scaled = view()->transform();
    // The view's 380 pixels of width divided by the 680-pixel-wide scene.
    QCOMPARE(scaled.m11(), 380.0 / 680.0);

    m_dialog->hide();
    QVERIFY(!view()->isAnimating());
    m_dialog->show();
    QVERIFY(view()->isAnimating());
    // A second show must not scale the view again.
    QCOMPARE(view()->transform(), scaled); // scaled once only
}

void TestAboutDialog::closeAndAboutQtButtons()
{
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    // Answers the About Qt box so its modal loop returns and the click completes.
    ModalAnswerer answerer;
    answerer.answerNext();
    QTest::mouseClick(m_dialog->findChild<QPushButton *>("pushButton_aboutQt"), Qt::LeftButton);
    QVERIFY(answerer.answered());
    QCOMPARE(answerer.title(), QString("About Qt"));

    QTest::mouseClick(m_dialog->findChild<QPushButton *>("pushButton_close"), Qt::LeftButton);
    QVERIFY(!m_dialog->isVisible());
    QVERIFY(!view()->isAnimating());
}

void TestAboutDialog::formFitsDesignedSize()
{
    QCOMPARE(m_dialog->size(), QSize(425, 401));
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    // Showing the box must not change its designed size.
    QCOMPARE(m_dialog->size(), QSize(425, 401));
    QCOMPARE(view()->size(), QSize(380, 186));
    QCOMPARE(formcheck::clippedWidgets(m_dialog.get()), QStringList());
    // The whole scene (eye and logo) fits the view.
    const QRect shown = view()->mapFromScene(view()->sceneRect()).boundingRect();
    // The one-pixel margin allows for rounding when the scene rectangle is mapped into the view.
    QVERIFY2(view()->viewport()->rect().adjusted(-1, -1, 1, 1).contains(shown),
             qPrintable(QString("%1x%2").arg(shown.width()).arg(shown.height())));
    QVERIFY(formcheck::saveShot(m_dialog.get(), "about"));
}

VZ_TEST_MAIN(TestAboutDialog)
#include "tst_aboutdialog.moc"
