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
    if (std::isnan(v)) {
        line += "nan";
        return;
    }
    char buffer[40];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 17);
    line.append(buffer, end.ptr);
}

// Falling pulses on a pedestal with per-cell and per-sample offsets and
// Gaussian noise; channel 0, the reference, always fires, the others mostly.
int generate(long long count, const QString &path)
{
    std::mt19937_64 rng(20261214);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, 2.5);
    std::vector<double> cellOffsets(channelCount * cellCount);
    std::vector<double> sampleOffsets(channelCount * cellCount);
    for (double &o : cellOffsets)
        o = std::round(uniform(rng) * 120.0 - 60.0) + 0.25 * std::round(uniform(rng) * 4.0);
    for (double &o : sampleOffsets)
        o = std::round(uniform(rng) * 8.0 - 4.0);

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    EventRecordBuilder builder;
    auto put = [&builder](int ch, int k, int value) {
        const auto counts = qint16(std::clamp(value, -32768, 32767));
        if (k == 0)
            builder.setStopCell(ch, counts);
        else
            builder.setSample(ch, k, counts);
    };
    std::vector<double> shape(cellCount);
    for (long long n = 0; n < count; ++n) {
        const double triggerAt = 150.0 + uniform(rng) * 20.0;
        for (int ch = 0; ch < channelCount; ++ch) {
            const int stop = int(uniform(rng) * cellCount) & (cellCount - 1);
            put(ch, 0, stop);
            std::fill(shape.begin(), shape.end(), 0.0);
            if (ch == 0 || uniform(rng) < 0.85) {
                const double at = triggerAt + (ch == 0 ? 0.0 : 5.0 + uniform(rng) * 60.0);
                const double height = 150.0 + uniform(rng) * 2500.0; // counts
                const double rise = 2.0, fall = 12.0 + uniform(rng) * 10.0;
                for (int i = 1; i <= lastSample; ++i) {
                    const double t = i - at;
                    if (t > 0)
                        shape[i] = -height * (1.0 - std::exp(-t / rise)) * std::exp(-t / fall);
                }
            }
            for (int i = 1; i < cellCount; ++i) {
                const int cell = (stop - 1 + i) & (cellCount - 1);
                const double offset = cellOffsets[ch * cellCount + cell] + sampleOffsets[ch * cellCount + i];
                put(ch, i, int(std::lround(100.0 + offset + shape[i] + noise(rng))));
            }
        }
        const QByteArray record = builder.record();
        if (file.write(record) != record.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    if (!file.flush()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }

    CalibrationTable table;
    table.allocate();
    for (int ch = 0; ch < channelCount; ++ch) {
        for (int k = 0; k < cellCount; ++k) {
            table.setCellOffset(ch, k, cellOffsets[ch * cellCount + k]);
            table.setSampleOffset(ch, k, sampleOffsets[ch * cellCount + k]);
        }
    }
    const QString calibrationPath = path + QStringLiteral(".clb2");
    if (!table.save(calibrationPath)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(calibrationPath));
        return 1;
    }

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
        if (!jsonFile::write(p, object)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(p));
            return 1;
        }
    }
    std::printf("wrote %lld records to %s, with %s, %s.le.json and %s.cfd.json\n", count, qPrintable(path),
                qPrintable(calibrationPath), qPrintable(path), qPrintable(path));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);

    bool dump = false;
    QString calibrationFile, paramsFile, rawFile;
    int rate = 0;
    int threads = 1;
    int chunk = 1;
    int replayWorkers = 0;
    int passes = 1;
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
            if (i + 2 >= args.size() || args.size() != 3) {
                usage();
                return 2;
            }
            const long long n = args[i + 1].toLongLong(&ok);
            if (!ok || n < 1) {
                usage();
                return 2;
            }
            return generate(n, args[i + 2]);
        } else if (a == QLatin1String("--dump")) {
            dump = true;
        } else if (a == QLatin1String("--calibration") && takeValue(i, &value)) {
            calibrationFile = value;
            ++i;
        } else if (a == QLatin1String("--params") && takeValue(i, &value)) {
            paramsFile = value;
            ++i;
        } else if (a == QLatin1String("--rate") && takeValue(i, &value)) {
            rate = value.toInt(&ok);
            ok = ok && rate >= 0 && rate <= 3;
            ++i;
        } else if (a == QLatin1String("--threads") && takeValue(i, &value)) {
            threads = value.toInt(&ok);
            ok = ok && threads >= 1 && threads <= 64;
            ++i;
        } else if (a == QLatin1String("--chunk") && takeValue(i, &value)) {
            chunk = value.toInt(&ok);
            ok = ok && chunk >= 1 && chunk <= 4096;
            ++i;
        } else if (a == QLatin1String("--passes") && takeValue(i, &value)) {
            passes = value.toInt(&ok);
            ok = ok && passes >= 1 && passes <= 1000;
            ++i;
        } else if (a == QLatin1String("--replay") && takeValue(i, &value)) {
            replayWorkers = value.toInt(&ok);
            ok = ok && replayWorkers >= 1 && replayWorkers <= 64;
            ++i;
        } else if (!a.startsWith(QLatin1String("--")) && rawFile.isEmpty()) {
            rawFile = a;
        } else {
            ok = false;
        }
        if (!ok) {
            usage();
            return 2;
        }
    }
    if (rawFile.isEmpty()) {
        usage();
        return 2;
    }

    PeakBinParams params;
    CalibrationParams calibration;
    if (!paramsFile.isEmpty()) {
        QJsonObject object;
        if (!jsonFile::read(paramsFile, &object) || !params.fromJson(object, false)) {
            std::fprintf(stderr, "cannot use the parameters in %s\n", qPrintable(paramsFile));
            return 1;
        }
        calibration.fromJson(object);
    }
    if (!calibrationFile.isEmpty())
        calibration.calibrationFile = calibrationFile;

    DeviceParams device;
    device.setSamplingRateIndex(rate);

    Analyzer analyzer;
    analyzer.setSamplingInterval(device.samplingInterval());
    analyzer.setAnalysisParams(params);
    if (!analyzer.prepare(true, true)) {
        std::fprintf(stderr, "the binning of the parameters cannot be allocated\n");
        return 1;
    }
    const bool calibrated = !calibration.calibrationFile.isEmpty();
    if (calibrated) {
        analyzer.setCalibrationParams(calibration);
        if (!analyzer.loadCalibration()) {
            std::fprintf(stderr, "cannot load the calibration file %s\n",
                         qPrintable(calibration.calibrationFile));
            return 1;
        }
    }

    QFile file(rawFile);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(rawFile));
        return 1;
    }
    const QByteArray data = file.readAll();
    const qsizetype events = data.size() / eventRecordSize;
    if (data.size() % eventRecordSize)
        std::fprintf(stderr, "ignoring %lld bytes after the last whole record\n",
                     (long long)(data.size() % eventRecordSize));

    if (dump) {
        QList<double> q(channelCount), v(channelCount), t(channelCount);
        std::string line;
        for (qsizetype n = 0; n < events; ++n) {
            const QByteArray raw
                = QByteArray::fromRawData(data.constData() + n * eventRecordSize, eventRecordSize);
            analyzer.analyze(raw, q, v, t);
            line.clear();
            for (int ch = 0; ch < channelCount; ++ch) {
                for (double x : { q[ch], v[ch], t[ch] }) {
                    if (!line.empty())
                        line += ' ';
                    appendNumber(line, x);
                }
            }
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
        return 0;
    }

    // The file's pages are touched before the clock starts, so the first
    // access to each does not count against the analysis.
    {
        volatile char sink = 0;
        for (qsizetype at = 0; at < data.size(); at += 4096)
            sink = sink + data.constData()[at];
    }

    // Processor time of the whole process over the timed part: with the
    // wall time it tells how many cores were busy, and per event it shows
    // whether more threads cost more work or only waited (a busy machine).
    auto cpuSeconds = [] {
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    const double cpuStarted = cpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    if (replayWorkers > 0) {
        // Reads, cuts and analyses as the log book does; the file is in the
        // page cache since readAll above.
        threads = replayWorkers;
        QStringList files;
        for (int p = 0; p < passes; ++p)
            files << rawFile;
        LoadingHandler handler(&analyzer, files, replayWorkers);
        handler.start();
        handler.wait();
    } else {
        // Each thread feeds its own contiguous share of the records to the
        // one analyser, as the replay workers do. The records are handed
        // over in place, so the time is the analyser's alone, without the
        // copy a reader makes before it.
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            const qsizetype first = events * t / threads;
            const qsizetype last = events * (t + 1) / threads;
            workers.emplace_back([&analyzer, &data, first, last, chunk, passes] {
                for (int p = 0; p < passes; ++p) {
                    for (qsizetype n = first; n < last; n += chunk) {
                        const char *at = data.constData() + n * eventRecordSize;
                        const int count = int(std::min<qsizetype>(chunk, last - n));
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
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double cpu = cpuSeconds() - cpuStarted;

    const double rateOut = seconds > 0 ? double(events) * passes / seconds : 0.0;
    std::printf("events:            %lld\n", (long long)events * passes);
    std::printf("%s           %d\n", replayWorkers > 0 ? "workers:" : "threads:", threads);
    if (replayWorkers == 0)
        std::printf("records per call:  %d\n", chunk);
    std::printf("peak area:         %s\n", qPrintable(params.peakArea));
    std::printf("calibration:       %s\n", calibrated ? "loaded" : "none");
    std::printf("seconds:           %.3f\n", seconds);
    std::printf("events per second: %.0f\n", rateOut);
    std::printf("cores busy:        %.2f\n", seconds > 0 ? cpu / seconds : 0.0);
    std::printf("cpu us per event:  %.2f\n", events > 0 ? cpu * 1e6 / (double(events) * passes) : 0.0);
    std::printf("bytes per second:  %.2f GB/s\n", rateOut * eventRecordSize / 1e9);
    std::printf("times link rate:   %.1f (link: %.0f events/s)\n", rateOut / linkEventRate, linkEventRate);
    std::printf("analysed events:   %lld, peaks: %lld\n", (long long)analyzer.analyzedEventCount(),
                (long long)analyzer.totalPeakCount());
    return 0;
}
