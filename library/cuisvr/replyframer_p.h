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
#include <utility>

namespace cuisvr {

// Collects one reply from the pieces that arrive for it. The server says
// nothing but the prompt about where a reply ends, so a reply ends when the
// bytes collected for it end with the prompt, tested each time a piece
// arrives. A prompt inside a piece, with more bytes behind it, is part of
// the reply: a body may well quote the prompt.
//
// A binary reply is a 4-byte little-endian signed length N, N payload bytes,
// a UTF-8 trailer and the prompt; the test starts once the bytes behind the
// length hold the payload and a whole prompt (a negative N means no
// payload), so payload bytes are never taken for the prompt.
//
// A reply may hold at most cap bytes, counted as they come over the wire:
// a text reply with its prompt, a binary reply with its length field,
// payload, trailer and prompt. An announced N that leaves no room for the
// length field and the prompt is refused before anything is held for it.
// A large payload gets its whole room once its first megabyte has come,
// and the trailer is held apart: a map of a hundred megabytes is never
// copied into a grown buffer, so it is never held twice.
class ReplyFramer
{
public:
    enum class Mode { Text, Binary };
    enum class State { Waiting, Complete, TooLarge };

    ReplyFramer(Mode mode, const QByteArray &prompt, qsizetype cap = CuiSvrSession::maxReplySize)
        : m_mode(mode), m_prompt(prompt), m_cap(std::max<qsizetype>(cap, 0)), m_lengthRead(mode == Mode::Text)
    {
    }

    State state() const { return m_state; }
    bool lengthRead() const { return m_lengthRead; }
    // The announced payload length; 0 until it is read.
    qint32 announcedLength() const { return m_length; }
    // Bytes held behind the length field (text: the whole reply so far).
    qsizetype held() const { return m_body.size() + m_tail.size(); }

    // The most bytes worth taking from what has arrived: a piece this long
    // that does not end the reply already shows it too large.
    qsizetype room() const
    {
        if (m_state != State::Waiting)
            return 0;
        if (!m_lengthRead)
            return lengthSize - m_lengthBytes.size();
        return limit() - held() + 1;
    }

    // Takes one piece that arrived, the bytes of the length field first;
    // what follows them in the same piece counts as one arrival. Returns
    // how many bytes it took: the whole piece, unless the reply was decided
    // before it (nothing taken) or the piece shows it too large.
    qsizetype feed(const char *data, qsizetype size)
    {
        if (m_state != State::Waiting || size <= 0)
            return 0;
        qsizetype taken = 0;
        if (!m_lengthRead) {
            taken = std::min(size, lengthSize - m_lengthBytes.size());
            m_lengthBytes.append(data, taken);
            if (m_lengthBytes.size() < lengthSize)
                return taken;
            m_length = qFromLittleEndian<qint32>(m_lengthBytes.constData());
            m_lengthRead = true;
            if (payloadSize() > limit() - m_prompt.size()) {
                m_state = State::TooLarge;
                return taken;
            }
            if (taken == size)
                return taken;
        }
        const qsizetype piece = size - taken;
        if (piece > limit() - held()) {
            // Refused before it is held: nothing held passes the cap.
            m_state = State::TooLarge;
            return taken;
        }
        // Text: all of it is the body. Binary: the payload first, then the
        // trailer and prompt.
        const qsizetype toBody
            = m_mode == Mode::Text ? piece : std::min(piece, payloadSize() - m_body.size());
        if (m_body.size() + toBody >= wholePayloadAfter && m_body.capacity() < payloadSize())
            m_body.reserve(payloadSize());
        m_body.append(data + taken, toBody);
        m_tail.append(data + taken + toBody, piece - toBody);
        if (m_body.size() >= payloadSize() && ending().size() >= m_prompt.size()
            && ending().endsWith(m_prompt))
            m_state = State::Complete;
        return size;
    }
    qsizetype feed(const QByteArray &bytes) { return feed(bytes.constData(), bytes.size()); }

    // Text: the reply without the prompt; binary: the payload. Empty until
    // the reply is complete, and after takeReply().
    QByteArray reply() const
    {
        if (m_state != State::Complete || m_spent)
            return QByteArray();
        return m_mode == Mode::Text ? m_body.left(m_body.size() - m_prompt.size()) : m_body;
    }

    // The binary reply's text between payload and prompt; null until the
    // reply is complete, and after takeReply().
    QString trailer() const
    {
        if (m_state != State::Complete || m_mode != Mode::Binary || m_spent)
            return QString();
        return QString::fromUtf8(m_tail.left(m_tail.size() - m_prompt.size()));
    }

    // reply() and trailer() at once, the reply moved out rather than copied
    // (a payload may run to a hundred megabytes); the framer keeps nothing.
    QByteArray takeReply(QString &trailerText)
    {
        trailerText = trailer();
        if (m_state != State::Complete || m_spent)
            return QByteArray();
        if (m_mode == Mode::Text)
            m_body.truncate(m_body.size() - m_prompt.size());
        m_tail.clear();
        m_spent = true;
        return std::exchange(m_body, QByteArray());
    }

private:
    static constexpr qsizetype lengthSize = 4;
    // Once this much of a payload has come, the server means it: the rest
    // of its room is taken at once instead of growing (and copying) as it
    // arrives, while a length announced without data allocates nothing.
    static constexpr qsizetype wholePayloadAfter = 1024 * 1024;

    qsizetype payloadSize() const { return m_mode == Mode::Binary ? std::max<qsizetype>(m_length, 0) : 0; }
    // The most bytes held behind the length field: what the cap leaves.
    qsizetype limit() const { return m_mode == Mode::Binary ? m_cap - lengthSize : m_cap; }
    // Where the prompt has to stand: a binary reply's prompt follows its
    // payload, so payload bytes are never taken for it.
    const QByteArray &ending() const { return m_mode == Mode::Text ? m_body : m_tail; }

    Mode m_mode;
    QByteArray m_prompt;
    qsizetype m_cap;
    State m_state = State::Waiting;
    bool m_lengthRead;
    QByteArray m_lengthBytes;
    qint32 m_length = 0;
    QByteArray m_body; // text: the whole reply; binary: the payload
    QByteArray m_tail; // binary: trailer and prompt
    bool m_spent = false;
};

} // namespace cuisvr

#endif // REPLYFRAMER_P_H
