// The event stream's framing: an arbitrary byte stream fed to the block
// framer in reads of sizes taken from the input. The blocks handed over are
// the stream's consecutive 32772-byte slices, in order, up to the first
// slice that does not begin with the start pattern; the error comes exactly
// on the read that completes that slice's fourth byte; none of it depends
// on how the stream is cut, and each block costs at most one buffer, never
// a copy, whether or not the receiver holds on to it.
//
// Input: one byte (bit 7: the receiver keeps every block; bits 0-4: the
// number n of cut bytes), n cut bytes used in turn, then the stream.

#include "blockframer.h"
#include "fuzzsupport.h"

#include <QList>

namespace {

constexpr int blockSize = BlockFramer::blockSize;

struct Expected
{
    QList<QByteArray> blocks;
    qsizetype brokenAt = -1; // start of the first slice with a broken pattern
};

// Straight from the definition, without the framer.
Expected expectedFor(const QByteArray &stream)
{
    Expected e;
    for (qsizetype at = 0; at + BlockFramer::startPatternSize <= stream.size(); at += blockSize) {
        if (!BlockFramer::hasStartPattern(stream.constData() + at)) {
            e.brokenAt = at;
            break;
        }
        if (at + blockSize <= stream.size())
            e.blocks.append(stream.mid(at, blockSize));
    }
    return e;
}

// Small cuts (1 to 16 bytes) take the start pattern apart, large ones
// (whole kilobytes) span much of a block; without cut bytes every read
// takes all the block has room for.
int cutSize(uint8_t c)
{
    return c < 0xC0 ? 1 + c % 16 : (c - 0xBF) * 1024;
}

void feed(const QByteArray &stream, const QList<uint8_t> &cuts, bool receiverHolds, const Expected &expected)
{
    QByteArray buffer;
    BlockFramer framer(buffer);
    QList<QByteArray> held;
    int handedOver = 0;
    int buffers = 0;
    const char *lastBuffer = nullptr;
    bool failed = false;
    qsizetype at = 0;
    for (int i = 0; at < stream.size() && !failed; ++i) {
        const int wanted = cuts.isEmpty() ? blockSize : cutSize(cuts.at(i % cuts.size()));
        const int count = int(std::min<qsizetype>({ wanted, framer.room(), stream.size() - at }));
        FUZZ_CHECK(count > 0);
        const qsizetype blockStart = at - framer.filled();
        FUZZ_CHECK(blockStart % blockSize == 0);
        char *target = framer.writePosition();
        FUZZ_CHECK(target == buffer.constData() + framer.filled());
        if (buffer.constData() != lastBuffer) {
            FUZZ_CHECK(framer.filled() == 0);
            lastBuffer = buffer.constData();
            ++buffers;
        }
        FUZZ_CHECK(buffer.size() == blockSize && buffer.capacity() == blockSize);
        std::copy_n(stream.constData() + at, count, target);
        const BlockFramer::Step step = framer.append(count);
        const bool completesPattern = at < blockStart + BlockFramer::startPatternSize
            && at + count >= blockStart + BlockFramer::startPatternSize;
        at += count;
        if (step == BlockFramer::Step::BadStartPattern) {
            FUZZ_CHECK(blockStart == expected.brokenAt && completesPattern);
            FUZZ_CHECK(framer.failed());
            failed = true;
        } else if (step == BlockFramer::Step::BlockComplete) {
            FUZZ_CHECK(at == blockStart + blockSize);
            FUZZ_CHECK(handedOver < expected.blocks.size());
            FUZZ_CHECK(buffer == expected.blocks.at(handedOver));
            ++handedOver;
            FUZZ_CHECK(framer.filled() == 0);
            if (receiverHolds)
                held.append(buffer);
        } else {
            FUZZ_CHECK(framer.filled() == at - blockStart && framer.filled() < blockSize);
            FUZZ_CHECK(!(completesPattern && blockStart == expected.brokenAt));
        }
    }
    FUZZ_CHECK(failed == (expected.brokenAt >= 0));
    FUZZ_CHECK(handedOver == expected.blocks.size());
    // A held block is never written over; one that nobody holds is reused.
    FUZZ_CHECK(held.size() == (receiverHolds ? handedOver : 0));
    for (int k = 0; k < held.size(); ++k)
        FUZZ_CHECK(held.at(k) == expected.blocks.at(k));
    FUZZ_CHECK(buffers <= (receiverHolds ? handedOver + 1 : 1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = (fuzz::setUp(), true);
    Q_UNUSED(ready);
    fuzz::Input in(data, size);
    const uint8_t head = in.byte();
    const bool receiverHolds = head & 0x80;
    QList<uint8_t> cuts;
    for (int n = head & 0x1F; n > 0; --n)
        cuts.append(in.byte());
    const QByteArray stream = in.rest();
    const Expected expected = expectedFor(stream);
    feed(stream, cuts, receiverHolds, expected);
    // The same stream read as fast as possible, whole blocks at a time.
    if (!cuts.isEmpty())
        feed(stream, {}, !receiverHolds, expected);
    return 0;
}
