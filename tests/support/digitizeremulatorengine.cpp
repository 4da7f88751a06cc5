/*
 * Runs the emulated device on the engine's thread. Each UDP datagram is logged, matched against
 * the queued faults and decoded as an 8-byte header plus data. It then becomes a read or write on
 * one of three byte arrays (the low 4 KiB, the EEPROM area, the stack area) and is answered with
 * its header echoed. Side effects of writes are collected in an Effects value and applied only
 * after m_mutex is released. While acquisition runs, a 10 ms timer and each bytesWritten call
 * pump, which builds blocks with nextBlock and writes them to the single TCP client. m_mutex
 * guards all the state that the caller-thread accessors read.
 */
#include "digitizeremulatorengine.h"

#include "eventrecordbuilder.h"
#include "chargelineevents.h"

#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>

namespace {

// An answer echoes the command with answerAck set, plus busErrorBit when the request failed: a
// read, 0xC0, answers 0xC8, or 0xC9 on a bus error.
constexpr quint8 writeCommand = 0x80;
constexpr quint8 readCommand = 0xC0;
constexpr quint8 answerAck = 0x08;
constexpr quint8 busErrorBit = 0x01;
// Byte 0 must be 0xFF, byte 1 is the command, byte 2 the packet number, byte 3 the data length and
// bytes 4 to 7 the big-endian address; a write's data follows.
constexpr int requestHeaderSize = 8;
// The EEPROM and stack areas are 256 bytes each from their base addresses.
constexpr int areaSize = 256;
constexpr int lowSize = 0x1000; // registers, start-up pages and plain memory up to 0xFFF
constexpr int pumpIntervalMs = 10;
constexpr int samplingRateRegister = 20; // bits 0 and 1
// With a rate set, pump stops sending once 8 blocks (262176 bytes) wait in the socket.
constexpr qint64 maxBacklogBlocks = 8;
// Sending as fast as the reader reads: a few blocks queued keep the socket
// busy between two turns of the event loop.
constexpr qint64 fastBacklogBlocks = 8;

// Tests whether bytes offset to offset + length - 1 touch the inclusive range first to last:
// offset 3 with length 2 overlaps 4 to 4, offset 5 does not.
bool overlaps(int offset, int length, int first, int last)
{
    return offset <= last && offset + length - 1 >= first;
}

// Stores value big-endian; offset + 1 must lie inside bytes.
void putU16(QByteArray &bytes, int offset, quint16 value)
{
    bytes[offset] = char(value >> 8);
    bytes[offset + 1] = char(value);
}

QByteArray defaultRegisters()
{
    // Registers 16 to 47 of these values also seed the start-up pages.
    QByteArray regs(48, '\0');
    // clang-format off
    const quint8 values[48] = {
        0x01, 0x02, 0x0A, 0x03,                         // 0 ... 3: FPGA version
        0x10, 0x00, 0x40,                               // 4: stopped, 5: page write off, 6: boot page 1
        0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 7 ... 15
        0x01, 0x10, 0x00, 0x00,                         // 16: trigger source, 17: delay, 18, 19
        0x04,                                           // 20: sampling rate 0, ADC0 sign extension
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 21 ... 31
        0xFF, 0x7F, 0x0F, 0x05,                         // 32 ... 35: DRS4 registers, ADC delay
        0x80, 0x00, 0x59, 0x9A,                         // 36 ... 39: VROFS
        0x45, 0x1F, 0x45, 0x1F,                         // 40 ... 43: VBIAS
        0x66, 0x66, 0x66, 0x66,                         // 44 ... 47: VOOFS
    };
    // clang-format on
    std::copy(std::begin(values), std::end(values), regs.begin());
    return regs;
}

} // namespace

DigitizerEmulatorEngine::DigitizerEmulatorEngine(DigitizerEmulator *owner)
    : m_owner(owner), m_low(lowSize, '\0'), m_eeprom(areaSize, '\0'), m_stack(areaSize, '\0'),
      m_records(DigitizerEmulator::defaultEventRecords())
{
    // The trailer of block n is copied from offset n & 0xFF, so the pattern runs 256 bytes past
    // one trailer length and its byte k is k & 0xFF. Trailer byte i then comes out as (n + i) &
    // 0xFF.
    m_trailerPattern.resize(DigitizerEmulator::blockSize - DigitizerEmulator::recordSize + 256);
    for (int i = 0; i < m_trailerPattern.size(); ++i)
        m_trailerPattern[i] = char(i & 0xFF);
    const QByteArray regs = defaultRegisters();
    std::copy(regs.cbegin(), regs.cend(), m_low.begin());
    // Each page at 0x80 + 32 * page starts as a copy of registers 16 to 47. Pages 1 to 3 mask byte
    // 4 of their copy, register 20's value, with 0xF3, which clears bits 2 and 3.
    for (int page = 0; page < 4; ++page) {
        QByteArray image = regs.mid(16, 32);
        if (page != 0)
            image[4] = char(quint8(image.at(4)) & 0xF3);
        std::copy(image.cbegin(), image.cend(), m_low.begin() + 0x80 + 32 * page);
    }
    // Network-settings block: keep-alive on, a local MAC, 127.0.0.1; the
    // ports follow the sockets once bound.
    const QByteArray block = QByteArray::fromHex("0400"
                                                 "02005E100001"
                                                 "7F000001"
                                                 "0000"
                                                 "00000000"
                                                 "0000");
    // The 20 bytes land at offset 0x10, netBlockAddress; bind fills their port fields at 12 and
    // 18.
    std::copy(block.cbegin(), block.cend(), m_eeprom.begin() + 0x10);
    // Any non-zero byte 0xFF means protected, so the EEPROM starts write-protected.
    m_eeprom[0xFF] = char(0xFF);
}

DigitizerEmulatorEngine::~DigitizerEmulatorEngine() = default;

bool DigitizerEmulatorEngine::bind(quint16 udpPort, quint16 tcpPort)
{
    // Earlier sockets go first, so binding again replaces them. The new sockets are children of
    // the engine and belong to its thread. If either bind fails, shutdown deletes the half-made
    // set and nothing is left listening.
    shutdown();
    m_udp = new QUdpSocket(this);
    m_server = new QTcpServer(this);
    if (!m_udp->bind(QHostAddress(QHostAddress::LocalHost), udpPort)
        || !m_server->listen(QHostAddress(QHostAddress::LocalHost), tcpPort)) {
        shutdown();
        return false;
    }
    QObject::connect(m_udp, &QUdpSocket::readyRead, this, [this] { readDatagrams(); });
    QObject::connect(m_server, &QTcpServer::newConnection, this, [this] { acceptConnection(); });
    m_timer = new QTimer(this);
    QObject::connect(m_timer, &QTimer::timeout, this, [this] { pump(); });
    m_timer->start(pumpIntervalMs);

    QMutexLocker locker(&m_mutex);
    // With port 0 this reads back the system's choice. The ports are mirrored into the EEPROM
    // network block and into the stack's read-only port registers, under the lock because memory()
    // may read them from another thread.
    m_udpPort = m_udp->localPort();
    m_tcpPort = m_server->serverPort();
    putU16(m_eeprom, 0x10 + 12, m_tcpPort);
    putU16(m_eeprom, 0x10 + 18, m_udpPort);
    putU16(m_stack, 0x1C, m_tcpPort);
    putU16(m_stack, 0x2C, m_udpPort);
    return true;
}

void DigitizerEmulatorEngine::shutdown()
{
    // Works on a half-bound engine, since each pointer may be null. The timer goes first so no
    // pump runs while the client and sockets are being torn down. Acquisition is cleared directly,
    // without emitting acquisitionChanged.
    delete m_timer;
    m_timer = nullptr;
    dropClient();
    delete m_server;
    m_server = nullptr;
    delete m_udp;
    m_udp = nullptr;
    QMutexLocker locker(&m_mutex);
    m_acquiring = false;
}

quint16 DigitizerEmulatorEngine::udpPort() const
{
    QMutexLocker locker(&m_mutex);
    return m_udpPort;
}

quint16 DigitizerEmulatorEngine::tcpPort() const
{
    QMutexLocker locker(&m_mutex);
    return m_tcpPort;
}

QByteArray *DigitizerEmulatorEngine::area(quint32 address, int length, int *offset)
{
    // Maps address to one backing array and the offset in it, or to null. The whole span must fit
    // one area. end is computed in 64 bits, so an address near 0xFFFFFFFF cannot wrap, and a
    // length below 1 counts as 1. Example: 0xFFFFFCF0 with 32 bytes ends at 0xFFFFFD10, past the
    // EEPROM area, so it is refused. Callers hold m_mutex.
    const quint64 end = quint64(address) + quint64(std::max(length, 1));
    QByteArray *found = nullptr;
    quint64 base = 0;
    if (end <= lowSize) {
        found = &m_low;
    } else if (address >= DigitizerEmulator::eepromBase
               && end <= quint64(DigitizerEmulator::eepromBase) + areaSize) {
        found = &m_eeprom;
        base = DigitizerEmulator::eepromBase;
    } else if (address >= DigitizerEmulator::stackBase
               && end <= quint64(DigitizerEmulator::stackBase) + areaSize) {
        found = &m_stack;
        base = DigitizerEmulator::stackBase;
    }
    if (found && offset)
        *offset = int(address - base);
    return found;
}

const QByteArray *DigitizerEmulatorEngine::area(quint32 address, int length, int *offset) const
{
    return const_cast<DigitizerEmulatorEngine *>(this)->area(address, length, offset);
}

QByteArray DigitizerEmulatorEngine::memory(quint32 address, int length) const
{
    QMutexLocker locker(&m_mutex);
    int offset = 0;
    // A length of 0 or less gives an empty array, as does any span outside one area.
    const QByteArray *bytes = length > 0 ? area(address, length, &offset) : nullptr;
    return bytes ? bytes->mid(offset, length) : QByteArray();
}

bool DigitizerEmulatorEngine::setMemory(quint32 address, const QByteArray &bytes)
{
    QMutexLocker locker(&m_mutex);
    int offset = 0;
    QByteArray *target = bytes.isEmpty() ? nullptr : area(address, int(bytes.size()), &offset);
    if (!target)
        return false;
    // The bytes are copied straight in: none of writeDevice's protection, page-enable or read-only
    // checks apply, and nothing is started or reset.
    std::copy(bytes.cbegin(), bytes.cend(), target->begin() + offset);
    return true;
}

bool DigitizerEmulatorEngine::eepromProtected() const
{
    QMutexLocker locker(&m_mutex);
    return quint8(m_eeprom.at(0xFF)) != 0x00;
}

int DigitizerEmulatorEngine::networkResets() const
{
    QMutexLocker locker(&m_mutex);
    return m_networkResets;
}

QList<QByteArray> DigitizerEmulatorEngine::requests() const
{
    QMutexLocker locker(&m_mutex);
    return m_requests;
}

QList<quint16> DigitizerEmulatorEngine::requestPorts() const
{
    QMutexLocker locker(&m_mutex);
    return m_requestPorts;
}

void DigitizerEmulatorEngine::clearRequests()
{
    QMutexLocker locker(&m_mutex);
    m_requests.clear();
    m_requestPorts.clear();
}

// A count of zero or less adds nothing. Rules keep their order and takeFault uses the first that
// matches, so an earlier global rule is used up before a later one for a given address.
void DigitizerEmulatorEngine::addFault(std::optional<quint32> address, DigitizerEmulator::Fault fault,
                                       int times)
{
    if (times <= 0)
        return;
    QMutexLocker locker(&m_mutex);
    m_faults.append({ address, fault, times });
}

void DigitizerEmulatorEngine::clearFaults()
{
    QMutexLocker locker(&m_mutex);
    // Also drops pending stream faults and unlocks the EEPROM, but leaves the protection byte as
    // it is.
    m_faults.clear();
    m_streamFaults.clear();
    m_eepromLocked = false;
}

void DigitizerEmulatorEngine::setShortAnswerLength(int bytes)
{
    QMutexLocker locker(&m_mutex);
    // A negative length becomes 0, which cuts a ShortAnswer to nothing.
    m_shortAnswerLength = std::max(bytes, 0);
}

int DigitizerEmulatorEngine::shortAnswerLength() const
{
    QMutexLocker locker(&m_mutex);
    return m_shortAnswerLength;
}

void DigitizerEmulatorEngine::setEepromLocked(bool locked)
{
    QMutexLocker locker(&m_mutex);
    m_eepromLocked = locked;
    // Locking forces the protection byte on, so a locked EEPROM is always protected; unlocking
    // leaves the byte as it is.
    if (locked)
        m_eeprom[0xFF] = char(0xFF);
}

void DigitizerEmulatorEngine::setEventRecords(const QList<QByteArray> &records)
{
    QList<QByteArray> fitted;
    for (QByteArray record : records) {
        // Each record is cut or zero-padded to recordSize so nextBlock can copy exactly that many
        // bytes.
        record.resize(DigitizerEmulator::recordSize, '\0');
        fitted.append(record);
    }
    QMutexLocker locker(&m_mutex);
    // An empty list falls back to the defaults, so m_records stays non-empty for nextBlock's
    // modulo. Clearing the seed switches from spectrum events back to these records.
    m_records = fitted.isEmpty() ? DigitizerEmulator::defaultEventRecords() : fitted;
    m_spectrumSeed.reset();
}

void DigitizerEmulatorEngine::setSpectrum(quint32 seed)
{
    QMutexLocker locker(&m_mutex);
    m_spectrumSeed = seed;
}

void DigitizerEmulatorEngine::setRate(double eventsPerSecond)
{
    QMutexLocker locker(&m_mutex);
    // A negative rate becomes 0, the send-as-fast-as-read mode. The scheduled count and the clock
    // restart, so the new rate is measured from now.
    m_rate = std::max(eventsPerSecond, 0.0);
    m_scheduled = 0;
    m_clock.restart();
}

void DigitizerEmulatorEngine::addStreamFault(DigitizerEmulator::StreamFault fault, int afterBlocks)
{
    QMutexLocker locker(&m_mutex);
    // The key is the absolute index of the block hit: with 5 blocks sent and afterBlocks 2 it is
    // index 7, the third block from now. Several faults on one index are all kept and applied
    // together. The index keeps counting across acquisitions.
    m_streamFaults.insert(m_blocksSent + std::max(afterBlocks, 0), fault);
}

void DigitizerEmulatorEngine::setRecordSequence(bool on)
{
    QMutexLocker locker(&m_mutex);
    m_recordSequence = on;
}

bool DigitizerEmulatorEngine::isAcquiring() const
{
    QMutexLocker locker(&m_mutex);
    return m_acquiring;
}

qint64 DigitizerEmulatorEngine::blocksSent() const
{
    QMutexLocker locker(&m_mutex);
    return m_blocksSent;
}

std::optional<DigitizerEmulator::Fault> DigitizerEmulatorEngine::takeFault(quint32 address)
{
    // Caller holds m_mutex. A rule without an address matches every request. The first match loses
    // one use and is removed when none remain.
    for (int i = 0; i < m_faults.size(); ++i) {
        FaultRule &rule = m_faults[i];
        if (rule.address && *rule.address != address)
            continue;
        const DigitizerEmulator::Fault fault = rule.fault;
        if (--rule.remaining <= 0)
            m_faults.removeAt(i);
        return fault;
    }
    return std::nullopt;
}

bool DigitizerEmulatorEngine::writeDevice(quint32 address, const QByteArray &bytes, Effects *effects)
{
    int offset = 0;
    // Caller holds m_mutex. False means a refused write, which the UDP path turns into a bus
    // error. An accepted write may record a control value or a network reset in effects, for the
    // caller to apply after unlocking.
    QByteArray *target = area(address, int(bytes.size()), &offset);
    if (!target)
        return false;
    const int length = int(bytes.size());
    if (target == &m_low) {
        // Start-up pages are writable only while register 5 bit 7 is set.
        if (overlaps(offset, length, 0x80, 0xFF) && !(quint8(m_low.at(5)) & 0x80))
            return false;
    } else if (target == &m_eeprom) {
        // While byte 0xFF is non-zero, writes touching 0x00 to 0xFE are refused, but a write of
        // 0xFF alone is not, so clearing that byte unprotects the EEPROM. A write covering both
        // fails as a whole.
        if (overlaps(offset, length, 0x00, 0xFE) && quint8(m_eeprom.at(0xFF)) != 0x00)
            return false;
    } else if (overlaps(offset, length, 0x1C, 0x1D) || overlaps(offset, length, 0x2C, 0x2D)) {
        return false; // the port registers are read-only
    }
    for (int i = 0; i < length; ++i) {
        // When locked, only the protection byte is skipped; the rest of the write lands and the
        // call still succeeds.
        if (target == &m_eeprom && offset + i == 0xFF && m_eepromLocked)
            continue;
        (*target)[offset + i] = bytes.at(i);
    }
    // Any write touching register 4 reports its new value, whatever other bytes it carries.
    if (target == &m_low
        && overlaps(offset, length, int(DigitizerEmulator::controlRegister),
                    int(DigitizerEmulator::controlRegister)))
        effects->control = quint8(m_low.at(int(DigitizerEmulator::controlRegister)));
    // Setting bit 7 of the stack control byte counts one reset and then clears the bit, so reading
    // it back shows it clear.
    if (target == &m_stack && overlaps(offset, length, 0x10, 0x10) && (quint8(m_stack.at(0x10)) & 0x80)) {
        // The stack resets and clears the bit itself.
        m_stack[0x10] = char(quint8(m_stack.at(0x10)) & 0x7F);
        ++m_networkResets;
        effects->reset = true;
    }
    return true;
}

void DigitizerEmulatorEngine::readDatagrams()
{
    while (m_udp && m_udp->hasPendingDatagrams()) {
        QHostAddress sender;
        quint16 senderPort = 0;
        // The buffer is sized to the pending datagram. A failed read is skipped without logging.
        QByteArray request(int(std::max<qint64>(m_udp->pendingDatagramSize(), 0)), '\0');
        const qint64 got = m_udp->readDatagram(request.data(), request.size(), &sender, &senderPort);
        if (got < 0)
            continue;
        request.resize(int(got));

        QList<QByteArray> answers;
        Effects effects;
        {
            QMutexLocker locker(&m_mutex);
            // Every datagram is logged before any check, so short and dropped ones appear in
            // requests(). One shorter than the header gets no answer.
            m_requests.append(request);
            m_requestPorts.append(senderPort);
            if (request.size() < requestHeaderSize)
                continue;
            const quint8 command = quint8(request.at(1));
            const quint8 packetNumber = quint8(request.at(2));
            const quint8 length = quint8(request.at(3));
            const quint32 address = (quint32(quint8(request.at(4))) << 24)
                | (quint32(quint8(request.at(5))) << 16) | (quint32(quint8(request.at(6))) << 8)
                | quint32(quint8(request.at(7)));
            // A fault is taken for every full-length header, even for a request that then turns
            // out malformed.
            const std::optional<DigitizerEmulator::Fault> fault = takeFault(address);
            if (fault == DigitizerEmulator::Fault::Drop)
                continue;

            // A read must be exactly the header and a write exactly the header plus length bytes.
            // A wrong first byte, a zero length, any other command or an injected BusError makes a
            // bus error without touching memory.
            const bool isRead = command == readCommand && request.size() == requestHeaderSize;
            const bool isWrite = command == writeCommand && request.size() == requestHeaderSize + length;
            bool busError = quint8(request.at(0)) != 0xFF || length == 0 || !(isRead || isWrite)
                || fault == DigitizerEmulator::Fault::BusError;
            // Writes echo their data. Reads start as zeros of the requested length, which a failed
            // read sends back unchanged.
            QByteArray data = isWrite ? request.mid(requestHeaderSize) : QByteArray(length, '\0');
            if (!busError && isRead) {
                int offset = 0;
                const QByteArray *source = area(address, length, &offset);
                if (source)
                    data = source->mid(offset, length);
                else
                    busError = true;
            } else if (!busError) {
                // WrongPacketNumber, ForeignAnswerFirst and ShortAnswer change only the answer:
                // the write still takes effect.
                busError = !writeDevice(address, data, &effects);
            }

            // Bytes 0, 2, 3 and the address are echoed; byte 1 becomes the command with the ack
            // bit, plus the bus-error bit on failure.
            QByteArray answer = request.left(requestHeaderSize);
            answer[1] = char(command | answerAck | (busError ? busErrorBit : 0));
            answer.append(data);
            const QByteArray foreign = [&answer, packetNumber] {
                QByteArray copy = answer;
                // The foreign answer differs only in its packet number, one higher within 7 bits:
                // 127 gives 0.
                copy[2] = char((packetNumber + 1) & 0x7F);
                return copy;
            }();
            if (fault == DigitizerEmulator::Fault::WrongPacketNumber) {
                answers << foreign;
            } else if (fault == DigitizerEmulator::Fault::ForeignAnswerFirst) {
                answers << foreign << answer;
            } else if (fault == DigitizerEmulator::Fault::ShortAnswer) {
                // QByteArray::left leaves an answer shorter than the length whole.
                answers << answer.left(m_shortAnswerLength);
            } else {
                answers << answer;
            }
        }
        // Answers and effects wait until the lock is released: setAcquiring locks m_mutex again,
        // and pump may send blocks.
        for (const QByteArray &answer : std::as_const(answers))
            m_udp->writeDatagram(answer, sender, senderPort);
        applyEffects(effects);
    }
}

void DigitizerEmulatorEngine::writeControl(quint8 value)
{
    // Reached on the engine's thread from DigitizerEmulator::setAcquiring. The write passes
    // writeDevice's checks like a UDP write and its effects are applied the same way.
    Effects effects;
    {
        QMutexLocker locker(&m_mutex);
        writeDevice(DigitizerEmulator::controlRegister, QByteArray(1, char(value)), &effects);
    }
    applyEffects(effects);
}

void DigitizerEmulatorEngine::applyEffects(const Effects &effects)
{
    if (effects.control) {
        // Bit 4 wins over bit 7: 0x90 stops, 0xE0 starts, and a value with neither, such as 0x00,
        // leaves acquisition as it is.
        if (*effects.control & 0x10)
            setAcquiring(false);
        else if (*effects.control & 0x80)
            setAcquiring(true);
    }
    if (effects.reset)
        dropClient(); // a reset network stack forgets its connections
}

void DigitizerEmulatorEngine::setAcquiring(bool on)
{
    {
        QMutexLocker locker(&m_mutex);
        // Repeating the current state does nothing. Each change restarts the block sequence at 0
        // and resets the rate schedule.
        if (on == m_acquiring)
            return;
        m_acquiring = on;
        m_sequence = 0;
        m_scheduled = 0;
        m_clock.restart();
    }
    // Emitted on the engine's thread after unlocking. The immediate pump sends the first blocks
    // without waiting for the timer.
    emit m_owner->acquisitionChanged(on);
    pump();
}

void DigitizerEmulatorEngine::dropClient()
{
    // abort() reports the disconnection at once, so the member is cleared first.
    QTcpSocket *client = m_client;
    m_client = nullptr;
    if (client) {
        client->abort();
        delete client;
    }
}

void DigitizerEmulatorEngine::acceptConnection()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *next = m_server->nextPendingConnection();
        // One client at a time: a new connection aborts and deletes the previous one.
        dropClient();
        m_client = next;
        QObject::connect(next, &QTcpSocket::disconnected, next, &QObject::deleteLater);
        // A peer disconnect clears m_client only if it still points at this socket, so a newer
        // client is kept.
        QObject::connect(next, &QTcpSocket::disconnected, this, [this, next] {
            if (m_client == next)
                m_client = nullptr;
        });
        // Each drained write lets pump top the queue up again, which keeps the rate-less mode
        // going between timer ticks.
        QObject::connect(next, &QTcpSocket::bytesWritten, this, [this] { pump(); });
    }
    pump();
}

QByteArray DigitizerEmulatorEngine::nextBlock()
{
    constexpr int recordSize = DigitizerEmulator::recordSize;
    // Caller holds m_mutex; each call takes the next sequence number.
    const quint32 sequence = m_sequence++;
    QByteArray block(DigitizerEmulator::blockSize, Qt::Uninitialized);
    char *out = block.data();
    // Spectrum pulses keep their width in nanoseconds at every sampling rate.
    const QByteArray record = m_spectrumSeed
        ? ChargeLineEvents::record(*m_spectrumSeed, sequence,
                                ChargeLineEvents::sampleNsForRateIndex(quint8(m_low.at(samplingRateRegister))))
        : m_records.at(int(sequence % quint32(m_records.size())));
    // Fixed records cycle by sequence: with 16 records, sequence 17 uses record 1. Spectrum
    // records come from the seed, the sequence and the sample spacing that register 20's value
    // selects.
    std::copy_n(record.constData(), recordSize, out);
    // The whole trailer comes from the shifted pattern. Its first four bytes are then overwritten
    // with the big-endian number, which trailerMatches skips.
    std::copy_n(m_trailerPattern.constData() + (sequence & 0xFF), DigitizerEmulator::blockSize - recordSize,
                out + recordSize);
    const char number[4]
        = { char(sequence >> 24), char(sequence >> 16), char(sequence >> 8), char(sequence) };
    std::copy_n(number, 4, out + recordSize);
    if (m_recordSequence)
        std::copy_n(number, 4, out + recordSize - 4);
    return block;
}

void DigitizerEmulatorEngine::sendByteByByte(const QByteArray &block)
{
    // LowDelayOption turns off Nagle's algorithm, so single bytes can leave as separate segments.
    m_client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Waiting reports bytes written, which would start the next block in
    // the middle of this one.
    m_sendingSlowly = true;
    // Waiting may also report a closed connection, which clears m_client.
    for (int i = 0; i < block.size() && m_client; ++i) {
        m_client->write(block.constData() + i, 1);
        // m_client is checked again after each call that can process events.
        if (m_client)
            m_client->flush();
        // The first bytes one by one on the wire, so the reader meets the
        // start pattern in pieces.
        if (i < 8 && m_client) {
            // Each of the first 8 bytes waits up to 100 ms to be written, plus 2 ms before the
            // next.
            m_client->waitForBytesWritten(100);
            QThread::msleep(2);
        }
    }
    // pump may send again from here on.
    m_sendingSlowly = false;
}

bool DigitizerEmulatorEngine::sendBlock()
{
    // Builds the next block and takes the faults filed under its index. The block counts as sent
    // even when a fault cuts it. Returns false when the client is gone, which ends the caller's
    // send loop. m_client must be set on entry.
    QByteArray block;
    QList<DigitizerEmulator::StreamFault> faults;
    {
        QMutexLocker locker(&m_mutex);
        block = nextBlock();
        faults = m_streamFaults.values(m_blocksSent);
        m_streamFaults.remove(m_blocksSent);
        ++m_blocksSent;
    }
    if (faults.contains(DigitizerEmulator::StreamFault::BrokenStartPattern)) {
        const QByteArray broken = QByteArray::fromHex("AAAA5555");
        // Only the first four bytes change, so other faults for the same block still apply.
        std::copy(broken.cbegin(), broken.cend(), block.begin());
    }
    if (faults.contains(DigitizerEmulator::StreamFault::CloseMidBlock)) {
        QTcpSocket *client = m_client;
        // m_client is cleared before writing so no later pump uses the closing socket. Half a
        // block is 16386 bytes. The disconnected connection made in acceptConnection deletes the
        // socket later.
        m_client = nullptr;
        client->write(block.left(block.size() / 2));
        client->disconnectFromHost();
        return false;
    }
    if (faults.contains(DigitizerEmulator::StreamFault::ByteByByte)) {
        sendByteByByte(block);
        return m_client != nullptr;
    }
    m_client->write(block);
    return true;
}

void DigitizerEmulatorEngine::pump()
{
    // pump is also reached re-entrantly through bytesWritten while sendByteByByte waits, and is
    // turned away then.
    if (m_sendingSlowly)
        return;
    double rate = 0.0;
    qint64 due = 0;
    {
        QMutexLocker locker(&m_mutex);
        if (!m_acquiring)
            return;
        rate = m_rate;
        if (rate > 0.0)
            due = qint64(double(m_clock.elapsed()) * rate / 1000.0) - m_scheduled;
    }
    if (!m_client || m_client->state() != QAbstractSocket::ConnectedState)
        return;
    if (rate <= 0.0) {
        // Without a rate, blocks are written until 8 wait in the socket; each bytesWritten calls
        // pump again to refill.
        while (m_client && m_client->bytesToWrite() < fastBacklogBlocks * DigitizerEmulator::blockSize) {
            if (!sendBlock())
                return;
        }
        return;
    }
    for (; due > 0 && m_client; --due) {
        if (m_client->bytesToWrite() >= maxBacklogBlocks * DigitizerEmulator::blockSize) {
            // The reader is behind: events are lost, as in a device whose
            // buffer is full, instead of piling up here.
            QMutexLocker locker(&m_mutex);
            // Skipped events never reach nextBlock, so the blocks that do go out keep consecutive
            // sequence numbers.
            m_scheduled += due;
            return;
        }
        if (!sendBlock())
            return;
        QMutexLocker locker(&m_mutex);
        // One owed event is handled per block sent.
        ++m_scheduled;
    }
}
