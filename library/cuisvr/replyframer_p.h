#ifndef REPLYFRAMER_P_H
#define REPLYFRAMER_P_H

// Private to the command-server client: where one reply of the server ends,
// decided on the bytes alone, so the session (which owns the socket, the
// waits and the signals) and the fuzz target share one set of rules.

#include "cuisvrsession.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <algorithm>

namespace cuisvr {

// Collects one reply fed in pieces of any size. A text reply ends at the
// first point where the bytes collected end with the prompt. A binary reply
// is a 4-byte little-endian signed length N, N payload bytes, a UTF-8
// trailer and the prompt; the prompt only counts once it lies wholly behind
// the payload, and a negative N means no payload. Where the stream is cut
// into pieces changes nothing: the framer takes the bytes up to the end of
// the reply and leaves the rest to whoever reads next.
//
// A text reply with its prompt may hold at most cap bytes; a binary reply
// may hold cap bytes beyond its payload, and an announced N above cap is
// refused before anything is allocated for it.
class ReplyFramer
{
public:
    enum class Mode { Text, Binary };
    enum class State { Waiting, Complete, TooLarge };

    ReplyFramer(Mode mode, const QByteArray &prompt, qsizetype cap = CuiSvrSession::MAX_REPLY_SIZE)
        : m_mode(mode), m_prompt(prompt), m_cap(std::max<qsizetype>(cap, 0)), m_lengthRead(mode == Mode::Text)
    {
    }

    State state() const { return m_state; }
    bool lengthRead() const { return m_lengthRead; }
    // The announced payload length; 0 until it is read.
    qint32 announcedLength() const { return m_length; }
    // Bytes held behind the length field (text: the whole reply so far).
    qsizetype held() const { return m_buffer.size(); }

    // The most bytes it is worth offering next: enough to finish the reply
    // or to show it is too large, never more than the cap allows.
    qsizetype room() const
    {
        if (m_state != State::Waiting)
            return 0;
        if (!m_lengthRead)
            return lengthSize - m_lengthBytes.size();
        return limit() - m_buffer.size() + 1;
    }

    // Takes bytes from the front of data, up to the end of the reply or
    // until the reply is known to be too large; returns how many it took.
    qsizetype feed(const char *data, qsizetype size)
    {
        qsizetype taken = 0;
        if (m_state == State::Waiting && !m_lengthRead) {
            const qsizetype part = std::min(size, lengthSize - m_lengthBytes.size());
            m_lengthBytes.append(data, part);
            taken = part;
            if (m_lengthBytes.size() < lengthSize)
                return taken;
            m_length = qFromLittleEndian<qint32>(m_lengthBytes.constData());
            m_lengthRead = true;
            if (m_length > m_cap) {
                m_state = State::TooLarge;
                return taken;
            }
        }
        if (m_state != State::Waiting)
            return taken;
        const qsizetype before = m_buffer.size();
        const qsizetype offered = size - taken;
        const qsizetype part = std::min(offered, limit() - before);
        m_buffer.append(data + taken, part);
        const qsizetype end = promptEnd();
        if (end >= 0) {
            m_buffer.truncate(end);
            m_state = State::Complete;
            return taken + (end - before);
        }
        // The next search starts where a prompt could still begin.
        m_scanFrom = std::max(payloadSize(), m_buffer.size() - m_prompt.size() + 1);
        if (offered > part)
            m_state = State::TooLarge;
        return taken + part;
    }
    qsizetype feed(const QByteArray &bytes) { return feed(bytes.constData(), bytes.size()); }

    // Text: the reply without the prompt; binary: the payload. Empty until
    // the reply is complete.
    QByteArray reply() const
    {
        if (m_state != State::Complete)
            return QByteArray();
        if (m_mode == Mode::Text)
            return m_buffer.left(m_buffer.size() - m_prompt.size());
        return m_buffer.left(payloadSize());
    }

    // The binary reply's text between payload and prompt; null until the
    // reply is complete.
    QString trailer() const
    {
        if (m_state != State::Complete || m_mode != Mode::Binary)
            return QString();
        const qsizetype start = payloadSize();
        return QString::fromUtf8(m_buffer.mid(start, m_buffer.size() - start - m_prompt.size()));
    }

private:
    static constexpr qsizetype lengthSize = 4;

    qsizetype payloadSize() const { return m_mode == Mode::Binary ? std::max<qsizetype>(m_length, 0) : 0; }
    qsizetype limit() const { return payloadSize() + m_cap; }

    // The end of the first prompt wholly behind the payload, or -1.
    qsizetype promptEnd() const
    {
        const qsizetype from = std::max(m_scanFrom, payloadSize());
        if (from > m_buffer.size())
            return -1;
        const qsizetype at = m_buffer.indexOf(m_prompt, from);
        return at < 0 ? -1 : at + m_prompt.size();
    }

    Mode m_mode;
    QByteArray m_prompt;
    qsizetype m_cap;
    State m_state = State::Waiting;
    bool m_lengthRead;
    QByteArray m_lengthBytes;
    qint32 m_length = 0;
    QByteArray m_buffer;
    qsizetype m_scanFrom = 0;
};

} // namespace cuisvr

#endif // REPLYFRAMER_P_H
