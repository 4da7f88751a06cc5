// analyzer-bench: runs the analyser over a raw event file (16388-byte records
// back to back) and prints events per second, or dumps every event's
// charge, voltage and time so the results can be compared with another
// implementation. --replay runs the log book's replay engine over the file
// instead, reading it from the page cache. --generate writes a file of
// noisy random pulses to run it on.

#include "analyzer.h"
#include "benchanalysisparams.h"
#include "calibrationparams.h"
#include "calibrationtable.h"
#include "deviceparams.h"
#include "eventrecordbuilder.h"
#include "jsonfile.h"
#include "loadinghandler.h"
#include "paramskeys.h"
#include "peakbinparams.h"
#include "sharedobjects.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>

#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {

// Events per second the 1 GbE link can deliver (blocks of 32772 bytes).
constexpr double linkEventRate = 3600.0;

// Printed to stderr whenever parseOptions rejects the words; main then exits with 2, which keeps a
// usage error apart from the 1 of a failed run.
void usage()
{
    std::fprintf(stderr,
                 "usage: analyzer-bench [--dump] [--calibration FILE] [--params FILE] [--rate INDEX]\n"
                 "                      [--threads N] [--chunk N] [--replay WORKERS]\n"
                 "                      [--passes N] RAWFILE\n"
                 "       analyzer-bench --generate N FILE\n"
                 "\n"
                 "  --dump          print charge, voltage and time of channels 0..7 for every event\n"
                 "                  (24 numbers per line, %%.17g, NaN as nan) instead of timing\n"
                 "  --calibration   calibration file (.clb2 or .clb); default: the params file's\n"
                 "                  \"Calibration File\", else none\n"
                 "  --params        analysis parameters in the program's JSON form (.meas_histograms)\n"
                 "  --rate          sampling-rate index 0..3 (1, 2, 10/3, 5 Gsps); default 0\n"
                 "  --threads       threads feeding the one analyser; default 1\n"
                 "  --chunk         records per call: 1 calls analyzeEvent per record, more hand\n"
                 "                  that many records at once to analyzeEvents, as a replay does;\n"
                 "                  default 1\n"
                 "  --replay        replay the file with the log book's engine and this many\n"
                 "                  workers, reading it from the page cache\n"
                 "  --passes        go over the file this many times, for steadier figures; default 1\n"
                 "  --generate      write N records of noisy random pulses to FILE, with FILE.clb2\n"
                 "                  (its cell offsets) and FILE.le.json / FILE.cfd.json (parameters)\n");
}

// %.17g in the C locale, whatever locale the process was given.
void appendNumber(std::string &line, double v)
{
    // NaN is written as the bare word nan before to_chars sees it, so a NaN's sign bit never shows
    // and every dump spells it alike.
    if (std::isnan(v)) {
        line += "nan";
        return;
    }
    // Seventeen significant digits need at most 24 characters, as in -1.2345678901234567e-308, so
    // 40 always holds the result and the error code goes unchecked.
    char buffer[40];
    // Seventeen significant digits let any double read back to the same value, and to_chars never
    // consults the locale, so the dump can be compared textually with another implementation's.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 17);
    line.append(buffer, end.ptr);
}

// A digitizer's fixed offsets: per cell and per sample position, channel by
// channel.
struct Offsets
{
    // Both tables are flat, channel after channel, entry ch * cellCount + k; the cell table is
    // indexed by physical cell, the sample table by position after the stop cell.
    std::vector<double> cell = std::vector<double>(channelCount * cellCount);
    std::vector<double> sample = std::vector<double>(channelCount * cellCount);
};

// Cell offsets are whole counts from -60 to 60 plus a quarter-count step from 0 to 1; sample
// offsets are whole counts from -4 to 4. Draws of 0.75 and 0.4 give round(30) + 0.25 * round(1.6)
// = 30.5.
Offsets randomOffsets(std::mt19937_64 &rng)
{
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    Offsets offsets;
    for (double &o : offsets.cell)
        o = std::round(uniform(rng) * 120.0 - 60.0) + 0.25 * std::round(uniform(rng) * 4.0);
    for (double &o : offsets.sample)
        o = std::round(uniform(rng) * 8.0 - 4.0);
    return offsets;
}

// Falling pulses on a pedestal with the offsets and Gaussian noise;
// channel 0, the reference, always fires, the others mostly.
class PulseRecords
{
public:
    // Keeps references, so the generator and the offsets must outlive this object; every record
    // draws from the caller's generator and advances it.
    PulseRecords(std::mt19937_64 &rng, const Offsets &offsets) : m_rng(rng), m_offsets(offsets) { }

    // One trigger time per event, 150 to 170 samples, with every channel's pulse placed relative
    // to it; the builder is reused, and each call rewrites every channel's stop cell and samples 1
    // to cellCount - 1.
    QByteArray next()
    {
        const double triggerAt = 150.0 + m_uniform(m_rng) * 20.0;
        for (int ch = 0; ch < channelCount; ++ch)
            putChannel(ch, triggerAt);
        return m_builder.record();
    }

private:
    // Clamps to the int16 range before narrowing, so an out-of-range sum saturates instead of
    // wrapping; position 0 of a channel holds its stop cell, not a sample.
    void put(int ch, int k, int value)
    {
        const auto counts = qint16(std::clamp(value, -32768, 32767));
        if (k == 0)
            m_builder.setStopCell(ch, counts);
        else
            m_builder.setSample(ch, k, counts);
    }

    void putChannel(int ch, double triggerAt)
    {
        // A random stop cell from 0 to cellCount - 1; it decides which physical cell each later
        // sample falls in.
        const int stop = int(m_uniform(m_rng) * cellCount) & (cellCount - 1);
        put(ch, 0, stop);
        // Cleared per channel, otherwise a channel that does not fire would carry the previous
        // channel's pulse.
        std::fill(m_shape.begin(), m_shape.end(), 0.0);
        // The reference channel 0 always fires; every other channel fires with probability 0.85, 5
        // to 65 samples after the trigger.
        if (ch == 0 || m_uniform(m_rng) < 0.85)
            addPulse(triggerAt + (ch == 0 ? 0.0 : 5.0 + m_uniform(m_rng) * 60.0));
        for (int i = 1; i < cellCount; ++i) {
            // Sample 1 lies in the stop cell itself and each later sample in the next cell round
            // the ring; the cell picks the cell offset, the position i the sample offset.
            const int cell = (stop - 1 + i) & (cellCount - 1);
            const double offset
                = m_offsets.cell[ch * cellCount + cell] + m_offsets.sample[ch * cellCount + i];
            // Pedestal of 100 counts plus both offsets, the pulse and Gaussian noise of sigma 2.5,
            // rounded: offsets 30.5 and -2, pulse -500 and noise 1.3 give lround(-370.2) = -370.
            put(ch, i, int(std::lround(100.0 + offset + m_shape[i] + m_noise(m_rng))));
        }
    }

    // Adds a negative pulse from the fractional sample at: (1 - exp(-t/2)) rises within a few
    // samples and exp(-t/fall) decays over 12 to 22; samples at or before at stay zero, and the
    // product peaks below the 150 to 2650 count height.
    void addPulse(double at)
    {
        const double height = 150.0 + m_uniform(m_rng) * 2500.0; // counts
        const double rise = 2.0, fall = 12.0 + m_uniform(m_rng) * 10.0;
        for (int i = 1; i <= lastSample; ++i) {
            const double t = i - at;
            if (t > 0)
                m_shape[i] = -height * (1.0 - std::exp(-t / rise)) * std::exp(-t / fall);
        }
    }

    // The same generator randomOffsets used in generate, so one seed fixes offsets and records
    // together.
    std::mt19937_64 &m_rng;
    const Offsets &m_offsets;
    std::uniform_real_distribution<double> m_uniform { 0.0, 1.0 };
    std::normal_distribution<double> m_noise { 0.0, 2.5 };
    EventRecordBuilder m_builder;
    std::vector<double> m_shape = std::vector<double>(cellCount);
};

// Reports the path and returns false, so callers can end with return cannotWrite(path) or ok ||
// cannotWrite(path).
bool cannotWrite(const QString &path)
{
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

// Writes count records back to back, stopping at the first short write; QFile's destructor closes
// the file after the flush.
bool writeRecords(const QString &path, long long count, std::mt19937_64 &rng, const Offsets &offsets)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return cannotWrite(path);
    PulseRecords records(rng, offsets);
    for (long long n = 0; n < count; ++n) {
        const QByteArray record = records.next();
        if (file.write(record) != record.size())
            return cannotWrite(path);
    }
    // The message appears only when flush fails, since || skips cannotWrite otherwise.
    return file.flush() || cannotWrite(path);
}

bool writeCalibration(const QString &path, const Offsets &offsets)
{
    // allocate comes before any offset is set; the table then receives exactly the offsets baked
    // into the records, channel by channel and cell by cell.
    CalibrationTable table;
    table.allocate();
    for (int ch = 0; ch < channelCount; ++ch) {
        for (int k = 0; k < cellCount; ++k) {
            table.setCellOffset(ch, k, offsets.cell[ch * cellCount + k]);
            table.setSampleOffset(ch, k, offsets.sample[ch * cellCount + k]);
        }
    }
    return table.save(path) || cannotWrite(path);
}

// The bench parameters with each peak area, both using the calibration.
bool writeParameterFiles(const QString &path, const QString &calibrationPath)
{
    // Both files start from the same bench parameters and calibration settings and differ only in
    // peakArea; the calibration path is written into each, so either file alone names the table.
    PeakBinParams params = benchAnalysisParams();
    CalibrationParams calibration;
    calibration.calibrationFile = calibrationPath;
    for (const QString &area : { paramsKeys::leadingEdge, paramsKeys::cfd }) {
        params.peakArea = area;
        QJsonObject object;
        params.toJson(object);
        calibration.toJson(object);
        const QString p
            = path + (area == paramsKeys::cfd ? QStringLiteral(".cfd.json") : QStringLiteral(".le.json"));
        if (!jsonFile::write(p, object))
            return cannotWrite(p);
    }
    return true;
}

int generate(long long count, const QString &path)
{
    // A fixed seed makes the same N produce the same files every time; offsets are drawn first and
    // the records after them from the same generator, so reordering these steps changes every
    // record.
    std::mt19937_64 rng(20261214);
    const Offsets offsets = randomOffsets(rng);
    const QString calibrationPath = path + QStringLiteral(".clb2");
    // Short-circuits: a failed record file leaves no calibration or parameter files, a failed
    // calibration no parameter files.
    if (!writeRecords(path, count, rng, offsets) || !writeCalibration(calibrationPath, offsets)
        || !writeParameterFiles(path, calibrationPath))
        return 1;
    std::printf("wrote %lld records to %s, with %s, %s.le.json and %s.cfd.json\n", count, qPrintable(path),
                qPrintable(calibrationPath), qPrintable(path), qPrintable(path));
    return 0;
}

struct Options
{
    // Defaults match the usage text: no dump, rate index 0, one thread, one record per call, no
    // replay, one pass.
    bool dump = false;
    QString calibrationFile, paramsFile, rawFile;
    int rate = 0;
    int threads = 1;
    int chunk = 1;
    int replayWorkers = 0;
    int passes = 1;
    // --generate: write this many records to generatePath instead.
    long long generateCount = 0;
    QString generatePath;
};

// False when the words are off.
bool parseOptions(const QStringList &args, Options *o)
{
    // Yields the word after position i; false when the flag is the last word, which then falls
    // through to the final else and fails the parse.
    auto takeValue = [&args](int i, QString *value) {
        if (i + 1 >= args.size())
            return false;
        *value = args[i + 1];
        return true;
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        QString value;
        bool ok = true;
        if (a == QLatin1String("--generate")) {
            // --generate is accepted only as the first of exactly three words, as in --generate
            // 1000 out.raw; any other option alongside it fails the check.
            if (i + 2 >= args.size() || args.size() != 3)
                return false;
            o->generateCount = args[i + 1].toLongLong(&ok);
            o->generatePath = args[i + 2];
            // Returns at once; a count of at least 1 is what main uses to recognise generate mode.
            return ok && o->generateCount >= 1;
        } else if (a == QLatin1String("--dump")) {
            o->dump = true;
        } else if (a == QLatin1String("--calibration") && takeValue(i, &value)) {
            o->calibrationFile = value;
            ++i;
        } else if (a == QLatin1String("--params") && takeValue(i, &value)) {
            o->paramsFile = value;
            ++i;
        } else if (a == QLatin1String("--rate") && takeValue(i, &value)) {
            o->rate = value.toInt(&ok);
            // toInt's own ok is kept and then range-checked, so both non-numeric text and an index
            // above 3 fail the parse.
            ok = ok && o->rate >= 0 && o->rate <= 3;
            ++i;
        } else if (a == QLatin1String("--threads") && takeValue(i, &value)) {
            o->threads = value.toInt(&ok);
            ok = ok && o->threads >= 1 && o->threads <= 64;
            ++i;
        } else if (a == QLatin1String("--chunk") && takeValue(i, &value)) {
            o->chunk = value.toInt(&ok);
            ok = ok && o->chunk >= 1 && o->chunk <= 4096;
            ++i;
        } else if (a == QLatin1String("--passes") && takeValue(i, &value)) {
            o->passes = value.toInt(&ok);
            ok = ok && o->passes >= 1 && o->passes <= 1000;
            ++i;
        } else if (a == QLatin1String("--replay") && takeValue(i, &value)) {
            o->replayWorkers = value.toInt(&ok);
            ok = ok && o->replayWorkers >= 1 && o->replayWorkers <= 64;
            ++i;
        } else if (!a.startsWith(QLatin1String("--")) && o->rawFile.isEmpty()) {
            o->rawFile = a;
        } else {
            ok = false;
        }
        if (!ok)
            return false;
    }
    // Without a raw file the words are rejected; generate mode returned before this.
    return !o->rawFile.isEmpty();
}

// The parameters file's analysis and calibration settings; --calibration
// overrides the latter's file.
bool loadParameters(const Options &options, PeakBinParams *params, CalibrationParams *calibration)
{
    // Without a parameters file, the default-constructed PeakBinParams and CalibrationParams from
    // main stay in force.
    if (!options.paramsFile.isEmpty()) {
        QJsonObject object;
        if (!jsonFile::read(options.paramsFile, &object) || !params->fromJson(object, false)) {
            std::fprintf(stderr, "cannot use the parameters in %s\n", qPrintable(options.paramsFile));
            return false;
        }
        // Calibration settings come from the same JSON object, read only after the analysis
        // settings were accepted.
        calibration->fromJson(object);
    }
    // Applied last, so --calibration wins over the file's Calibration File.
    if (!options.calibrationFile.isEmpty())
        calibration->calibrationFile = options.calibrationFile;
    return true;
}

// Sets the sampling interval and analysis parameters, prepares, then sets and loads the
// calibration only when a file is named, otherwise the analyser runs without one; each failure is
// reported on stderr and makes main exit with 1.
bool prepareAnalyzer(Analyzer &analyzer, int rate, const PeakBinParams &params,
                     const CalibrationParams &calibration)
{
    DeviceParams device;
    device.setSamplingRateIndex(rate);
    analyzer.setSamplingInterval(device.samplingInterval());
    analyzer.setAnalysisParams(params);
    if (!analyzer.prepare(true, true)) {
        std::fprintf(stderr, "the binning of the parameters cannot be allocated\n");
        return false;
    }
    if (!calibration.calibrationFile.isEmpty()) {
        analyzer.setCalibrationParams(calibration);
        if (!analyzer.loadCalibration()) {
            std::fprintf(stderr, "cannot load the calibration file %s\n",
                         qPrintable(calibration.calibrationFile));
            return false;
        }
    }
    return true;
}

// Reads the whole file into memory; a trailing partial record is reported but left in data, and
// main's division drops it: 49264 bytes are 3 records of 16388 and 100 bytes, so 3 events.
bool readRawFile(const QString &path, QByteArray *data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return false;
    }
    *data = file.readAll();
    if (data->size() % eventRecordSize)
        std::fprintf(stderr, "ignoring %lld bytes after the last whole record\n",
                     (long long)(data->size() % eventRecordSize));
    return true;
}

void dumpEvents(Analyzer &analyzer, const QByteArray &data, qsizetype events)
{
    // Sized per channel and refilled by every analyze call.
    QList<double> q(channelCount), v(channelCount), t(channelCount);
    std::string line;
    for (qsizetype n = 0; n < events; ++n) {
        // fromRawData wraps the record in place without copying, so data must stay alive, which it
        // does for the whole loop.
        const QByteArray raw
            = QByteArray::fromRawData(data.constData() + n * eventRecordSize, eventRecordSize);
        analyzer.analyze(raw, q, v, t);
        line.clear();
        for (int ch = 0; ch < channelCount; ++ch) {
            // Per channel charge, voltage, then time, channels in order, separated by single
            // spaces with none before the first.
            for (double x : { q[ch], v[ch], t[ch] }) {
                if (!line.empty())
                    line += ' ';
                appendNumber(line, x);
            }
        }
        line += '\n';
        // One fwrite per event keeps each line whole.
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
}

// The file's pages are touched before the clock starts, so the first access
// to each does not count against the analysis.
void touchPages(const QByteArray &data)
{
    // volatile forces every read to happen; one byte per 4096 touches each page of that size once.
    volatile char sink = 0;
    for (qsizetype at = 0; at < data.size(); at += 4096)
        sink = sink + data.constData()[at];
}

// Processor time of the whole process: with the wall time it tells how many
// cores were busy, and per event it shows whether more threads cost more
// work or only waited (a busy machine).
double processCpuSeconds()
{
    // User plus system time of all the process's threads: 2.5 s of CPU over 1.0 s of wall time
    // prints 2.50 cores busy.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reads, cuts and analyses as the log book does; the file is in the page
// cache since it was read whole.
void replay(Analyzer &analyzer, const QString &rawFile, int workers, int passes)
{
    // The file is listed once per pass, so the replay engine goes over it passes times; wait
    // blocks until it finishes, so main's timer covers the whole replay.
    QStringList files;
    for (int p = 0; p < passes; ++p)
        files << rawFile;
    LoadingHandler handler(&analyzer, files, workers);
    handler.start();
    handler.wait();
}

// Each thread feeds its own contiguous share of the records to the one
// analyser, as the replay workers do. The records are handed over in place,
// so the time is the analyser's alone, without the copy a reader makes
// before it.
void feedThreads(Analyzer &analyzer, const QByteArray &data, qsizetype events, const Options &options)
{
    // Shares are [events * t / threads, events * (t + 1) / threads): 10 events on 3 threads give
    // 0-3, 3-6 and 6-10, each record once, sizes differing by at most one.
    const int threads = options.threads, chunk = options.chunk, passes = options.passes;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        const qsizetype first = events * t / threads;
        const qsizetype last = events * (t + 1) / threads;
        // Captures the analyser and data by reference; both outlive the threads because every
        // thread is joined before the function returns.
        workers.emplace_back([&analyzer, &data, first, last, chunk, passes] {
            for (int p = 0; p < passes; ++p) {
                for (qsizetype n = first; n < last; n += chunk) {
                    const char *at = data.constData() + n * eventRecordSize;
                    // The last call of a share may be short: a share of 10 records with chunk 4
                    // makes calls of 4, 4 and 2.
                    const int count = int(std::min<qsizetype>(chunk, last - n));
                    // Chunk 1 wraps each record in a QByteArray for analyzeEvent, larger chunks
                    // pass a pointer and count to analyzeEvents; all threads analyse into the same
                    // analyser at once.
                    if (chunk == 1)
                        analyzer.analyzeEvent(QByteArray::fromRawData(at, eventRecordSize));
                    else
                        analyzer.analyzeEvents(at, count);
                }
            }
        });
    }
    for (std::thread &w : workers)
        w.join();
}

void printFigures(const Options &options, Analyzer &analyzer, const QString &peakArea, bool calibrated,
                  qsizetype events, double seconds, double cpu)
{
    const bool replaying = options.replayWorkers > 0;
    const int passes = options.passes;
    // Events per second over all passes, zero when no time passed: 10000 events, 3 passes, 2 s
    // give 15000 events/s, 0.25 GB/s with 16388-byte records and 4.2 times the link rate.
    const double rateOut = seconds > 0 ? double(events) * passes / seconds : 0.0;
    std::printf("events:            %lld\n", (long long)events * passes);
    std::printf("%s           %d\n",
                replaying ? "workers:" : "threads:", replaying ? options.replayWorkers : options.threads);
    if (!replaying)
        std::printf("records per call:  %d\n", options.chunk);
    std::printf("peak area:         %s\n", qPrintable(peakArea));
    std::printf("calibration:       %s\n", calibrated ? "loaded" : "none");
    std::printf("seconds:           %.3f\n", seconds);
    std::printf("events per second: %.0f\n", rateOut);
    std::printf("cores busy:        %.2f\n", seconds > 0 ? cpu / seconds : 0.0);
    std::printf("cpu us per event:  %.2f\n", events > 0 ? cpu * 1e6 / (double(events) * passes) : 0.0);
    std::printf("bytes per second:  %.2f GB/s\n", rateOut * eventRecordSize / 1e9);
    std::printf("times link rate:   %.1f (link: %.0f events/s)\n", rateOut / linkEventRate, linkEventRate);
    // The analyser's own counts, to set against the events line above.
    std::printf("analysed events:   %lld, peaks: %lld\n", (long long)analyzer.analyzedEventCount(),
                (long long)analyzer.totalPeakCount());
}

} // namespace

int main(int argc, char *argv[])
{
    // arguments() needs the application object; mid(1) drops the program name.
    QCoreApplication app(argc, argv);
    Options options;
    if (!parseOptions(app.arguments().mid(1), &options)) {
        usage();
        return 2;
    }
    // Generate mode writes its files and leaves without touching the analyser.
    if (options.generateCount > 0)
        return generate(options.generateCount, options.generatePath);

    PeakBinParams params;
    CalibrationParams calibration;
    if (!loadParameters(options, &params, &calibration))
        return 1;
    Analyzer analyzer;
    if (!prepareAnalyzer(analyzer, options.rate, params, calibration))
        return 1;
    QByteArray data;
    if (!readRawFile(options.rawFile, &data))
        return 1;
    const qsizetype events = data.size() / eventRecordSize;

    // Dumping analyses every record once, serially, and prints no timing.
    if (options.dump) {
        dumpEvents(analyzer, data, events);
        return 0;
    }

    // Pages are touched before CPU time and wall clock start, so neither counts the touch;
    // afterwards they are read back wall clock first.
    touchPages(data);
    const double cpuStarted = processCpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    if (options.replayWorkers > 0)
        replay(analyzer, options.rawFile, options.replayWorkers, options.passes);
    else
        feedThreads(analyzer, data, events, options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double cpu = processCpuSeconds() - cpuStarted;
    // True only when a file was named, since prepareAnalyzer already failed on one that could not
    // be loaded.
    printFigures(options, analyzer, params.peakArea, !calibration.calibrationFile.isEmpty(), events, seconds,
                 cpu);
    return 0;
}
