#ifndef RAWRUNFIXTURE_H
#define RAWRUNFIXTURE_H

// Header only: it needs RunInfo, so only tests that link the program use it.

#include "analyzer.h"
#include "eventrecordbuilder.h"
#include "runinfo.h"
#include "sharedobjects.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <memory>

// Record `tag` of a generated run: flat, with the tag in channel 1 and the
// run's mark in channel 2, so every record of every run gives its own line;
// `pulse` counts high on channel 0 (no pulse with 0).
inline QByteArray taggedRecord(int runMark, int tag, int pulse = 0)
{
    EventRecordBuilder b(0);
    b.setSample(1, 700, qint16(tag)).setSample(2, 700, qint16(runMark));
    if (pulse)
        b.addSquarePulse(0, 200, 220, pulse);
    return b.record();
}

// Writes raw file `index` of the run (folder created) holding the records
// tagged first ... first + count - 1, plus `tailBytes` bytes of a partial
// record; the tags' pulses come from pulseOf(tag).
template<typename PulseOf>
bool writeRawFile(const RunInfo &run, int index, int runMark, int first, int count, PulseOf pulseOf,
                  int tailBytes = 0)
{
    run.makeRunDir();
    QFile f(run.rawFilePath(index));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (int tag = first; tag < first + count; ++tag)
        if (f.write(taggedRecord(runMark, tag, pulseOf(tag))) != EventRecordBuilder::recordSize)
            return false;
    return f.write(QByteArray(tailBytes, '\0')) == tailBytes;
}

inline bool writeRawFile(const RunInfo &run, int index, int runMark, int first, int count, int tailBytes = 0)
{
    return writeRawFile(
        run, index, runMark, first, count, [](int) { return 0; }, tailBytes);
}

// A run whose records lie one to a raw file, file i holding the record
// tagged i. The export sleeps briefly before every raw file it opens, so
// exporting all of them takes at least count x 10 ms over its four workers:
// long enough to act on while it runs, whatever the machine's speed.
inline bool writeOneRecordFiles(const RunInfo &run, int runMark, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!writeRawFile(run, i, runMark, i, 1))
            return false;
    }
    return true;
}

// The lines of a CSV file without their line feeds; "<missing>" when it
// cannot be read, "<no final line feed>" after a last line without one.
inline QStringList csvFileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return { QStringLiteral("<missing>") };
    QStringList lines = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    else
        lines << QStringLiteral("<no final line feed>");
    return lines;
}

// Holds the analyser a test publishes as the shared one.
class SharedAnalyzer
{
protected:
    bool publishAnalyzer(std::unique_ptr<Analyzer> a)
    {
        analyzer = std::move(a);
        SharedObjects::analyzer = analyzer.get();
        return analyzer != nullptr;
    }
    void withdrawAnalyzer()
    {
        SharedObjects::analyzer = nullptr;
        analyzer.reset();
    }

    std::unique_ptr<Analyzer> analyzer;
};

#endif // RAWRUNFIXTURE_H
