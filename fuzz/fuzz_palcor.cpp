// Register-protocol answers: the datagrams the digitizer sends back, fed in
// place of the network to the client's own answer check and to every read
// and write built on it. A read never copies more than it asked for, never
// reports more than it asked for, and every failure is one of the client's
// error codes.

#include "fuzzsupport.h"
#include "qpalcor.h"

#include <vector>

namespace {

// The client with its socket replaced by the input: each transaction takes
// the next datagrams until one answers it or they run out (a time-out).
class InputPalcor : public QPalcor
{
public:
    explicit InputPalcor(fuzz::Input &in) : m_in(in) { }

    int transact(int packetNumber) override
    {
        while (m_in.left() > 0) {
            const int size = m_in.byte() % 160;
            const QByteArray datagram = m_in.bytes(size_t(size));
            m_buffer = datagram;
            const int result = answerResult(packetNumber, datagram.size());
            if (result != otherAnswer)
                return result;
        }
        return Timeout;
    }

private:
    fuzz::Input &m_in;
};

bool isErrorCode(int code)
{
    return code == QPalcor::Aborted || code == QPalcor::UnableToWrite || code == QPalcor::UnableToRead
        || code == QPalcor::SocketError || code == QPalcor::BusError || code == QPalcor::Timeout;
}

void operate(InputPalcor &p, fuzz::Input &in)
{
    const quint32 address = in.u32();
    switch (in.byte() % 7) {
    case 0: {
        const quint8 length = in.byte();
        std::vector<char> buffer(length);
        const int got = p.readOnce(address, buffer.data(), length);
        FUZZ_CHECK(got >= 0 && got <= length);
        break;
    }
    case 1: {
        const uint length = uint(in.intIn(0, 400));
        std::vector<char> buffer(length);
        FUZZ_CHECK(p.read(address, buffer.data(), length) <= length);
        break;
    }
    case 2: {
        const uint length = uint(in.intIn(0, 400));
        std::vector<char> buffer(length);
        FUZZ_CHECK(p.readExact(address, buffer.data(), length) == length);
        break;
    }
    case 3: {
        quint16 value = 0;
        p.readU16(address, &value);
        break;
    }
    case 4: {
        QString text;
        if (p.readNetInfo())
            FUZZ_CHECK(p.netInfoText(&text) && !text.isEmpty());
        else
            FUZZ_CHECK(!p.netInfoText(&text));
        break;
    }
    case 5: {
        const QByteArray bytes = in.bytes(in.byte());
        FUZZ_CHECK(p.writeOnce(address, bytes.constData(), quint8(bytes.size())) == bytes.size());
        break;
    }
    default: {
        const QByteArray bytes = in.bytes(size_t(in.intIn(0, 400)));
        FUZZ_CHECK(p.write(address, bytes.constData(), uint(bytes.size())) <= uint(bytes.size()));
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = (fuzz::setUp(), true);
    Q_UNUSED(ready);
    fuzz::Input in(data, size);
    InputPalcor p(in);
    p.setRetry(in.intIn(0, 3));
    for (int n = 0; n < 4 && in.left() > 0; ++n) {
        try {
            operate(p, in);
        } catch (QPalcor::ErrSts code) {
            FUZZ_CHECK(isErrorCode(code));
        }
    }
    return 0;
}
