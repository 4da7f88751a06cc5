// Settings files: the workspace options (".params"), the run format (".run")
// and the analysis parameters, read strictly and clamping. A file that is
// accepted is written back, read back and written again: both writes agree,
// and the records read agree with what was written.

#include "calibrationparams.h"
#include "deviceipparams.h"
#include "deviceparams.h"
#include "fuzzsupport.h"
#include "measparams.h"
#include "params.h"
#include "peakbinparams.h"
#include "storageparams.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Double fields match within fuzz::close, the rest exactly, and each channel's threshold and
// falling edge are compared as well.
bool samePeakBin(const PeakBinParams &a, const PeakBinParams &b)
{
    bool same = fuzz::close(a.chargeMin, b.chargeMin) && fuzz::close(a.chargeMax, b.chargeMax)
        && fuzz::close(a.chargeWidth, b.chargeWidth) && fuzz::close(a.voltageMin, b.voltageMin)
        && fuzz::close(a.voltageMax, b.voltageMax) && fuzz::close(a.voltageWidth, b.voltageWidth)
        && a.timeMin == b.timeMin && a.timeMax == b.timeMax && a.timeWidth == b.timeWidth
        && a.referenceChannel == b.referenceChannel && a.peakArea == b.peakArea && a.cfdDelay == b.cfdDelay
        && fuzz::close(a.cfdRate, b.cfdRate);
    for (int ch = 0; ch < channelCount; ++ch)
        same = same && fuzz::close(a.threshold[ch], b.threshold[ch]) && a.edgeFall[ch] == b.edgeFall[ch];
    return same;
}

// Only a file that load accepts is checked: it must have a non-empty base folder and a maximum
// file size of at least 1, and must save and load back to an equal record.
void storage(const QByteArray &text)
{
    const QString in = fuzz::scratchDir() + QStringLiteral("in.params");
    const QString out = fuzz::scratchDir() + QStringLiteral("out.params");
    fuzz::writeFile(in, text);
    StorageParams a;
    if (!a.load(in))
        return;
    FUZZ_CHECK(!a.baseDir.isEmpty() && a.maxFileSize >= 1);
    FUZZ_CHECK(a.save(out));
    StorageParams b;
    FUZZ_CHECK(b.load(out));
    FUZZ_CHECK(a == b);
}

// The same two Params objects serve every input; the device, target address and measurement fields
// must agree after one round trip, and the two writes byte for byte.
void run(const QByteArray &text, Params &first, Params &second)
{
    const QString in = fuzz::scratchDir() + QStringLiteral("in.run");
    const QString out1 = fuzz::scratchDir() + QStringLiteral("out1.run");
    const QString out2 = fuzz::scratchDir() + QStringLiteral("out2.run");
    fuzz::writeFile(in, text);
    if (!first.loadRunParams(in, true, true, true))
        return;
    FUZZ_CHECK(first.saveRunParams(out1));
    FUZZ_CHECK(second.loadRunParams(out1, true, true, true));
    FUZZ_CHECK(*first.deviceParams == *second.deviceParams);
    FUZZ_CHECK(*first.targetIPParams == *second.targetIPParams);
    FUZZ_CHECK(first.measParams->repeat == second.measParams->repeat);
    FUZZ_CHECK(first.measParams->stopTrigger == second.measParams->stopTrigger);
    FUZZ_CHECK(first.measParams->duration == second.measParams->duration);
    FUZZ_CHECK(second.saveRunParams(out2));
    FUZZ_CHECK(fuzz::readFile(out1) == fuzz::readFile(out2));
}

// Only a JSON object is tried; clamp selects the clamping read (kind 3) over the strict one (kind
// 2).
void analysis(const QByteArray &text, bool clamp)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!doc.isObject())
        return;
    PeakBinParams a;
    CalibrationParams c;
    // The calibration read's result is not checked, so c is written back whether or not it
    // accepted the object.
    c.fromJson(doc.object());
    if (!a.fromJson(doc.object(), clamp))
        return;
    // Even a clamped read must give valid settings with a reference channel from 0 to channelCount
    // − 1, although the input may name −1 or channelCount.
    FUZZ_CHECK(a.isValid());
    FUZZ_CHECK(a.referenceChannel >= 0 && a.referenceChannel < channelCount);
    QJsonObject written;
    a.toJson(written);
    // Both sets go into one object, so each strict read below also meets the other's keys.
    c.toJson(written);
    // What was accepted, written out, passes even the strict read.
    PeakBinParams b;
    CalibrationParams d;
    FUZZ_CHECK(b.fromJson(written, false));
    FUZZ_CHECK(d.fromJson(written));
    FUZZ_CHECK(samePeakBin(a, b));
    FUZZ_CHECK(c == d);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = (fuzz::setUp(), true);
    // Created once and kept for the whole process, shared by every run-format input.
    static Params *first = new Params;
    static Params *second = new Params;
    Q_UNUSED(ready);
    fuzz::Input in(data, size);
    // Kind 0 tests workspace options, 1 the run format, 2 strict and 3 clamping analysis
    // parameters.
    const int kind = in.byte() % 4;
    const QByteArray text = in.rest();
    switch (kind) {
    case 0:
        storage(text);
        break;
    case 1:
        run(text, *first, *second);
        break;
    default:
        analysis(text, kind == 3);
        break;
    }
    return 0;
}
