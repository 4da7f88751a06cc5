#include "blockframer.h"
#include "eventrecordbuilder.h"
#include "testmain.h"

namespace {

using Step = BlockFramer::Step;

constexpr int blockSize = BlockFramer::blockSize;

// A block of the stream: a built record and a trailer that tells blocks apart.
QByteArray streamBlock(int index)
{
    EventRecordBuilder record;
    record.addSquarePulse(index % 8, 100, 110, 500 + index);
    QByteArray trailer(blockSize - EventRecordBuilder::recordSize, '\0');
    for (int i = 0; i < trailer.size(); ++i)
        trailer[i] = char((i * 13 + index) & 0xFF);
    return record.block(trailer);
}

struct Framed
{
    QList<QByteArray> blocks;
    // Stream offsets where the read that reported the error began and ended.
    qsizetype errorReadFrom = -1;
    qsizetype errorReadTo = -1;
};

// Feeds the stream in reads of the given sizes, taken in turn; a read never
// goes past the block's end. Receivers keep every block handed over.
Framed frame(const QByteArray &stream, const QList<int> &cuts)
{
    Framed result;
    QByteArray buffer;
    BlockFramer framer(buffer);
    qsizetype at = 0;
    for (int i = 0; at < stream.size(); ++i) {
        const int count
            = int(std::min<qsizetype>({ cuts.at(i % cuts.size()), framer.room(), stream.size() - at }));
        std::copy_n(stream.constData() + at, count, framer.writePosition());
        const Step step = framer.append(count);
        if (step == Step::BadStartPattern) {
            result.errorReadFrom = at;
            result.errorReadTo = at + count;
            break;
        }
        at += count;
        if (step == Step::BlockComplete)
            result.blocks.append(buffer);
    }
    return result;
}

} // namespace

class TestBlockFramer : public QObject
{
    Q_OBJECT

private slots:
    void cuts_data()
    {
        QTest::addColumn<QList<int>>("cuts");
        QTest::newRow("whole blocks") << QList<int> { blockSize };
        QTest::newRow("byte by byte") << QList<int> { 1 };
        QTest::newRow("four bytes, then the rest") << QList<int> { 4, blockSize };
        QTest::newRow("three, then two") << QList<int> { 3, 2, blockSize };
        QTest::newRow("one, then many") << QList<int> { 1, 5000 };
        QTest::newRow("two and two") << QList<int> { 2, 2, 9999 };
        QTest::newRow("odd sizes") << QList<int> { 7, 4093, 3 };
    }
    // The second block's pattern is broken: the first block is handed over,
    // nothing of the second, and the error comes with its fourth byte.
    void cuts()
    {
        QFETCH(QList<int>, cuts);
        QByteArray stream = streamBlock(0) + streamBlock(1) + streamBlock(2);
        const Framed whole = frame(stream, cuts);
        QCOMPARE(whole.errorReadFrom, -1);
        QCOMPARE(whole.blocks, (QList<QByteArray> { streamBlock(0), streamBlock(1), streamBlock(2) }));

        stream[blockSize + 2] = char(0x55);
        const Framed broken = frame(stream, cuts);
        QCOMPARE(broken.blocks, QList<QByteArray> { streamBlock(0) });
        QVERIFY(broken.errorReadFrom >= blockSize);
        QVERIFY(broken.errorReadFrom < blockSize + 4);
        QVERIFY(broken.errorReadTo >= blockSize + 4);
        QCOMPARE(BlockFramer::startPatternErrorText(),
                 QStringLiteral("Failed to read header on stream TCP\nPlease reconnect."));
    }

    // A block a receiver still holds keeps its contents: the next block goes
    // into a fresh buffer; one nobody holds is written over in place.
    void heldBlockIsNeverOverwritten()
    {
        QByteArray buffer;
        BlockFramer framer(buffer);
        const QByteArray first = streamBlock(0);
        std::copy_n(first.constData(), blockSize, framer.writePosition());
        QCOMPARE(framer.append(blockSize), Step::BlockComplete);
        const char *firstBuffer = buffer.constData();

        const QByteArray held = buffer;
        const QByteArray second = streamBlock(1);
        std::copy_n(second.constData(), blockSize, framer.writePosition());
        QCOMPARE(framer.append(blockSize), Step::BlockComplete);
        QCOMPARE(held, first);
        QCOMPARE(held.constData(), firstBuffer);
        QCOMPARE(buffer, second);

        const char *secondBuffer = buffer.constData();
        QCOMPARE(framer.writePosition(), secondBuffer);
    }
};

VZ_TEST_MAIN(TestBlockFramer)
#include "tst_blockframer.moc"
