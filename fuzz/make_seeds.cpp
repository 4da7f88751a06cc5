// Writes the seed corpora of the fuzz targets into <folder>/<target>/: files
// made by the program's own writers and the tests' record builder, each
// behind the bytes that select the target's mode. Run once after a format
// changes; the corpora are kept small.

#include "../tests/logbook/replayfixture.h"
#include "analyzer.h"
#include "calibrationparams.h"
#include "calibrationtable.h"
#include "cuisvrsession.h"
#include "eventrecordbuilder.h"
#include "fakecuiserver.h"
#include "fuzzsupport.h"
#include "histogramsinfo.h"
#include "params.h"
#include "paramskeys.h"
#include "peakbinparams.h"
#include "runinfo.h"
#include "sharedobjects.h"
#include "storageparams.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// Root folder of every corpus; main sets it from the first argument, or to "corpus" when none is
// given, before any seed is written.
QString g_root;

// Puts one seed at <root>/<target>/<name>. mkpath also creates missing parents and does nothing
// when the folder exists, so one target can take many seeds.
void seed(const char *target, const QString &name, const QByteArray &bytes)
{
    const QString dir = g_root + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(dir);
    fuzz::writeFile(dir + QLatin1Char('/') + name, bytes);
}

// Puts the one-byte mode in front of the payload: prefixed(2, json) gives the byte 0x02 followed
// by the JSON text.
QByteArray prefixed(char mode, const QByteArray &bytes)
{
    return QByteArray(1, mode) + bytes;
}

// Mixed polarities and constant-fraction timing on the wide binning.
PeakBinParams analysisParams()
{
    // Only the fields below differ from the wide binning. Odd channels get a negative threshold
    // and edgeFall 1, even ones a positive threshold and edgeFall 0: channel 3 gets -0.01 with
    // edgeFall 1, channel 4 gets 0.01 with edgeFall 0.
    PeakBinParams p = wideAnalysisBinning();
    p.referenceChannel = 2;
    for (int ch = 0; ch < channelCount; ++ch) {
        p.threshold[ch] = ch % 2 ? -0.01 : 0.01;
        p.edgeFall[ch] = ch % 2;
    }
    p.peakArea = paramsKeys::cfd;
    return p;
}

// Writes the four fuzz_settings seeds, modes 0 to 3. The savers write only to files, so each
// result goes through the scratch folder and is read back before the mode byte is put in front.
void settings(Params &params)
{
    const QString scratch = fuzz::scratchDir();
    // A copy, so the base directory set below reaches only the saved file; the shared params keep
    // the workspace folder main gave them.
    StorageParams storage = *params.storageParams;
    storage.baseDir = QStringLiteral("/home/user/Documents/Tarvel Veruzoz");
    FUZZ_CHECK(storage.save(scratch + "seed.params"));
    seed("fuzz_settings", "params", prefixed(0, fuzz::readFile(scratch + "seed.params")));
    FUZZ_CHECK(params.saveRunParams(scratch + "seed.run"));
    seed("fuzz_settings", "run", prefixed(1, fuzz::readFile(scratch + "seed.run")));
    // Analysis and calibration settings are written into one object, so a single compact document
    // carries both sets of keys.
    QJsonObject object;
    analysisParams().toJson(object);
    CalibrationParams calibration;
    calibration.calibrationFile = QStringLiteral("/data/table.clb2");
    calibration.toJson(object);
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // The same document goes under modes 2 and 3, so both modes start from the program's own
    // output.
    seed("fuzz_settings", "analysis-strict", prefixed(2, json));
    seed("fuzz_settings", "analysis-clamped", prefixed(3, json));
}

// Two calibration seeds. The older form is nested array text with channelCount rows of cellCount
// zeros, each row after the first opening with ",[". With two channels of three cells, the loops
// would build [[0,0,0],[0,0,0]].
void calibration()
{
    QByteArray old = "[";
    for (int ch = 0; ch < channelCount; ++ch) {
        old += ch ? ",[" : "[";
        for (int k = 0; k < cellCount; ++k)
            old += k ? ",0" : "0";
        old += "]";
    }
    old += "]";
    seed("fuzz_calibration", "older-form", old);
    CalibrationTable table;
    table.allocate();
    for (int ch = 0; ch < channelCount; ++ch) {
        for (int k = 0; k < cellCount; ++k) {
            // Offsets vary with both channel and cell. The cell offset stays in -4..4 and the
            // sample offset in -1..1. For channel 1, cell 2 they are (14+1)%9-4 = 2 and (2+1)%3-1
            // = -1.
            table.setCellOffset(ch, k, (k * 7 + ch) % 9 - 4);
            table.setSampleOffset(ch, k, (k + ch) % 3 - 1);
        }
    }
    const QString path = fuzz::scratchDir() + "seed.clb2";
    FUZZ_CHECK(table.save(path));
    seed("fuzz_calibration", "newer-form", fuzz::readFile(path));
}

// Three run-information seeds: one run written in full and in short form (modes 0 and 1), then a
// histogram set related to that run and to a second run given only by number and date (mode 2).
void information()
{
    RunInfo run(12, QDate(2024, 1, 31));
    run.setTitle(QStringLiteral("Source run"));
    run.setDescription(QStringLiteral("two lines\nof text"));
    run.start();
    run.setEventCount(1234);
    run.setEventRate(56.5);
    run.addRelatedHistogram(3);
    run.addRelatedHistogram(7);
    run.finish();
    const QString scratch = fuzz::scratchDir();
    FUZZ_CHECK(run.writeInformation(scratch + "full", true));
    FUZZ_CHECK(run.writeInformation(scratch + "short", false));
    seed("fuzz_runinfo", "full", prefixed(0, fuzz::readFile(scratch + "full")));
    seed("fuzz_runinfo", "short", prefixed(1, fuzz::readFile(scratch + "short")));
    HistogramsInfo set(3);
    set.setTitle(QStringLiteral("Set"));
    set.addRelatedRun(run);
    set.addRelatedRun(13, QDate(2024, 2, 1));
    FUZZ_CHECK(set.writeInformation());
    // writeInformation takes no path here, so the file is found again through informationPath().
    seed("fuzz_runinfo", "histogram-set", prefixed(2, fuzz::readFile(set.informationPath())));
}

// Histogram-load seeds come from a real save. An analyzer sampling every 1 ns with the small
// binning is prepared, fed one square pulse on channel 0, and saved. The files are then read from
// the folder of a fresh HistogramsInfo, under its number.
void histogramFiles()
{
    Analyzer source;
    source.setSamplingInterval(1e-9);
    const PeakBinParams p = fuzz::smallBinning();
    source.setAnalysisParams(p);
    FUZZ_CHECK(source.prepare(true, false));
    source.analyzeEvent(EventRecordBuilder().addSquarePulse(0, 100, 103, 510).record());
    HistogramsInfo info(QList<RunInfo *> {});
    FUZZ_CHECK(source.saveHistograms({}));
    const QString dir = info.dir();
    const QString params = QStringLiteral("histograms%1_params.json").arg(info.number());
    seed("fuzz_histogramload", "params", prefixed(0, fuzz::readFile(dir + params)));
    // File 1 + axis * 8 + channel for the 1-D files, 25 + kind * 8 + channel for the 2-D ones.
    seed("fuzz_histogramload", "time-ch0",
         prefixed(1, fuzz::readFile(dir + histogramFileNames::time1D.arg(0))));
    // By the formula above, 17 = 1 + 2 * 8 + 0, that is axis 2 on channel 0; 25 is the first 2-D
    // kind on channel 0.
    seed("fuzz_histogramload", "charge-ch0",
         prefixed(17, fuzz::readFile(dir + histogramFileNames::charge1D.arg(0))));
    seed("fuzz_histogramload", "qv-ch0", prefixed(25, fuzz::readFile(dir + histogramFileNames::qv2D.arg(0))));
}

// Mode, then peak area, reference, falling edges, eight thresholds (in
// 0.5 mV steps), the CFD delay and rate.
QByteArray analyserHead(char mode, char area, char reference, char falls)
{
    // The layout is: mode, area, the reference as four bytes (three zeros, then its value), the
    // falls mask, one threshold per channel, then seven more bytes. With eight channels the head
    // is 22 bytes.
    QByteArray head;
    head += mode;
    head += area;
    head += QByteArray(3, '\0') + reference;
    head += falls;
    for (int ch = 0; ch < channelCount; ++ch)
        head += char((falls >> ch) & 1 ? -10 : 10);
    head += char(0);
    head += QByteArray(3, '\0') + char(3);
    head += char(0);
    head += char(64);
    return head;
}

void events()
{
    EventRecordBuilder noisy(120);
    for (int ch = 0; ch < channelCount; ++ch) {
        // Each channel's noise has its own seed, ch + 1. The pulse's second argument grows by 17
        // per channel, and its sign flips on odd channels, matching the falling edges that 0xAA
        // selects below.
        noisy.addNoise(ch, 6, quint32(ch + 1));
        noisy.addExponentialPulse(ch, 120 + 17 * ch, ch % 2 ? -900 : 900, 2, 12);
    }
    EventRecordBuilder pileUp;
    // Channel 6 gets two square pulses whose ranges, 80-90 and 91-105, follow one another; channel
    // 3 gets a single pulse.
    pileUp.addSquarePulse(3, 100, 105, 1000).addSquarePulse(6, 80, 90, 2000).addSquarePulse(6, 91, 105, 1000);
    const char falls = char(0xAA);
    seed("fuzz_analyzer", "noisy-cfd", analyserHead(4, 2, 2, falls) + noisy.record());
    seed("fuzz_analyzer", "noisy-baseline-calibrated", analyserHead(5, 1, 0, falls) + noisy.record());
    seed("fuzz_analyzer", "pile-up-cfd", analyserHead(0, 2, 3, 0) + pileUp.record());
    // The record is cut to its first 1000 bytes.
    seed("fuzz_analyzer", "short-record", analyserHead(4, 0, 0, 0) + pileUp.record().left(1000));
    // The same pile-up again, as a stream block instead of a bare record.
    seed("fuzz_analyzer", "stream-block", analyserHead(0, 0, 3, 0) + pileUp.block());
    // A built record: per channel stop cell, baseline, noise, seed, pulses.
    QByteArray built = analyserHead(2, 2, 1, 0);
    // The same 38 bytes follow for every channel.
    for (int ch = 0; ch < channelCount; ++ch)
        built += QByteArray::fromHex("000001f4"
                                     "0000012c"
                                     "00000005"
                                     "12345678"
                                     "00000002"
                                     "00000064"
                                     "00001388"
                                     "20"
                                     "0000005a"
                                     "00002710"
                                     "08");
    seed("fuzz_analyzer", "built-pile-up", built);
}

// Choices (file count, workers, CSV kind, export path), high file indices,
// exported events, the analyser's settings, then the files: each but the last
// behind a byte of whole records (and a two-byte torn tail when bit 2 is set).
void rawReplay()
{
    // The head's mode byte is dropped, because the replay's own three bytes come first; with eight
    // channels, 21 bytes remain.
    const QByteArray settings = analyserHead(0, 0, 1, 0).mid(1);
    // Builds the replay head: choices, high indices and exported, then the analyser settings. The
    // file data is appended after it.
    const auto run = [&settings](char choices, char highIndices, char exported) {
        return QByteArray(1, choices) + highIndices + exported + settings;
    };
    // Two files of 2 and 1 records, four workers, every event exported.
    seed("fuzz_rawreplay", "two-files", run(0x0D, 0, 0x7F) + char(2) + replayRecords(0, 3));
    // One file with a torn tail, four workers, millivolts through the
    // export's handler, an event past the records asked for as well.
    seed("fuzz_rawreplay", "torn-tail-handler",
         run(char(0xFC), 0, char(0xFF)) + replayRecords(3, 2) + replayRecord(5).left(5000));
    // An empty file, file 11 with a record and a torn tail, file 2 with a
    // record: listed 0, 11, 2; one worker.
    seed("fuzz_rawreplay", "empty-and-high-index",
         run(0x02, 0x02, char(0x81)) + char(0) + char(5) + QByteArray::fromHex("0064") + replayRecord(6)
             + QByteArray(100, '\x7f') + replayRecord(7));
    // Replays whose last file holds no whole record once ended with their
    // progress below 100.
    seed("fuzz_rawreplay", "empty-input", QByteArray());
    // The byte 1 gives the first file one whole record; the two records that follow are cut to
    // 20000 bytes in all.
    seed("fuzz_rawreplay", "last-file-torn", run(0x05, 0, 0x01) + char(1) + replayRecords(8, 2).left(20000));
}

// Each register seed starts with mode byte 0 and a request, followed by the answers, each behind a
// one-byte length, so an answer must stay under 256 bytes.
void registerAnswers()
{
    // The first request of a client carries packet number 1.
    QByteArray answer = QByteArray::fromHex("ff0101"
                                            "04"
                                            "ffffff1c")
        + QByteArray::fromHex("1f90abcd");
    QByteArray readOnce = QByteArray::fromHex("ffffff1c"
                                              "00"
                                              "04");
    readOnce.prepend(char(0));
    seed("fuzz_palcor", "read-once", readOnce + char(answer.size()) + answer);
    QByteArray busError = answer;
    // Copies of the answer with one byte changed: byte 1 for the bus-error seed, and byte 2 for
    // the seed where the changed copy comes ahead of the unchanged answer.
    busError[1] = char(0x01);
    seed("fuzz_palcor", "bus-error", readOnce + char(busError.size()) + busError);
    QByteArray other = answer;
    other[2] = char(9);
    seed("fuzz_palcor", "other-answer-then-answer",
         readOnce + char(other.size()) + other + char(answer.size()) + answer);
    QByteArray netInfo;
    netInfo += char(0);
    netInfo += QByteArray::fromHex("fffffc10") + char(4);
    QByteArray block = QByteArray::fromHex("ff0101"
                                           "14"
                                           "fffffc10")
        + QByteArray::fromHex("0000001122334455c0a8000a0018000000000000");
    QByteArray tcp = QByteArray::fromHex("ff0102"
                                         "02"
                                         "ffffff1c")
        + QByteArray::fromHex("1770");
    QByteArray udp = QByteArray::fromHex("ff0103"
                                         "02"
                                         "ffffff2c")
        + QByteArray::fromHex("1771");
    seed("fuzz_palcor", "net-info",
         netInfo + char(block.size()) + block + char(tcp.size()) + tcp + char(udp.size()) + udp);
    QByteArray write;
    write += char(0);
    write += QByteArray::fromHex("00001000") + char(5) + char(2) + "ab";
    QByteArray ack = QByteArray::fromHex("ff0201"
                                         "02"
                                         "00001000");
    seed("fuzz_palcor", "write-once", write + char(ack.size()) + ack);
}

// Mode 0 takes a reply behind two length-prefixed strings (5 then "state", 1 then ":"). Mode 1
// takes an announcement with trailing bytes. Mode 2 takes a server command line with arguments
// after a space.
void commandServer()
{
    QByteArray reply = "OK:\n--stat\nstate: running\nevents: 12\n--setting\nrate: 1 GSPS\n";
    seed("fuzz_cuisvr", "reply", QByteArray(1, 0) + char(5) + "state" + char(1) + ":" + reply);
    seed("fuzz_cuisvr", "announcement",
         QByteArray(1, 1) + QByteArray::fromHex("00000018") + "hello\nUI port: 7000\r\nmore"
             + QByteArray(8, 5));
    seed("fuzz_cuisvr", "server-path", QByteArray(1, 2) + "/opt/server/bin/cuisvr --port 0");
}

// The fake command server's replies behind: prompt choice (0 is "cui> ",
// 1 is "$ "), mode (bit 0 binary, bit 1 the session's cap), small cap, cut
// count and cut sizes.
void commandServerReplies()
{
    const auto input = [](char prompt, char mode, char cap, const QByteArray &cuts, const QByteArray &bytes) {
        // The cut count is cuts.size() in one byte, so a cut list must stay under 256 entries.
        return QByteArray(1, prompt) + mode + cap + char(cuts.size()) + cuts + bytes;
    };
    const QByteArray cui = "cui> ";
    // The length is given explicitly because the fourth cut size is zero, which would end a C
    // string and leave only three cuts.
    const QByteArray cuts("\x05\x01\x09\x00\x03", 5);
    // Byte 0xC8, that is 200, the small cap that the at-cap seeds are sized against.
    const char small = char(200);
    seed("fuzz_cuisvrreplies", "greeting", input(0, 0, small, cuts, FakeCuiServer::defaultGreeting(cui)));
    seed("fuzz_cuisvrreplies", "two-answers",
         input(0, 0, small, cuts,
               FakeCuiServer::defaultAnswer("stat", cui) + FakeCuiServer::defaultAnswer("x", cui)));
    seed("fuzz_cuisvrreplies", "prompt-in-body",
         input(0, 0, small, "\x0c\x04", "OK:\nlast: " + cui + "stat\n" + cui));
    // Mode 2 sets only bit 1, so the session's cap applies and the cap byte is 0.
    seed("fuzz_cuisvrreplies", "dollar-prompt",
         input(1, 2, 0, "\x02", FakeCuiServer::defaultAnswer("setting", "$ ")));
    seed("fuzz_cuisvrreplies", "graph",
         input(0, 1, small, cuts,
               FakeCuiServer::binaryFrame(16, FakeCuiServer::doubles({ 1.5, -2.0 }),
                                          "OK:\nxmin: 0\nxmax: 1\n", cui)));
    seed("fuzz_cuisvrreplies", "negative-length",
         input(0, 3, 0, QByteArray(), FakeCuiServer::binaryFrame(-5, "", "NG:none", cui)));
    seed("fuzz_cuisvrreplies", "oversized-length",
         input(0, 3, 0, "\x02", FakeCuiServer::binaryFrame(CuiSvrSession::maxReplySize + 1, "x", "", cui)));
    // The 7-byte payload "12cui> " ends with the prompt itself, and its frame length covers it.
    const QByteArray tricky = "12" + cui;
    seed("fuzz_cuisvrreplies", "payload-like-prompt",
         input(0, 1, small, "\x06\x03",
               FakeCuiServer::binaryFrame(tricky.size(), tricky, "", cui) + "next" + cui));
    // A cap of 20 against an information text of 26 characters.
    seed("fuzz_cuisvrreplies", "trailer-over-cap",
         input(0, 1, 20, cuts, FakeCuiServer::binaryFrame(2, "ab", "OK:a long information text", cui)));
    // Replies of exactly the cap's bytes, prompt and length field included.
    seed("fuzz_cuisvrreplies", "text-at-cap",
         input(0, 0, small, cuts, QByteArray(200 - cui.size(), 't') + cui));
    // The frame is 200 - 4 - 16 - 5 = 175 bytes of 'i', so the length field, the 16 declared
    // payload bytes, the text and the prompt add up to the cap of 200. The text seed above is 195
    // 't' plus the 5-byte prompt.
    seed("fuzz_cuisvrreplies", "frame-at-cap",
         input(0, 1, small, cuts,
               FakeCuiServer::binaryFrame(16, FakeCuiServer::doubles({ 1.5, -2.0 }),
                                          QByteArray(200 - 4 - 16 - cui.size(), 'i'), cui)));
}

void strings()
{
    seed("fuzz_strings", "number",
         QByteArray(1, 0) + QByteArray::fromHex("40fe240c9fcb0c02") + char(5)
             + QByteArray::fromHex("00000002"));
    seed("fuzz_strings", "lists",
         QByteArray(1, 1) + char(23) + "Run_000012_20240131\nx=1" + char(1) + "=" + char(1) + "x" + char(1));
    seed("fuzz_strings", "rectangle",
         QByteArray(1, 2) + QByteArray::fromHex("800000008000000a7fffffff7fffffff0000000100000005"));
}

// Stream blocks as the digitizer emulator sends them: a record, then the
// block's sequence number and a trailer pattern.
QByteArray streamBlock(quint32 sequence, const QByteArray &header = QByteArray())
{
    // Blocks differ by sequence: the Gaussian pulse goes on channel sequence % channelCount at 150
    // + sequence, and the trailer carries the sequence.
    EventRecordBuilder record(40);
    record.addGaussianPulse(int(sequence % channelCount), 150.0 + sequence, 6.0, 1200);
    if (!header.isEmpty())
        record.setHeader(header);
    // The trailer fills the block past the record. Each byte starts as (i + sequence) & 0xFF, then
    // the first four are overwritten with the sequence, most significant byte first. Sequence 1
    // gives 00 00 00 01 05 06 and so on.
    QByteArray trailer(EventRecordBuilder::blockSize - EventRecordBuilder::recordSize, Qt::Uninitialized);
    for (int i = 0; i < trailer.size(); ++i)
        trailer[i] = char((i + sequence) & 0xFF);
    for (int i = 0; i < 4; ++i)
        trailer[i] = char(sequence >> (24 - 8 * i));
    return record.block(trailer);
}

// Head byte: bit 7 the receiver keeps its blocks, bits 0-4 the number of
// cut bytes that follow; then the stream.
void streamFraming()
{
    const QByteArray broken = QByteArray::fromHex("aaaa5555");
    seed("fuzz_streamframing", "three-blocks-whole",
         QByteArray(1, 0) + streamBlock(0) + streamBlock(1) + streamBlock(2));
    // 0x84 has bit 7 set, so the receiver keeps its blocks, and its low bits give four cut bytes:
    // 00 01 02 C8.
    seed("fuzz_streamframing", "held-blocks-small-cuts",
         QByteArray::fromHex("84000102c8") + streamBlock(0) + streamBlock(1));
    // 0x01 means one cut byte, 03, and no held blocks.
    seed("fuzz_streamframing", "broken-second-block-four-byte-reads",
         QByteArray::fromHex("0103") + streamBlock(0) + streamBlock(1, broken) + streamBlock(2));
    // 0x81 means blocks are kept, with one cut byte 00; only the first 64 bytes of the broken
    // block follow.
    seed("fuzz_streamframing", "broken-first-block-byte-by-byte",
         QByteArray::fromHex("8100") + streamBlock(0, broken).left(64));
    // 0x02 means two cut bytes, FF and 05; the second block is cut to its first 10 bytes.
    seed("fuzz_streamframing", "partial-tail",
         QByteArray::fromHex("02ff05") + streamBlock(0) + streamBlock(1).left(10));
}

// After a mode byte, a four-byte count of 64 and a zero byte comes one pair per bin: a value, then
// the byte 64. Values follow 16 + round(80 * exp(-(i - 30)^2 / 32)), so bin 30 holds 96, bin 34
// holds 16 + 49 = 65, and distant bins hold 16.
void peaks()
{
    QByteArray histogram;
    histogram += char(0);
    histogram += QByteArray::fromHex("00000040");
    histogram += char(0);
    for (int i = 0; i < 64; ++i) {
        histogram += char(16 + int(std::lround(80 * std::exp(-(i - 30) * (i - 30) / 32.0))));
        histogram += char(64);
    }
    histogram += char(0);
    histogram += char(8 + 40);
    histogram += QByteArray::fromHex("00000003");
    histogram += char(1);
    histogram += QByteArray::fromHex("00000005") + QByteArray::fromHex("00000040");
    seed("fuzz_peaksearch", "gaussian", histogram);
    QByteArray xy = histogram;
    // The same bytes under mode 2.
    xy[0] = char(2);
    seed("fuzz_peaksearch", "gaussian-xy", xy);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    fuzz::setUp();
    g_root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("corpus");
    // The shared params are installed in SharedObjects, with their base directory in the scratch
    // folder, before any seed function runs.
    auto *params = new Params;
    params->storageParams->baseDir = fuzz::scratchDir() + QStringLiteral("workspace");
    SharedObjects::params = params;
    settings(*params);
    calibration();
    information();
    histogramFiles();
    events();
    rawReplay();
    registerAnswers();
    commandServer();
    commandServerReplies();
    strings();
    streamFraming();
    peaks();
    return 0;
}
