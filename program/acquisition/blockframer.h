#ifndef BLOCKFRAMER_H
#define BLOCKFRAMER_H

#include <QByteArray>
#include <QString>

// Cuts the digitizer's event stream into its fixed-size blocks, whatever
// sizes the reads come in. The reader reads straight into the block buffer
// at writePosition(), at most room() bytes, and reports with append() how
// many arrived; a complete block stays in the buffer until the next read.
// Each block's start pattern is examined once, as soon as its first four
// bytes are in. There is no resynchronisation: after a broken pattern the
// stream is given up.
class BlockFramer
{
public:
    static constexpr int blockSize = 32772;
    static constexpr int startPatternSize = 4;

    enum class Step {
        Partial, // more bytes of the block are needed
        BlockComplete, // the buffer holds a whole block
        BadStartPattern, // the block does not begin 0x55 0x55 0xAA 0xAA
    };

    // The buffer is the caller's, handed on to receivers as it is.
    explicit BlockFramer(QByteArray &buffer) : m_buffer(buffer) { }

    static QString startPatternErrorText();
    static bool hasStartPattern(const char *bytes);

    // Where the next read goes. At a block's start a buffer that a receiver
    // still shares is replaced by a fresh one, never copied: the receiver
    // keeps the old block and this one is written from offset 0.
    char *writePosition();
    int room() const { return blockSize - m_filled; }
    // Bytes of the current block already in the buffer.
    int filled() const { return m_filled; }
    bool failed() const { return m_failed; }

    // count bytes, at most room(), were written at writePosition().
    Step append(int count);

private:
    QByteArray &m_buffer;
    int m_filled = 0;
    bool m_failed = false;
};

#endif // BLOCKFRAMER_H
