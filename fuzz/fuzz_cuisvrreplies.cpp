// What the command server sends back, as the session frames it: text
// replies ending with the prompt, and binary replies (length, payload,
// trailer, prompt). The same bytes are fed whole, in the input's cuts, and
// in the cuts the session makes (never more than the framer has room for):
// outcome, reply, payload and trailer must agree with each other and with a
// plain reading of the frame, and nothing held may pass the cap.
//
// Input: prompt choice, mode (bit 0 binary, bit 1 the session's own cap
// instead of the small one), small cap, cut count, cut sizes, then the
// server's bytes.

#include "cuisvrsession.h"
#include "fuzzsupport.h"
#include "replyframer_p.h"

#include <QByteArrayView>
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

// The frame read the long way: try every end point in turn.
Outcome expected(bool binary, const QByteArray &prompt, qsizetype cap, const QByteArray &bytes)
{
    Outcome out;
    qsizetype skip = 0;
    qsizetype payload = 0;
    if (binary) {
        if (bytes.size() < 4)
            return out;
        const qint32 n = qFromLittleEndian<qint32>(bytes.constData());
        if (n > cap) {
            out.state = State::TooLarge;
            return out;
        }
        skip = 4;
        payload = std::max<qint32>(n, 0);
    }
    const QByteArray body = bytes.mid(skip);
    const qsizetype limit = payload + cap;
    for (qsizetype end = payload + prompt.size(); end <= std::min(body.size(), limit); ++end) {
        if (QByteArrayView(body.constData(), end).endsWith(prompt)) {
            out.state = State::Complete;
            out.reply = body.left(binary ? payload : end - prompt.size());
            if (binary)
                out.trailer = QString::fromUtf8(body.mid(payload, end - payload - prompt.size()));
            out.taken = skip + end;
            return out;
        }
    }
    if (body.size() > limit)
        out.state = State::TooLarge;
    return out;
}

// Feeds the stream in pieces; sessionCuts offers at most room() bytes, as
// the session does. Checks what must hold after every piece.
Outcome framed(bool binary, const QByteArray &prompt, qsizetype cap, const QByteArray &bytes,
               const QList<qsizetype> &cuts, bool sessionCuts)
{
    Framer framer(binary ? Framer::Mode::Binary : Framer::Mode::Text, prompt, cap);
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
        if (framer.state() == State::Waiting)
            FUZZ_CHECK(took == size);
        at += took;
        const qsizetype payload = binary ? std::max<qint32>(framer.announcedLength(), 0) : 0;
        FUZZ_CHECK(framer.held() <= payload + cap);
        FUZZ_CHECK(framer.announcedLength() <= cap || framer.held() == 0);
    }
    // A decided framer takes nothing more.
    if (framer.state() != State::Waiting && at < bytes.size()) {
        const State decided = framer.state();
        FUZZ_CHECK(framer.feed(bytes.constData() + at, bytes.size() - at) == 0);
        FUZZ_CHECK(framer.state() == decided);
    }
    Outcome out;
    out.state = framer.state();
    out.reply = framer.reply();
    out.trailer = framer.trailer();
    out.taken = out.state == State::Complete ? at : 0;
    if (out.state == State::Complete && binary)
        FUZZ_CHECK(out.reply.size() == std::max<qint32>(framer.announcedLength(), 0));
    if (out.state != State::Complete)
        FUZZ_CHECK(out.reply.isEmpty() && out.trailer.isEmpty());
    return out;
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
    const qsizetype cap = (mode & 2) ? CuiSvrSession::MAX_REPLY_SIZE : smallCap;
    QList<qsizetype> cuts;
    for (int n = in.byte() % 33; n > 0; --n)
        cuts.append(in.byte());
    const QByteArray bytes = in.rest();

    const Outcome model = expected(binary, prompt, cap, bytes);
    same(framed(binary, prompt, cap, bytes, {}, false), model);
    same(framed(binary, prompt, cap, bytes, cuts, false), model);
    same(framed(binary, prompt, cap, bytes, cuts, true), model);
    return 0;
}
