// Run information (the full form of a run folder and the short ".run_info")
// and histogram-set information. A file that is read is written back and
// read back: the two records agree, and writing the second gives the same
// bytes as writing the first.

#include "fuzzsupport.h"
#include "histogramsinfo.h"
#include "params.h"
#include "runinfo.h"
#include "sharedobjects.h"
#include "storageparams.h"

namespace {

// Compares every field both records report: the event rate within fuzz::close, the rest exactly,
// and the related histograms in their order.
bool sameRun(const RunInfo &a, const RunInfo &b)
{
    bool same = a.number() == b.number() && a.date() == b.date() && a.title() == b.title()
        && a.description() == b.description() && a.begin() == b.begin() && a.end() == b.end()
        && fuzz::close(a.eventRate(), b.eventRate()) && a.eventCount() == b.eventCount()
        && a.relatedHistogramCount() == b.relatedHistogramCount();
    for (int i = 0; same && i < a.relatedHistogramCount(); ++i)
        same = a.relatedHistogramAt(i) == b.relatedHistogramAt(i);
    return same;
}

// Accepts or rejects the text as a run file, full or short; only an accepted file goes through the
// write, read and write again cycle below.
void run(const QByteArray &text, bool full)
{
    const QString in = fuzz::scratchDir() + QStringLiteral("in.run_info");
    const QString out1 = fuzz::scratchDir() + QStringLiteral("out1.run_info");
    const QString out2 = fuzz::scratchDir() + QStringLiteral("out2.run_info");
    fuzz::writeFile(in, text);
    RunInfo a(7, QDate(2024, 1, 31));
    if (!a.readInformation(in, full))
        return;
    // A full read must leave the number and date as constructed: here 7 and 2024-01-31, whatever
    // the text says.
    if (full)
        FUZZ_CHECK(a.number() == 7 && a.date() == QDate(2024, 1, 31));
    for (int i = 0; i < a.relatedHistogramCount(); ++i)
        FUZZ_CHECK(a.hasRelatedHistogram(a.relatedHistogramAt(i)));
    FUZZ_CHECK(a.writeInformation(out1, full));
    RunInfo b(7, QDate(2024, 1, 31));
    FUZZ_CHECK(b.readInformation(out1, full));
    // A short record need not match field for field; only title, description and number, checked
    // next, must survive its round trip.
    FUZZ_CHECK(sameRun(a, b) || !full);
    FUZZ_CHECK(a.title() == b.title() && a.description() == b.description() && a.number() == b.number());
    FUZZ_CHECK(b.writeInformation(out2, full));
    // The second write must match the first byte for byte, so writing is stable once a record has
    // been through one read.
    FUZZ_CHECK(fuzz::readFile(out1) == fuzz::readFile(out2));
}

// Uses the set's own information path for every read and write, so b reads exactly what a wrote,
// and a rejected text ends the case.
void histogramSet(const QByteArray &text)
{
    HistogramsInfo a(3);
    FUZZ_CHECK(a.makeDir());
    const QString path = a.informationPath();
    fuzz::writeFile(path, text);
    if (!a.readInformation())
        return;
    FUZZ_CHECK(a.number() == 3);
    FUZZ_CHECK(a.writeInformation());
    // The first write is kept before b reads it, because b's write goes to the same path and is
    // then compared with it.
    const QByteArray first = fuzz::readFile(path);
    HistogramsInfo b(3);
    FUZZ_CHECK(b.readInformation());
    FUZZ_CHECK(a.title() == b.title() && a.description() == b.description());
    FUZZ_CHECK(a.relatedRunCount() == b.relatedRunCount());
    for (int i = 0; i < a.relatedRunCount(); ++i) {
        int na, nb;
        QDate da, db;
        a.relatedRunAt(i, &na, &da);
        b.relatedRunAt(i, &nb, &db);
        FUZZ_CHECK(na == nb && da == db);
    }
    FUZZ_CHECK(b.writeInformation());
    FUZZ_CHECK(fuzz::readFile(path) == first);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Runs once and installs a Params whose base folder lies in the scratch folder, so run folders
    // are made there.
    static bool ready = [] {
        fuzz::setUp();
        auto *params = new Params;
        params->storageParams->baseDir = fuzz::scratchDir() + QStringLiteral("workspace");
        SharedObjects::params = params;
        return true;
    }();
    Q_UNUSED(ready);
    fuzz::Input in(data, size);
    // Kind 0 reads a full run record, 1 a short one, 2 a histogram set; everything after this byte
    // is the file's text.
    const int kind = in.byte() % 3;
    const QByteArray text = in.rest();
    if (kind == 2)
        histogramSet(text);
    else
        run(text, kind == 0);
    return 0;
}
