// Histogram-set files through the analyser's load: one file of a saved set
// (the parameters or one of the 48 histograms) replaced by the input. A
// failed load changes nothing of the analyser; a load that succeeds binned
// within the limits and took the replaced file's values (a missing or
// non-number value reads as 0).

#include "analyzer.h"
#include "fuzzsupport.h"
#include "histogram1d.h"
#include "histogram2d.h"
#include "histogramsinfo.h"
#include "params.h"
#include "sharedobjects.h"
#include "storageparams.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

constexpr double dt = 1e-9;
// Sets whose 2-D maps would take more memory than this are legitimate but
// too large to load thousands of times a second.
constexpr double maxCells = 4.0e6;

struct Set
{
    QString dir;
    int id = 0;
    QStringList names; // parameters first, then the 48 histograms
    QList<QByteArray> original;
};

Set &savedSet()
{
    static Set set = [] {
        auto *params = new Params;
        params->storageParams->baseDir = fuzz::scratchDir() + QStringLiteral("workspace");
        SharedObjects::params = params;
        Analyzer source;
        source.setSamplingInterval(dt);
        source.setAnalysisParams(fuzz::smallBinning());
        FUZZ_CHECK(source.prepare(true, false));
        QByteArray record(eventRecordSize, '\0');
        for (int k = 100; k < 104; ++k) {
            record[4 + 2 * k] = char(0x01);
            record[4 + 2 * k + 1] = char(0xFE);
        }
        source.analyzeEvent(record);
        Set s;
        HistogramsInfo info(QList<RunInfo *> {});
        s.id = info.number();
        FUZZ_CHECK(source.saveHistograms({}));
        s.dir = info.dir();
        s.names << QStringLiteral("histograms%1_params.json").arg(s.id);
        for (const QString &pattern :
             { histogramFileNames::time1D, histogramFileNames::voltage1D, histogramFileNames::charge1D,
               histogramFileNames::qv2D, histogramFileNames::vt2D, histogramFileNames::tq2D }) {
            for (int ch = 0; ch < channelCount; ++ch)
                s.names << pattern.arg(ch);
        }
        for (const QString &name : std::as_const(s.names)) {
            s.original << fuzz::readFile(s.dir + name);
            FUZZ_CHECK(!s.original.last().isEmpty());
        }
        return s;
    }();
    return set;
}

double valueAt(const QJsonArray &array, int i)
{
    if (i >= array.size() || !array.at(i).isDouble())
        return 0.0;
    return array.at(i).toDouble();
}

bool tooLarge(const QByteArray &paramsText)
{
    PeakBinParams p = fuzz::smallBinning();
    if (!p.fromJson(QJsonDocument::fromJson(paramsText).object(), true))
        return false;
    const double q = (p.chargeMax - p.chargeMin) / p.chargeWidth;
    const double v = (p.voltageMax - p.voltageMin) / p.voltageWidth;
    const double t = double(p.timeMax - p.timeMin) / p.timeWidth;
    return !(q * v + v * t + t * q <= maxCells);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = (fuzz::setUp(), true);
    Q_UNUSED(ready);
    Set &set = savedSet();
    static Analyzer *target = [] {
        auto *a = new Analyzer;
        a->setSamplingInterval(dt);
        return a;
    }();

    fuzz::Input in(data, size);
    const int file = in.byte() % set.names.size();
    const QByteArray text = in.rest();
    if (file == 0 && tooLarge(text))
        return 0;

    // A known state before each load: the set's own binning, one event.
    target->setAnalysisParams(fuzz::smallBinning());
    FUZZ_CHECK(target->prepare(true, false));
    QByteArray record(eventRecordSize, '\0');
    record[4 + 200] = char(0x02);
    target->analyzeEvent(record);
    const Histogram1D *before = target->histograms1D[AxisType::Charge][0];
    const int beforeCount = before->count();

    fuzz::writeFile(set.dir + set.names[file], text);
    const bool loaded = target->loadHistograms(set.dir, set.id);
    fuzz::writeFile(set.dir + set.names[file], set.original[file]);

    if (!loaded) {
        FUZZ_CHECK(target->histograms1D[AxisType::Charge][0] == before);
        FUZZ_CHECK(before->count() == beforeCount);
        FUZZ_CHECK(target->analyzedEventCount() == 1);
        return 0;
    }
    FUZZ_CHECK(target->analyzedEventCount() == 0);
    for (int axis = 0; axis < 3; ++axis) {
        for (int ch = 0; ch < channelCount; ++ch) {
            const Histogram1D *h = target->histograms1D[axis][ch];
            FUZZ_CHECK(h->count() >= 0 && h->count() <= 4098);
        }
    }
    for (int kind = 0; kind < 3; ++kind) {
        for (int ch = 0; ch < channelCount; ++ch) {
            const Histogram2D *h = target->histograms2D[kind][ch];
            FUZZ_CHECK(h->xCount() <= 4098 && h->yCount() <= 4098);
        }
    }
    const int histogram = file - 1;
    if (histogram >= 0 && histogram < 3 * channelCount) {
        // Files are listed time, voltage, charge, as AxisType counts them.
        const Histogram1D *h = target->histograms1D[histogram / channelCount][histogram % channelCount];
        const QJsonArray values
            = QJsonDocument::fromJson(text).object().value(QStringLiteral("Values")).toArray();
        for (int i = 0; i < h->count(); ++i) {
            const double expected = valueAt(values, i);
            FUZZ_CHECK(h->value(i) == expected);
        }
    }
    return 0;
}
