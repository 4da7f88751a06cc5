#include "blockframer.h"

QString BlockFramer::startPatternErrorText()
{
    return QStringLiteral("Failed to read header on stream TCP") + QStringLiteral("\nPlease reconnect.");
}

bool BlockFramer::hasStartPattern(const char *bytes)
{
    return quint8(bytes[0]) == 0x55 && quint8(bytes[1]) == 0x55 && quint8(bytes[2]) == 0xAA
        && quint8(bytes[3]) == 0xAA;
}

char *BlockFramer::writePosition()
{
    if (m_filled == 0 && (!m_buffer.isDetached() || m_buffer.size() != blockSize))
        m_buffer = QByteArray(blockSize, Qt::Uninitialized);
    return m_buffer.data() + m_filled;
}

BlockFramer::Step BlockFramer::append(int count)
{
    Q_ASSERT(count >= 0 && count <= room() && !m_failed);
    const int before = m_filled;
    m_filled += count;
    // Checked on the read that completes the first four bytes, so neither
    // small reads nor a read of exactly four bytes let a block slip through.
    if (before < startPatternSize && m_filled >= startPatternSize && !hasStartPattern(m_buffer.constData())) {
        m_failed = true;
        return Step::BadStartPattern;
    }
    if (m_filled < blockSize)
        return Step::Partial;
    m_filled = 0;
    return Step::BlockComplete;
}
