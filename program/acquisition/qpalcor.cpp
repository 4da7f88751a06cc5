/*
 * Reads and writes the digitizer's registers over UDP, blocking, one request at a time. Each
 * request is an eight-byte header, plus data for a write, built in m_buffer. transact sends it and
 * waits, by the clock, for the datagram carrying the same id, which it reads back into the same
 * m_buffer. readOnce and writeOnce repeat a timed-out request up to m_attempts times and throw an
 * ErrSts value otherwise, while read and write split a long transfer into chunks of
 * m_maxDataLength. The EEPROM writes sit between lifting and restoring its protection, and
 * restoreAfterFailure restores it even after an abort.
 */
#include "qpalcor.h"

#include <QDeadlineTimer>
#include <QUdpSocket>

#include <algorithm>

namespace {

constexpr quint8 requestHeader = 0xFF;
constexpr quint8 writeCommand = 0x80;
constexpr quint8 readCommand = 0xC0;
// Answers carry the same header, so data starts at byte 8 in both directions.
constexpr int headerSize = 8;
// Time is counted in polls of this length: the default of 40 polls per attempt gives four seconds.
constexpr int pollMs = 100;

// The same byte that netInfoText reads the keep-alive bit from, byte 0 of the network block.
constexpr quint32 eepromFlagsAddress = QPalcor::netInfoAddress;
constexpr quint32 eepromAddressAndTcpPort = 0xFFFFFC18;
constexpr quint32 eepromUdpPort = 0xFFFFFC22;
constexpr quint8 keepAliveBit = 0x04;
constexpr quint8 stackResetBit = 0x80;

// Eight zero-padded lowercase hex digits, so 0xFFFFFC10 gives "fffffc10".
QString hex8(quint32 address)
{
    return QStringLiteral("%1").arg(address, 8, 16, QLatin1Char('0'));
}

// The eight header bytes every request starts with; the address goes big-endian.
void putHeader(char *p, quint8 command, int id, quint8 length, quint32 address)
{
    p[0] = char(requestHeader);
    p[1] = char(command);
    p[2] = char(id);
    p[3] = char(length);
    // Address 0x12345678 gives bytes 12 34 56 78 here; the id fits one byte because nextId keeps
    // it below 128.
    p[4] = char(address >> 24);
    p[5] = char(address >> 16);
    p[6] = char(address >> 8);
    p[7] = char(address);
}

} // namespace

QPalcor::QPalcor(QObject *parent) : QThread(parent) { }

QPalcor::~QPalcor()
{
    // A transact in progress sees the flag at its next poll and throws Aborted; the socket is
    // freed only once the thread has ended, since that thread may still be using it.
    m_abort = true;
    while (isRunning())
        QThread::msleep(pollMs);
    if (m_socket) {
        m_socket->close();
        delete m_socket;
        m_socket = nullptr;
    }
}

void QPalcor::setHost(const QHostAddress &host, quint16 udpPort, quint16 tcpPort)
{
    m_host = host;
    m_targetUdpPort = udpPort;
    m_deviceTcpPort = tcpPort;
}

void QPalcor::abort()
{
    m_abort = true;
}

void QPalcor::abortAndWait()
{
    // Waits as the destructor does, but keeps the socket so that open() can reuse it.
    m_abort = true;
    while (isRunning())
        QThread::msleep(pollMs);
}

void QPalcor::emitClosed()
{
    emit closed(false);
}

void QPalcor::setTimeout(int seconds)
{
    // Seconds become 100 ms polls, so 3 gives 30; zero or a negative value keeps the current
    // setting.
    if (seconds > 0)
        m_pollsPerAttempt = seconds * 10;
}

void QPalcor::setRetry(int retries)
{
    // Retries are extra tries, so 2 gives 3 attempts; zero or fewer keeps the current count.
    if (retries > 0)
        m_attempts = retries + 1;
}

quint16 QPalcor::tcpPort() const
{
    return m_deviceTcpPort;
}

quint16 QPalcor::udpPort() const
{
    return m_deviceUdpPort;
}

int QPalcor::readByte(quint32 address, char *value)
{
    return readOnce(address, value, 1);
}

uint QPalcor::read(quint32 address, char *data, uint length)
{
    // Counts only whole chunks, so 300 bytes with chunks of 128 go as 128, 128 and 44, and a short
    // third chunk returns 256. A null data pointer still sends the requests. Exceptions from
    // readOnce pass through.
    uint done = 0;
    while (done < length) {
        const uint chunk = std::min<uint>(length - done, uint(m_maxDataLength));
        const int got = readOnce(address + done, data ? data + done : nullptr, quint8(chunk));
        if (got != int(chunk))
            return done;
        done += chunk;
    }
    return length;
}

uint QPalcor::readExact(quint32 address, char *data, uint length)
{
    const uint got = read(address, data, length);
    if (got < length) {
        m_errorText += QStringLiteral("address: 0x%1\n").arg(hex8(address));
        m_errorText += QStringLiteral("request length: %1\n").arg(length);
        m_errorText += QStringLiteral("read length: %1\n\n").arg(got);
        throw UnableToRead;
    }
    return got;
}

bool QPalcor::readU16(quint32 address, quint16 *value)
{
    // bytes[0] is the high byte: 0x12 then 0x34 give 0x1234.
    char bytes[2] = { 0, 0 };
    if (read(address, bytes, 2) == 0)
        return false;
    if (value)
        *value = quint16((quint8(bytes[0]) << 8) | quint8(bytes[1]));
    return true;
}

int QPalcor::writeByte(quint32 address, quint8 value)
{
    const char byte = char(value);
    return writeOnce(address, &byte, 1);
}

uint QPalcor::write(quint32 address, const char *data, uint length)
{
    // Chunked as read is, returning only the bytes of whole chunks that were sent.
    uint done = 0;
    while (done < length) {
        const uint chunk = std::min<uint>(length - done, uint(m_maxDataLength));
        const int sent = writeOnce(address + done, data + done, quint8(chunk));
        if (sent != int(chunk))
            return done;
        done += chunk;
    }
    return length;
}

uint QPalcor::writeExact(quint32 address, const char *data, uint length)
{
    const uint sent = write(address, data, length);
    if (sent < length)
        throw UnableToWrite;
    return sent;
}

void QPalcor::writeEeprom(quint32 ip, quint16 udpPort, quint16 tcpPort)
{
    // Short transfers only set this flag rather than throwing, so the protection write below still
    // runs after them.
    bool failed = false;
    try {
        // A lost answer to this request may still have unprotected the EEPROM,
        // so it sits inside the block that puts the protection back.
        if (!setEepromWriteEnable(true))
            throw QStringLiteral("Unable to cancel Write Protect for EEPROM");
        char flags = 0;
        if (read(eepromFlagsAddress, &flags, 1) == 0) {
            failed = true;
        } else if (!(quint8(flags) & keepAliveBit)) {
            // The flags byte is written only when the bit is clear, for example 0x01 becomes 0x05;
            // the other bits are kept.
            if (writeByte(eepromFlagsAddress, quint8(flags) | keepAliveBit) <= 0)
                failed = true;
        }
        if (!failed) {
            // The address goes most significant byte first, followed by the TCP port's high and
            // low byte, all in one six-byte write.
            const char addressAndPort[6] = { char(ip >> 24), char(ip >> 16),     char(ip >> 8),
                                             char(ip),       char(tcpPort >> 8), char(tcpPort) };
            if (write(eepromAddressAndTcpPort, addressAndPort, 6) == 0)
                failed = true;
        }
        if (!failed) {
            const char port[2] = { char(udpPort >> 8), char(udpPort) };
            if (write(eepromUdpPort, port, 2) == 0)
                failed = true;
        }
    } catch (ErrSts) {
        // An unprotected EEPROM can be overwritten by any stray request, so the
        // protection goes back on before the failure travels on.
        restoreEepromProtection();
        throw;
    }

    // Attempted whatever failed above, and a failing protection gets the same text as any other
    // failure.
    const bool protectedAgain = setEepromWriteEnable(false);
    if (failed || !protectedAgain)
        throw QStringLiteral("Unable to access EEPROM");
}

void QPalcor::restoreEepromProtection()
{
    restoreAfterFailure([this] { setEepromWriteEnable(false); });
}

void QPalcor::restoreAfterFailure(const std::function<void()> &write)
{
    // The caller's attempt and timeout settings are saved here and put back at the end, whether or
    // not the write throws.
    const int attempts = m_attempts;
    const int polls = m_pollsPerAttempt;
    // After an abort one short try is enough; the caller is waiting for us.
    if (m_abort) {
        m_attempts = 1;
        // One attempt of at most 10 polls, one second.
        m_pollsPerAttempt = std::min(m_pollsPerAttempt, 10);
    }
    // Best effort: the first failure is the one to report, so a failing
    // restore leaves no context lines of its own.
    const QString firstFailure = m_errorText;
    // Makes transact ignore the abort flag for this write.
    m_restoringProtection = true;
    try {
        write();
    } catch (ErrSts) {
        // The restore's own exception is swallowed here, and only the first failure's text
        // remains.
        m_errorText = firstFailure;
    }
    m_restoringProtection = false;
    m_attempts = attempts;
    m_pollsPerAttempt = polls;
}

bool QPalcor::setEepromWriteEnable(bool enable)
{
    // 0x00 lifts the protection and 0xFF sets it; a lost answer throws out of writeByte rather
    // than returning false.
    return writeByte(eepromProtectAddress, enable ? 0x00 : 0xFF) > 0;
}

bool QPalcor::resetNetworkStack()
{
    // Nothing to reset before a command has reached the device once.
    if (!m_socket)
        return false;
    // The reset comes from another thread between commands, and a socket may
    // be used only in the thread that made it: this one gets its own for the
    // two requests and the worker's socket stays untouched.
    QUdpSocket local;
    local.connectToHost(m_host, m_targetUdpPort, QIODevice::ReadWrite);
    QUdpSocket *workerSocket = m_socket;
    m_socket = &local;
    bool ok = false;
    try {
        char control = 0;
        // A read-modify-write: the other bits of the control byte are kept and only the reset bit
        // is added.
        if (readByte(stackControlAddress, &control) > 0)
            ok = writeByte(stackControlAddress, quint8(control) | stackResetBit) > 0;
    } catch (ErrSts) {
        // Catching every ErrSts lets the worker's socket be put back on every path.
        ok = false;
    }
    m_socket = workerSocket;
    return ok;
}

bool QPalcor::netInfoText(QString *text)
{
    // Needs a block filled by a successful readNetInfo. The layout used is byte 0 flags, 2 to 7
    // MAC, 8 to 11 IP, 12 and 13 TCP port, 18 and 19 UDP port, with words big-endian.
    if (m_netBlock.isEmpty() || !text)
        return false;
    const auto byte = [this](int i) {
        return quint8(m_netBlock.at(i));
    };
    const auto word = [&byte](int i) {
        return quint16((byte(i) << 8) | byte(i + 1));
    };

    QString out = QStringLiteral("--------- Vellinet(EEPROM) Information ---------\n");
    out += QStringLiteral("MAC Address : ");
    for (int i = 0; i < 6; ++i) {
        const QString hex = QStringLiteral("%1").arg(byte(2 + i), 2, 16, QLatin1Char('0')).toUpper();
        out += i == 0 ? hex : QLatin1Char(':') + hex;
    }
    out += QLatin1Char('\n');
    // Each octet is zero-padded to two digits, so a byte of 5 shows as "05".
    out += QStringLiteral("IP Address : %1").arg(byte(8), 2, 10, QLatin1Char('0'));
    for (int i = 9; i < 12; ++i)
        out += QStringLiteral(".%1").arg(byte(i), 2, 10, QLatin1Char('0'));
    out += QLatin1Char('\n');
    text->append(out);
    // Besides the text, the IP and both ports go out as signals.
    emit ip((quint32(byte(8)) << 24) | (quint32(byte(9)) << 16) | (quint32(byte(10)) << 8) | byte(11));

    const quint16 tcp = word(12);
    text->append(QStringLiteral("TCP Port : %1\n").arg(tcp));
    emit tcpPort(int(tcp));
    const quint16 udp = word(18);
    text->append(QStringLiteral("UDP Port : %1\n").arg(udp));
    emit udpPort(int(udp));
    text->append(QStringLiteral("Keep Alive : "));
    text->append((byte(0) & keepAliveBit) ? QStringLiteral("ON\n") : QStringLiteral("OFF\n"));
    return true;
}

bool QPalcor::readNetInfo()
{
    m_netBlock.resize(int(netInfoSize));
    // All three reads are tried even when one fails; the two registers fill the members that
    // tcpPort() and udpPort() return.
    const bool blockOk = read(netInfoAddress, m_netBlock.data(), netInfoSize) != 0;
    const bool tcpOk = readTcpPortRegister(&m_deviceTcpPort);
    const bool udpOk = readUdpPortRegister(&m_deviceUdpPort);
    if (!blockOk || !tcpOk || !udpOk) {
        // An empty block makes netInfoText return false.
        m_netBlock.clear();
        return false;
    }
    return true;
}

bool QPalcor::readTcpPortRegister(quint16 *port)
{
    return readU16(tcpPortRegisterAddress, port);
}

bool QPalcor::readUdpPortRegister(quint16 *port)
{
    return readU16(udpPortRegisterAddress, port);
}

void QPalcor::appendErrorText(int code)
{
    switch (code) {
    case Aborted:
        m_errorText += QStringLiteral("QPalcor: Aborted");
        break;
    case UnableToWrite:
        m_errorText += QStringLiteral("QPalcor: Unable to write");
        break;
    case UnableToRead:
        m_errorText += QStringLiteral("QPalcor: Unable to read");
        break;
    case BusError:
        m_errorText += QStringLiteral("QPalcor: Bus Error");
        break;
    case Timeout:
        m_errorText += QStringLiteral("QPalcor: Socket operation timed out");
        break;
    // SocketError and any unknown code take the socket's own text.
    default:
        m_errorText += m_socket ? m_socket->errorString() : QStringLiteral("Unknown error");
        break;
    }
}

int QPalcor::buildReadRequest(quint32 address, quint8 length)
{
    const int id = nextId();
    // A read request is the header only; its length byte asks for that many data bytes.
    m_buffer.resize(headerSize);
    putHeader(m_buffer.data(), readCommand, id, length, address);
    return id;
}

int QPalcor::readOnce(quint32 address, char *data, quint8 length)
{
    for (int attempt = 0; attempt < m_attempts; ++attempt) {
        // Each attempt takes a fresh id, so a late answer to an earlier attempt counts as another
        // request's answer and is skipped.
        const int id = buildReadRequest(address, length);
        const int result = transact(id);
        if (result == Timeout)
            continue;
        if (result == BusError) {
            addContextLines("read", address, length);
            throw BusError;
        }
        // Data bytes are the datagram minus its header, capped at the length asked for: a 12-byte
        // answer to a 4-byte read gives 4, and a header alone gives 0.
        const int count = std::min(result - headerSize, int(length));
        if (data && count > 0)
            std::copy_n(m_buffer.constData() + headerSize, count, data);
        return count;
    }
    addContextLines("read", address, length);
    throw Timeout;
}

int QPalcor::buildWriteRequest(quint32 address, const char *data, quint8 length)
{
    const int id = nextId();
    m_buffer.resize(headerSize + length);
    putHeader(m_buffer.data(), writeCommand, id, length, address);
    if (length > 0)
        std::copy_n(data, length, m_buffer.data() + headerSize);
    return id;
}

int QPalcor::writeOnce(quint32 address, const char *data, quint8 length)
{
    for (int attempt = 0; attempt < m_attempts; ++attempt) {
        const int id = buildWriteRequest(address, data, length);
        const int result = transact(id);
        if (result == Timeout)
            continue;
        if (result == BusError) {
            addContextLines("write", address, length);
            throw BusError;
        }
        // Any matching answer without a bus error counts as the whole length written; its content
        // is not checked.
        return length;
    }
    addContextLines("write", address, length);
    throw Timeout;
}

void QPalcor::addContextLines(const char *operation, quint32 address, uint length)
{
    m_errorText += QStringLiteral("%1 address: 0x%2\n").arg(QLatin1String(operation), hex8(address));
    m_errorText += QStringLiteral("length: %1\n\n").arg(length);
}

bool QPalcor::open()
{
    // A new operation starts with empty error text and a cleared abort, so work runs again after
    // an earlier abort.
    if (!m_errorText.isEmpty())
        m_errorText.clear();
    m_abort = false;
    if (!m_socket) {
        if (m_host.isNull())
            return false;
        // Made on first use, so it belongs to the thread that first opens; with no host set
        // nothing is made and false is returned.
        m_socket = new QUdpSocket;
    }
    m_socket->close();
    // Reconnected on every open, so a host or port changed by setHost takes effect.
    m_socket->connectToHost(m_host, m_targetUdpPort, QIODevice::ReadWrite);
    return true;
}

int QPalcor::transact(int packetNumber)
{
    const auto aborted = [this] {
        return m_abort && !m_restoringProtection;
    };
    if (aborted())
        throw Aborted;
    // The request must be sent before any wait; an answer then overwrites m_buffer, which is why
    // each retry rebuilds its request.
    if (!m_socket || m_socket->write(m_buffer) <= 0)
        throw SocketError;
    // An attempt lasts its time by the clock, however many answers of
    // others arrive meanwhile or however late a loaded machine wakes us.
    const QDeadlineTimer deadline(qint64(m_pollsPerAttempt) * pollMs);
    while (!deadline.hasExpired()) {
        if (aborted())
            throw Aborted;
        // Each wait lasts at most one poll, so an abort is seen within 100 ms, and at least 1 ms
        // even when the deadline is almost up.
        if (!m_socket->waitForReadyRead(
                int(std::min<qint64>(pollMs, std::max<qint64>(1, deadline.remainingTime())))))
            continue;
        const qint64 size = m_socket->pendingDatagramSize();
        if (size < 0)
            continue;
        m_buffer.resize(int(size));
        const int result = answerResult(packetNumber, m_socket->readDatagram(m_buffer.data(), size));
        if (result != otherAnswer)
            return result;
    }
    return Timeout;
}

int QPalcor::answerResult(int packetNumber, qint64 got) const
{
    // A datagram larger than the buffer that was sized for it also throws.
    if (got < headerSize || got > m_buffer.size())
        throw SocketError;
    if (packetNumber < 0)
        return int(got);
    // Byte 2 carries the request's id; bit 0 of byte 1 marks a bus error.
    if (quint8(m_buffer.at(2)) != quint8(packetNumber))
        return otherAnswer;
    return (quint8(m_buffer.at(1)) & 0x01) ? int(BusError) : int(got);
}

int QPalcor::nextId()
{
    m_packetNumber = quint8(m_packetNumber + 1);
    // The id counts 1 to 127 and then wraps: 127 goes to 128, which becomes 0.
    if (m_packetNumber >= 128)
        m_packetNumber = 0;
    return m_packetNumber;
}
