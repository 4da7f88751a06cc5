// Calibration files of both forms, then apply: a table that loads is saved,
// loaded again and gives the same corrections; the pulse extractor takes
// it and decodes a record with it without undefined behaviour.

#include "calibrationtable.h"
#include "fuzzsupport.h"
#include "pulseextractor.h"

#include <cmath>

namespace {

bool same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// A record with a slope on every channel and stop cells spread over the
// ring, so each channel's samples meet different cells.
QByteArray probeRecord()
{
    QByteArray r(eventRecordSize, '\0');
    for (int ch = 0; ch < channelCount; ++ch) {
        for (int k = 0; k < cellCount; ++k) {
            const int v = k == 0 ? ch * 131 - 300 : (k * 7 + ch * 13) % 4000 - 2000;
            const int at = eventRecordSize - channelCount * 2 * cellCount + ch * 2 * cellCount + 2 * k;
            r[at] = char((v >> 8) & 0xFF);
            r[at + 1] = char(v & 0xFF);
        }
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = (fuzz::setUp(), true);
    static const QByteArray record = probeRecord();
    Q_UNUSED(ready);
    const QString in = fuzz::scratchDir() + QStringLiteral("in.clb2");
    const QString out = fuzz::scratchDir() + QStringLiteral("out.clb2");
    fuzz::writeFile(in, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));

    CalibrationTable a;
    const bool loaded = a.load(in);
    FUZZ_CHECK(loaded == a.isLoaded());
    if (!loaded)
        return 0;
    FUZZ_CHECK(a.save(out));
    CalibrationTable b;
    FUZZ_CHECK(b.load(out) && b.isLoaded());
    for (int ch = 0; ch < channelCount; ++ch) {
        for (int k = 0; k < cellCount; ++k) {
            FUZZ_CHECK(same(a.apply(0.0, ch, k, -1), b.apply(0.0, ch, k, -1)));
            FUZZ_CHECK(same(a.apply(100.0, ch, k, k), b.apply(100.0, ch, k, k)));
        }
    }

    PulseExtractor x;
    PulseExtractor y;
    x.setCalibration(&a);
    y.setCalibration(&b);
    FUZZ_CHECK(x.isCalibrated());
    qint16 wa[cellCount];
    qint16 wb[cellCount];
    for (int ch = 0; ch < channelCount; ++ch) {
        x.decodeChannel(record.constData(), record.size(), ch, wa);
        y.decodeChannel(record.constData(), record.size(), ch, wb);
        FUZZ_CHECK(std::equal(wa, wa + cellCount, wb));
        FUZZ_CHECK(wa[0] == 0 && wa[cellCount - 1] == 0);
    }
    return 0;
}
