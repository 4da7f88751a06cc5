// XY2DGraphWidget: the process-wide colour table, its presets and pickers,
// and the colour-bar menu.
#include "xy2dgraphwidget.h"

#include "colorbarwidget.h"

#include <QAction>
#include <QColorDialog>
#include <QMenu>
#include <QPixmap>

// Places the five stored colours at evenly spaced stops of the colour bar, min at 0.0 through max
// at 1.0, so the bar's gradient runs min, half-min, half, half-max, max. It only hands the stops
// over; updatePattern redraws afterwards.
void XY2DGraphWidget::handStopsToColorBar()
{
    m_colorBar->updatePos(0.0, colMin);
    m_colorBar->updatePos(0.25, colHalfMin);
    m_colorBar->updatePos(0.5, colHalf);
    m_colorBar->updatePos(0.75, colHalfMax);
    m_colorBar->updatePos(1.0, colMax);
}

// Every colour change in this file ends here. The stops reach the bar before its pixmap is
// rebuilt, so the bar never redraws from old colours. The map's pixmap follows, and
// onColorBarChanged is emitted last, once both pictures show the new colours.
void XY2DGraphWidget::updatePattern()
{
    handStopsToColorBar();
    m_colorBar->refreshPixmap();
    refreshPixmap();
    emit onColorBarChanged(this);
}

bool XY2DGraphWidget::updateColor(QColor max, QColor halfMax, QColor half, QColor halfMin, QColor min,
                                  QColor background)
{
    // All or nothing: one invalid stop rejects the whole set with false and leaves every colour as
    // it was.
    if (!max.isValid() || !halfMax.isValid() || !half.isValid() || !halfMin.isValid() || !min.isValid())
        return false;
    colMax = max;
    colHalfMax = halfMax;
    colHalf = half;
    colHalfMin = halfMin;
    colMin = min;
    // The background is optional: an invalid one keeps the current background while the five stops
    // still change.
    if (background.isValid())
        m_backGroundColor = background;
    updatePattern();
    return true;
}

// Arguments run from the max stop down to the min stop, each a colour string parsed by
// QColor::fromString. The background is left alone, and the whole set is redrawn once at the end.
void XY2DGraphWidget::setPattern(const char *max, const char *halfMax, const char *half, const char *halfMin,
                                 const char *min)
{
    colMax = QColor::fromString(QLatin1String(max));
    colHalfMax = QColor::fromString(QLatin1String(halfMax));
    colHalf = QColor::fromString(QLatin1String(half));
    colHalfMin = QColor::fromString(QLatin1String(halfMin));
    colMin = QColor::fromString(QLatin1String(min));
    updatePattern();
}

void XY2DGraphWidget::onPatternRainbow1()
{
    // Each preset only names five stops, max first, and leaves the background untouched.
    setPattern("#ff0000", "#ffff00", "#00ff00", "#0000ff", "#000000");
}

void XY2DGraphWidget::onPatternRainbow2()
{
    setPattern("#ff0000", "#ffff00", "#00ff00", "#0000ff", "#ff00ff");
}

void XY2DGraphWidget::onPatternGrays()
{
    setPattern("#ffffff", "#c0c0c0", "#808080", "#404040", "#000000");
}

void XY2DGraphWidget::onPatternBlueRedGreen()
{
    setPattern("#00ff00", "#808000", "#ff0000", "#800080", "#0000ff");
}

void XY2DGraphWidget::onPatternRedWhiteBlue()
{
    setPattern("#0000ff", "#8080ff", "#ffffff", "#ff8080", "#ff0000");
}

void XY2DGraphWidget::onPatternCyanMagenta()
{
    setPattern("#ff00ff", "#c040ff", "#8080ff", "#40c0ff", "#00ffff");
}

void XY2DGraphWidget::onPatternYellowHot()
{
    setPattern("#ffffff", "#ffff00", "#ff0000", "#800000", "#000000");
}

void XY2DGraphWidget::onPatternBlue()
{
    setPattern("#ffffff", "#c0c0ff", "#0000ff", "#000080", "#000000");
}

void XY2DGraphWidget::onColorReverse()
{
    // Swapping the outer pair and the inner pair mirrors the gradient end for end while half stays
    // in the middle, so a second reverse restores the original order.
    std::swap(colMax, colMin);
    std::swap(colHalfMax, colHalfMin);
    updatePattern();
}

// color is one of the member colours passed by reference, so the pick is written straight into
// that stop or the background. Cancelling the dialog returns an invalid colour; then nothing
// changes and nothing is redrawn.
void XY2DGraphWidget::pickColor(QColor &color, const QString &title)
{
    const QColor picked = QColorDialog::getColor(color, this, title);
    if (!picked.isValid())
        return;
    color = picked;
    updatePattern();
}

void XY2DGraphWidget::onMinColor()
{
    pickColor(colMin, "Min Color");
}

void XY2DGraphWidget::onHalfMinColor()
{
    pickColor(colHalfMin, "Half Min Color");
}

void XY2DGraphWidget::onHalfColor()
{
    pickColor(colHalf, "Half Color");
}

void XY2DGraphWidget::onHalfMaxColor()
{
    pickColor(colHalfMax, "Half Max Color");
}

void XY2DGraphWidget::onMaxColor()
{
    pickColor(colMax, "Max Color");
}

void XY2DGraphWidget::onBackGroundColor()
{
    pickColor(m_backGroundColor, "Background Color");
}

// Runs on aboutToHide. deleteLater is used instead of delete because the menu is still emitting
// that signal; clearing the pointer lets the next showColorBarMenu build a fresh menu.
void XY2DGraphWidget::onColorBarMenuHide()
{
    if (!m_colorBarMenu)
        return;
    m_colorBarMenu->deleteLater();
    m_colorBarMenu = nullptr;
}

// The menu is rebuilt on every call so the swatch icons show the current colours; a menu still
// left from an earlier call is released first.
void XY2DGraphWidget::showColorBarMenu(const QPoint &globalPos)
{
    if (m_colorBarMenu)
        m_colorBarMenu->deleteLater();
    m_colorBarMenu = new QMenu(this);
    connect(m_colorBarMenu, SIGNAL(aboutToHide()), this, SLOT(onColorBarMenuHide()));

    auto plain = [this](const char *text, const char *slot) {
        QAction *action = m_colorBarMenu->addAction(QString::fromLatin1(text));
        connect(action, SIGNAL(triggered()), this, slot);
    };
    // The colour dialog must open only after the menu has closed.
    auto swatch = [this](const char *text, const QColor &color, const char *slot) {
        QPixmap square(15, 15);
        square.fill(color);
        QAction *action = m_colorBarMenu->addAction(QIcon(square), QString::fromLatin1(text));
        connect(action, SIGNAL(triggered(bool)), this, slot, Qt::QueuedConnection);
    };

    plain("Pattern - Rainbow1", SLOT(onPatternRainbow1()));
    plain("Pattern - Rainbow2", SLOT(onPatternRainbow2()));
    plain("Pattern - Grayscale", SLOT(onPatternGrays()));
    plain("Pattern - BlueRedGreen", SLOT(onPatternBlueRedGreen()));
    plain("Pattern - RedWhiteBlue", SLOT(onPatternRedWhiteBlue()));
    plain("Pattern - CyanMagenta", SLOT(onPatternCyanMagenta()));
    plain("Pattern - YellowHot", SLOT(onPatternYellowHot()));
    plain("Pattern - Blue", SLOT(onPatternBlue()));
    swatch(" Edit - Max Color", colMax, SLOT(onMaxColor()));
    swatch(" Edit - Half Max Color", colHalfMax, SLOT(onHalfMaxColor()));
    swatch(" Edit - Half Color", colHalf, SLOT(onHalfColor()));
    swatch(" Edit - Half Min Color", colHalfMin, SLOT(onHalfMinColor()));
    swatch(" Edit - Min Color", colMin, SLOT(onMinColor()));
    plain("Edit - Reverse", SLOT(onColorReverse()));
    swatch(" Edit - Back Ground Color", m_backGroundColor, SLOT(onBackGroundColor()));

    m_colorBarMenu->popup(globalPos);
}
