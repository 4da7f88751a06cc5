// What the command server sends back, as the session frames it: text
// replies ending with the prompt, and binary replies (length, payload,
// trailer, prompt). A reply ends where the bytes received for it end with
// the prompt, tested each time bytes arrive. Bytes that arrive at once are
// one reply, equal to a plain reading of the frame; bytes that arrive in
// pieces end with the first piece after which they read as a whole frame.
// The same bytes are fed whole, in the input's cuts, and in the cuts the
// session makes (never more than the framer has room for); nothing held may
// pass the cap, which counts a reply's bytes as they come over the wire
// (a binary reply's length field and prompt included), and of a trailer no
// more than the information room is held.
//
// Input: prompt choice, mode (bit 0 binary, bit 1 the session's own cap
// instead of the small one), small cap, cut count, cut sizes, then the
// server's bytes.

#include "cuisvrsession.h"
#include "fuzzsupport.h"
#include "replyframer_p.h"

#include <QList>
#include <QtEndian>

#include <algorithm>

namespace {

using Framer = cuisvr::ReplyFramer;
using State = Framer::State;

const QList<QByteArray> &prompts()
{
    static const QList<QByteArray> list { "cui> ", "$ ", "> ", "\n>", "aab", "abab", "\x04", "" };
    return list;
}

struct Outcome
{
    State state = State::Waiting;
    QByteArray reply;
    QString trailer;
    qsizetype taken = 0; // bytes of the stream the reply used, when complete
};

// The bytes read as one whole frame, as if they had all arrived at once.
Outcome plainReading(bool binary, const QByteArray &prompt, qsizetype cap, const QByteArray &bytes)
{
    Outcome out;
    qsizetype skip = 0;
    qsizetype payload = 0;
    if (binary) {
        if (bytes.size() < 4)
            return out;
        const qint32 n = qFromLittleEndian<qint32>(bytes.constData());
        skip = 4;
        payload = std::max<qint32>(n, 0);
        // Not even the shortest frame with this length fits.
        if (skip + payload + prompt.size() > cap) {
            out.state = State::TooLarge;
            return out;
        }
    }
    const QByteArray body = bytes.mid(skip);
    if (skip + body.size() > cap) {
        out.state = State::TooLarge;
    } else if (!body.isEmpty() && body.size() >= payload + prompt.size() && body.endsWith(prompt)) {
        out.state = State::Complete;
        out.reply = body.left(binary ? payload : body.size() - prompt.size());
        if (binary)
            out.trailer = QString::fromUtf8(body.mid(payload, body.size() - payload - prompt.size()));
        out.taken = bytes.size();
    }
    return out;
}

// Bytes that arrived in pieces ending at these offsets: the reply is decided
// after the first piece whose bytes so far read as a frame, or as too large.
Outcome readAtPieceEnds(bool binary, const QByteArray &prompt, qsizetype cap, const QByteArray &bytes,
                        const QList<qsizetype> &ends)
{
    for (qsizetype end : ends) {
        const Outcome out = plainReading(binary, prompt, cap, bytes.left(end));
        if (out.state != State::Waiting)
            return out;
    }
    return Outcome();
}

struct Fed
{
    Outcome outcome;
    QList<qsizetype> ends; // where each piece fed ended in the stream
};

// Feeds the stream in pieces; sessionCuts offers at most room() bytes, as
// the session does. Checks what must hold after every piece.
Fed framed(bool binary, const QByteArray &prompt, qsizetype cap, const QByteArray &bytes,
           const QList<qsizetype> &cuts, bool sessionCuts)
{
    Framer framer(binary ? Framer::Mode::Binary : Framer::Mode::Text, prompt, cap);
    Fed fed;
    qsizetype at = 0;
    // Empty pieces are fed as well; past the input's cuts the rest goes whole.
    for (qsizetype piece = 0; framer.state() == State::Waiting; ++piece) {
        if (piece > 0 && at == bytes.size())
            break;
        qsizetype size = piece < cuts.size() ? cuts.at(piece) : bytes.size() - at;
        size = std::min(size, bytes.size() - at);
        if (sessionCuts)
            size = std::min(size, framer.room());
        const qsizetype took = framer.feed(bytes.constData() + at, size);
        FUZZ_CHECK(took >= 0 && took <= size);
        // A piece is taken whole unless it shows the reply too large.
        if (framer.state() != State::TooLarge)
            FUZZ_CHECK(took == size);
        at += size;
        fed.ends.append(at);
        const qsizetype lengthField = binary ? 4 : 0;
        const qsizetype payload = binary ? std::max<qint32>(framer.announcedLength(), 0) : 0;
        FUZZ_CHECK(framer.received() == 0 || lengthField + framer.received() <= cap);
        // A length that leaves no room for the prompt holds nothing behind it.
        FUZZ_CHECK(!binary || lengthField + payload + prompt.size() <= cap || framer.received() == 0);
        // Of a trailer no more than the information room is held.
        FUZZ_CHECK(framer.held() <= framer.received());
        FUZZ_CHECK(!binary || framer.held() <= payload + Framer::defaultInfoRoom + prompt.size() + 1);
    }
    // A decided framer takes nothing more.
    if (framer.state() != State::Waiting && at < bytes.size()) {
        const State decided = framer.state();
        FUZZ_CHECK(framer.feed(bytes.constData() + at, bytes.size() - at) == 0);
        FUZZ_CHECK(framer.state() == decided);
    }
    Outcome &out = fed.outcome;
    out.state = framer.state();
    out.reply = framer.reply();
    out.trailer = framer.trailer();
    out.taken = out.state == State::Complete ? at : 0;
    if (out.state == State::Complete && binary)
        FUZZ_CHECK(out.reply.size() == std::max<qint32>(framer.announcedLength(), 0));
    if (out.state != State::Complete)
        FUZZ_CHECK(out.reply.isEmpty() && out.trailer.isNull());
    // Moving the reply out gives the same bytes and leaves nothing behind.
    QString trailer;
    const QByteArray moved = framer.takeReply(trailer);
    FUZZ_CHECK(moved == out.reply && trailer == out.trailer);
    FUZZ_CHECK(framer.reply().isEmpty() && framer.trailer().isNull());
    return fed;
}

void same(const Outcome &a, const Outcome &b)
{
    FUZZ_CHECK(a.state == b.state);
    FUZZ_CHECK(a.reply == b.reply);
    FUZZ_CHECK(a.trailer == b.trailer);
    FUZZ_CHECK(a.taken == b.taken);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const QByteArray prompt = prompts().at(in.byte() % prompts().size());
    const uint8_t mode = in.byte();
    const bool binary = mode & 1;
    const qsizetype smallCap = in.byte();
    const qsizetype cap = (mode & 2) ? CuiSvrSession::maxReplySize : smallCap;
    QList<qsizetype> cuts;
    for (int n = in.byte() % 33; n > 0; --n)
        cuts.append(in.byte());
    const QByteArray bytes = in.rest();

    // Arriving at once, the bytes are one reply, read plainly.
    same(framed(binary, prompt, cap, bytes, {}, false).outcome, plainReading(binary, prompt, cap, bytes));
    // Arriving in pieces, the reply ends with the first piece that ends it.
    for (const bool sessionCuts : { false, true }) {
        const Fed cut = framed(binary, prompt, cap, bytes, cuts, sessionCuts);
        same(cut.outcome, readAtPieceEnds(binary, prompt, cap, bytes, cut.ends));
    }
    return 0;
}
