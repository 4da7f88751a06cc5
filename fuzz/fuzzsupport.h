#ifndef FUZZSUPPORT_H
#define FUZZSUPPORT_H

// Shared helpers of the fuzz targets: reading typed values off the input,
// a scratch folder, and invariant checks that stop the run with a message.

#include "../tests/support/analysisbinning.h"
#include "paramskeys.h"
#include "peakbinparams.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// An invariant the code must keep: a violation is a finding like a crash.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #condition);         \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

namespace fuzz {

// Consumes the input front to back; past its end every value reads as 0.
class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) { }

    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | byte();
        return v;
    }
    int intIn(int lo, int hi) { return lo + int(u32() % uint32_t(hi - lo + 1)); }
    bool flag() { return byte() & 1; }
    // Any bit pattern, NaN and infinities included.
    double anyDouble()
    {
        uint64_t bits = (uint64_t(u32()) << 32) | u32();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    QByteArray bytes(size_t n)
    {
        n = std::min(n, m_size - m_pos);
        QByteArray b(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(n));
        m_pos += n;
        return b;
    }
    QByteArray rest() { return bytes(m_size - m_pos); }
    size_t left() const { return m_size - m_pos; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Once per process: no debug output, no user configuration touched, and a
// scratch folder in memory where the system has one.
inline void setUp()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QStandardPaths::setTestModeEnabled(true);
}

inline QString scratchDir()
{
    static QTemporaryDir *dir = [] {
        const QString shm = QStringLiteral("/dev/shm");
        auto *d = QFileInfo(shm).isWritable() ? new QTemporaryDir(shm + QStringLiteral("/vz-fuzz-XXXXXX"))
                                              : new QTemporaryDir;
        FUZZ_CHECK(d->isValid());
        return d;
    }();
    return dir->path() + QLatin1Char('/');
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(f.write(bytes) == bytes.size());
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Equal, or both NaN, or within a relative 1e-12 (unit conversions on the
// way to the file and back round in the last bits).
inline bool close(double a, double b)
{
    if (a == b || (a != a && b != b))
        return true;
    const double scale = std::max(std::fabs(a), std::fabs(b));
    return std::fabs(a - b) <= 1e-12 * scale;
}

// A small set: 5 charge, 4 voltage and 3 time bins, rising pulses over
// 10 mV, so a saved set is a few hundred bytes per file.
inline PeakBinParams smallBinning()
{
    PeakBinParams p = wideAnalysisBinning();
    p.chargeMin = 0.0;
    p.chargeMax = 1e-11;
    p.chargeWidth = 2e-12;
    p.voltageMin = 0.0;
    p.voltageMax = 0.04;
    p.voltageWidth = 0.01;
    p.timeMax = 30;
    for (int ch = 0; ch < channelCount; ++ch) {
        p.threshold[ch] = 0.01;
        p.edgeFall[ch] = false;
    }
    return p;
}

// The analysis settings of base changed by the input: peak-area mode (an
// unknown name included), reference channel (out of range included), edges,
// thresholds (now and then any double), CFD delay and rate.
inline PeakBinParams analysisParams(Input &in, PeakBinParams p)
{
    static const QString areas[]
        = { paramsKeys::leadingEdge, paramsKeys::baseline, paramsKeys::cfd, QStringLiteral("cfd") };
    p.peakArea = areas[in.byte() % 4];
    p.referenceChannel = in.intIn(-1, channelCount);
    const uint8_t falls = in.byte();
    for (int ch = 0; ch < channelCount; ++ch) {
        p.edgeFall[ch] = falls & (1u << ch);
        const int8_t t = int8_t(in.byte());
        p.threshold[ch] = t == -128 ? in.anyDouble() : t * 0.0005;
    }
    p.cfdDelay = in.flag() ? int(in.u32()) : in.intIn(-2, 40);
    p.cfdRate = in.flag() ? in.anyDouble() : in.byte() / 128.0;
    return p;
}

} // namespace fuzz

#endif // FUZZSUPPORT_H
