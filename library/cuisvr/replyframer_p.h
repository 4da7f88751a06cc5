#ifndef REPLYFRAMER_P_H
#define REPLYFRAMER_P_H

// Private to the command-server client: where one reply of the server ends,
// decided on the bytes alone, so the session (which owns the socket, the
// waits and the signals) and the fuzz target share one set of rules.

#include "cuisvrsession.h"

#include <QByteArray>
#include <QByteArrayView>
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
//
// Memory stays near what has arrived: a large payload gets its whole room
// once its first megabyte has come, a text reply is reallocated as it
// grows, never past the cap, and of a trailer only its first infoRoom
// bytes are held (the information text a caller is given) with the last
// few to find the prompt in. So a reply at the cap is never held twice.
class ReplyFramer
{
public:
    enum class Mode { Text, Binary };
    enum class State { Waiting, Complete, TooLarge };

    // The information text the cap leaves room for beside the largest map.
    static constexpr qsizetype defaultInfoRoom = 1024 * 1024;

    ReplyFramer(Mode mode, const QByteArray &prompt, qsizetype cap = CuiSvrSession::maxReplySize,
                qsizetype infoRoom = defaultInfoRoom)
        : m_mode(mode), m_prompt(prompt), m_cap(std::max<qsizetype>(cap, 0)),
          m_infoRoom(std::max<qsizetype>(infoRoom, 0)), m_lengthRead(mode == Mode::Text)
    {
    }

    State state() const { return m_state; }
    bool lengthRead() const { return m_lengthRead; }
    // The announced payload length; 0 until it is read.
    qint32 announcedLength() const { return m_length; }
    // Bytes taken behind the length field (text: the whole reply so far).
    qsizetype received() const { return m_body.size() + m_behind; }
    // Of those, the bytes kept: all but what a long trailer has past the
    // information room (besides a prompt's worth to find the end in).
    qsizetype held() const { return m_body.size() + m_tail.size(); }

    // The most bytes worth taking from what has arrived: a piece this long
    // that does not end the reply already shows it too large.
    qsizetype room() const
    {
        if (m_state != State::Waiting)
            return 0;
        if (!m_lengthRead)
            return lengthSize - m_lengthBytes.size();
        return limit() - received() + 1;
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
        if (piece > limit() - received()) {
            // Refused before it is held: nothing held passes the cap.
            m_state = State::TooLarge;
            return taken;
        }
        // Text: all of it is the body. Binary: the payload first, then the
        // trailer and prompt.
        const qsizetype toBody
            = m_mode == Mode::Text ? piece : std::min(piece, payloadSize() - m_body.size());
        reserveBody(toBody);
        m_body.append(data + taken, toBody);
        if (piece > toBody)
            takeBehind(data + taken + toBody, piece - toBody);
        if (m_body.size() >= payloadSize() && endsWithPrompt())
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
    // reply is complete, and after takeReply(). A text longer than the
    // information room is cut after its last line end within the room, so
    // no line is given in part; with none there, at the last character
    // boundary within it.
    QString trailer() const
    {
        if (m_state != State::Complete || m_mode != Mode::Binary || m_spent)
            return QString();
        const qsizetype text = m_behind - m_prompt.size();
        if (text <= m_infoRoom)
            return QString::fromUtf8(m_tail.constData(), text);
        qsizetype kept = QByteArrayView(m_tail.constData(), m_infoRoom).lastIndexOf('\n') + 1;
        if (kept == 0) {
            // A character takes at most four bytes: back over three
            // continuation bytes at most.
            kept = m_infoRoom;
            for (int i = 0; i < 3 && kept > 0 && (uchar(m_tail.at(kept)) & 0xc0) == 0x80; ++i)
                --kept;
        }
        return QString::fromUtf8(m_tail.constData(), kept);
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
        m_tail = QByteArray();
        m_last = QByteArray();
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

    // Room for more body bytes. append() would double into a new buffer and
    // copy, holding old and new at once; reserve() reallocates, which moves
    // a large buffer's pages instead of copying them. Never past the
    // payload's size or, for text, what the cap leaves.
    void reserveBody(qsizetype more)
    {
        const qsizetype needed = m_body.size() + more;
        if (needed <= m_body.capacity())
            return;
        const qsizetype most = m_mode == Mode::Text ? limit() : payloadSize();
        const qsizetype grown = m_mode == Mode::Binary && needed >= wholePayloadAfter
            ? most
            : std::min(std::max(needed, 2 * m_body.capacity()), most);
        m_body.reserve(grown);
    }

    // A binary reply's bytes behind its payload: the first ones as far as
    // the information room and the prompt go, one more to tell where a
    // character ends, and the last prompt's worth.
    void takeBehind(const char *data, qsizetype size)
    {
        const qsizetype keep = std::min(size, m_infoRoom + m_prompt.size() + 1 - m_tail.size());
        if (keep > 0)
            m_tail.append(data, keep);
        m_behind += size;
        const qsizetype p = m_prompt.size();
        if (size >= p) {
            m_last = QByteArray(data + size - p, p);
        } else {
            m_last.append(data, size);
            m_last.remove(0, std::max<qsizetype>(m_last.size() - p, 0));
        }
    }

    // Where the prompt has to stand: a binary reply's prompt follows its
    // payload, so payload bytes are never taken for it.
    bool endsWithPrompt() const
    {
        if (m_mode == Mode::Text)
            return m_body.endsWith(m_prompt);
        return m_behind >= m_prompt.size() && m_last == m_prompt;
    }

    Mode m_mode;
    QByteArray m_prompt;
    qsizetype m_cap;
    qsizetype m_infoRoom;
    State m_state = State::Waiting;
    bool m_lengthRead;
    QByteArray m_lengthBytes;
    qint32 m_length = 0;
    QByteArray m_body; // text: the whole reply; binary: the payload
    QByteArray m_tail; // binary: the first bytes behind the payload
    QByteArray m_last; // binary: the last bytes behind it, a prompt's worth
    qsizetype m_behind = 0; // binary: bytes behind the payload so far
    bool m_spent = false;
};

} // namespace cuisvr

#endif // REPLYFRAMER_P_H
