/*
 * Lets a test paint with QPainter and read back the strings and line segments drawn, without
 * producing pixels. RecordingPaintEngine ignores every drawing call except drawLines() and
 * drawTextItem(), which append to its PaintRecording. RecordingPaintDevice hands out that one
 * engine and reports a fixed size at 96 dpi. After painting, the recording is read through
 * engine().
 */
#ifndef RECORDINGPAINTDEVICE_H
#define RECORDINGPAINTDEVICE_H

#include <QLineF>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointF>
#include <QString>

// A paint device that draws nothing and records the texts and lines painted
// on it, so tests can read what a widget would show as text.
struct PaintRecording
{
    struct Text
    {
        QPointF pos;
        QString text;
    };
    QList<Text> texts;
    QList<QLineF> lines;
};

class RecordingPaintEngine : public QPaintEngine
{
public:
    // Claiming every feature keeps QPainter from emulating operations itself, so text reaches
    // drawTextItem() as text rather than as paths.
    RecordingPaintEngine() : QPaintEngine(QPaintEngine::AllFeatures) { }

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override { }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }
    void drawPath(const QPainterPath &) override { }
    void drawRects(const QRectF *, int) override { }
    void drawLines(const QLineF *lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            recording.lines.append(lines[i]);
    }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        recording.texts.append({ p, item.text() });
    }
    Type type() const override { return QPaintEngine::User; }

    PaintRecording recording;
};

class RecordingPaintDevice : public QPaintDevice
{
public:
    RecordingPaintDevice(int width, int height) : m_width(width), m_height(height) { }
    ~RecordingPaintDevice() override { }

    // The same engine is returned each time, so recordings from successive painters on one device
    // accumulate.
    QPaintEngine *paintEngine() const override { return &m_engine; }
    RecordingPaintEngine &engine() { return m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return m_width;
        case PdmHeight:
            return m_height;
        case PdmWidthMM:
            // Millimetres at 96 dpi, that is 25.4 mm per 96 pixels: 960 pixels give 254 mm.
            return m_width * 254 / 960;
        case PdmHeightMM:
            return m_height * 254 / 960;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    int m_width;
    int m_height;
    // Mutable because paintEngine() is const yet must hand out a non-const engine.
    mutable RecordingPaintEngine m_engine;
};

#endif // RECORDINGPAINTDEVICE_H
