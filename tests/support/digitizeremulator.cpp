/*
 * Wraps the emulator engine in a worker thread. start launches m_thread and binds the engine's
 * sockets there, stop shuts them down there and joins the thread, and setAcquiring reaches the
 * engine the same way, each through a blocking queued call. The other instance methods forward
 * straight to the engine from the caller's thread. The static helpers read the sequence numbers
 * that blocks and records carry and check a block's trailer. defaultEventRecords builds the
 * sixteen records that are sent until others are chosen.
 */
#include "digitizeremulator.h"

#include "digitizeremulatorengine.h"
#include "eventrecordbuilder.h"

#include <QMetaObject>

DigitizerEmulator::DigitizerEmulator(QObject *parent)
    : QObject(parent), m_engine(new DigitizerEmulatorEngine(this))
{
    m_thread.setObjectName(QStringLiteral("digitizer emulator"));
    // The engine lives on m_thread, so the sockets and timer that bind creates later belong to
    // that thread and their signals are handled there.
    m_engine->moveToThread(&m_thread);
}

DigitizerEmulator::~DigitizerEmulator()
{
    // stop must come first: it shuts the sockets down on their own thread and joins it, and only
    // then is the engine deleted from here.
    stop();
    delete m_engine;
}

bool DigitizerEmulator::start(quint16 udpPort, quint16 tcpPort)
{
    if (!m_thread.isRunning())
        m_thread.start();
    bool ok = false;
    // bind runs on the engine's thread and this call waits for it, so ok can live on this stack. A
    // blocking queued call must not come from the emulator's own thread. A failed bind stops the
    // thread again, so false leaves nothing running.
    QMetaObject::invokeMethod(
        m_engine, [&] { ok = m_engine->bind(udpPort, tcpPort); }, Qt::BlockingQueuedConnection);
    if (!ok)
        stop();
    return ok;
}

void DigitizerEmulator::stop()
{
    // Does nothing before start or after a stop. shutdown runs on the engine's thread, where the
    // sockets were made, before the thread is quit and joined.
    if (!m_thread.isRunning())
        return;
    QMetaObject::invokeMethod(
        m_engine, [this] { m_engine->shutdown(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

quint16 DigitizerEmulator::udpPort() const
{
    // These forwarding calls run on the caller's thread; the engine guards the state they read
    // with its mutex.
    return m_engine->udpPort();
}

quint16 DigitizerEmulator::tcpPort() const
{
    return m_engine->tcpPort();
}

QByteArray DigitizerEmulator::memory(quint32 address, int length) const
{
    return m_engine->memory(address, length);
}

bool DigitizerEmulator::setMemory(quint32 address, const QByteArray &bytes)
{
    return m_engine->setMemory(address, bytes);
}

bool DigitizerEmulator::eepromProtected() const
{
    return m_engine->eepromProtected();
}

int DigitizerEmulator::networkResets() const
{
    return m_engine->networkResets();
}

QList<QByteArray> DigitizerEmulator::requests() const
{
    return m_engine->requests();
}

QList<quint16> DigitizerEmulator::requestPorts() const
{
    return m_engine->requestPorts();
}

void DigitizerEmulator::clearRequests()
{
    m_engine->clearRequests();
}

void DigitizerEmulator::injectFault(Fault fault, int times)
{
    m_engine->addFault(std::nullopt, fault, times);
}

void DigitizerEmulator::injectFaultAt(quint32 address, Fault fault, int times)
{
    m_engine->addFault(address, fault, times);
}

void DigitizerEmulator::clearFaults()
{
    m_engine->clearFaults();
}

void DigitizerEmulator::setShortAnswerLength(int bytes)
{
    m_engine->setShortAnswerLength(bytes);
}

int DigitizerEmulator::shortAnswerLength() const
{
    return m_engine->shortAnswerLength();
}

void DigitizerEmulator::setEepromLocked(bool locked)
{
    m_engine->setEepromLocked(locked);
}

void DigitizerEmulator::setEventRecords(const QList<QByteArray> &records)
{
    m_engine->setEventRecords(records);
}

void DigitizerEmulator::setSpectrum(quint32 seed)
{
    m_engine->setSpectrum(seed);
}

void DigitizerEmulator::setRate(double eventsPerSecond)
{
    m_engine->setRate(eventsPerSecond);
}

void DigitizerEmulator::injectStreamFault(StreamFault fault, int afterBlocks)
{
    m_engine->addStreamFault(fault, afterBlocks);
}

void DigitizerEmulator::setRecordSequence(bool on)
{
    m_engine->setRecordSequence(on);
}

namespace {

// Reads four bytes at offset as one big-endian number: 00 00 01 02 gives 258. Callers check that
// offset + 4 fits.
quint32 bigEndian32(const QByteArray &bytes, int offset)
{
    const auto byte = [&bytes, offset](int i) {
        return quint32(quint8(bytes.at(offset + i)));
    };
    return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
}

} // namespace

quint32 DigitizerEmulator::recordSequence(const QByteArray &record)
{
    // A record shorter than recordSize gives 0.
    return record.size() < recordSize ? 0 : bigEndian32(record, recordSize - 4);
}

quint32 DigitizerEmulator::blockSequence(const QByteArray &block)
{
    // The number sits in the first four trailer bytes, right after the record.
    return block.size() < blockSize ? 0 : bigEndian32(block, recordSize);
}

// Trailer byte i, for i from 4 on, must equal (sequence + i) & 0xFF, because bytes 0 to 3 hold the
// number itself. For sequence 300, trailer byte 4 must be 48. A block of any other size fails.
bool DigitizerEmulator::trailerMatches(const QByteArray &block, quint32 sequence)
{
    if (block.size() != blockSize || blockSequence(block) != sequence)
        return false;
    for (int i = 4; i < blockSize - recordSize; ++i) {
        if (quint8(block.at(recordSize + i)) != quint8((sequence + quint32(i)) & 0xFF))
            return false;
    }
    return true;
}

bool DigitizerEmulator::isAcquiring() const
{
    return m_engine->isAcquiring();
}

void DigitizerEmulator::setAcquiring(bool on)
{
    if (!m_thread.isRunning())
        return;
    // This goes through the engine's control-register write, so register 4 holds the value and
    // acquisitionChanged fires as it would for a UDP write. 0xE0 has bit 7 set and bit 4 clear, so
    // it starts; 0x10 stops. Without a running thread nothing happens.
    QMetaObject::invokeMethod(
        m_engine, [this, on] { m_engine->writeControl(on ? 0xE0 : 0x10); }, Qt::BlockingQueuedConnection);
}

qint64 DigitizerEmulator::blocksSent() const
{
    return m_engine->blocksSent();
}

QList<QByteArray> DigitizerEmulator::defaultEventRecords()
{
    QList<QByteArray> records;
    for (int event = 0; event < 16; ++event) {
        // Event n gets stop cell (n * 131) % 1024. Each channel gets a pulse starting at 100 + 3ch
        // + n % 5 with height -(400 + (37n + 53ch) % 600). For event 3, channel 0, that is cell
        // 393, start 103, height -511. The noise seed changes with event and channel.
        EventRecordBuilder builder(qint16(-200));
        builder.setStopCells((event * 131) % 1024);
        for (int ch = 0; ch < EventRecordBuilder::channelCount; ++ch) {
            const int start = 100 + ch * 3 + (event % 5);
            const int height = -(400 + ((event * 37 + ch * 53) % 600));
            builder.addExponentialPulse(ch, start, height, 4.0, 12.0);
            builder.addNoise(ch, 3, quint32(event * 8 + ch + 1));
        }
        records.append(builder.record());
    }
    return records;
}
