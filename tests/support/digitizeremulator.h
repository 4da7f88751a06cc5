#ifndef DIGITIZEREMULATOR_H
#define DIGITIZEREMULATOR_H

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QThread>

class DigitizerEmulatorEngine;

// A loopback stand-in for the digitizer. UDP: the register protocol over the
// device's memory (48 registers, four start-up pages, the network-stack area),
// with a log of every request and injectable faults. TCP: while acquisition
// runs (control register 4 written with bit 7, stopped by bit 4) it streams
// 32772-byte blocks that start 0x55 0x55 0xAA 0xAA and carry one event record
// each; bytes 16388 ... 16391 of a block hold its sequence number (big-endian,
// from 0 at each start), the rest of the trailer is (sequence + i) & 0xFF.
// With setRecordSequence the number is also put into the last four bytes of
// the record (channel 7, cells 1022 and 1023, which no analysis reads), so
// that raw files, which keep only the record, can be checked for lost,
// doubled or reordered events.
// Binds 127.0.0.1 only. Its sockets live in a thread of its own, so a caller
// may block on it; every method is safe to call from any thread.
class DigitizerEmulator : public QObject
{
    Q_OBJECT
public:
    enum class Fault {
        Drop, // no answer; the request takes no effect
        WrongPacketNumber, // only an answer carrying another packet number
        ForeignAnswerFirst, // an answer with another packet number, then the right one
        ShortAnswer, // the answer cut to shortAnswerLength() bytes
        BusError, // bit 0 of byte 1 set; the request takes no effect
    };
    Q_ENUM(Fault)
    enum class StreamFault {
        BrokenStartPattern, // the block starts 0xAA 0xAA 0x55 0x55
        CloseMidBlock, // half the block, then the connection is closed
        ByteByByte, // the block goes out one byte per write, the first bytes paced
    };
    Q_ENUM(StreamFault)

    static constexpr quint32 eepromBase = 0xFFFFFC00;
    static constexpr quint32 netBlockAddress = 0xFFFFFC10;
    static constexpr quint32 eepromProtectAddress = 0xFFFFFCFF;
    static constexpr quint32 stackBase = 0xFFFFFF00;
    static constexpr quint32 stackControlAddress = 0xFFFFFF10;
    static constexpr quint32 tcpPortRegister = 0xFFFFFF1C;
    static constexpr quint32 udpPortRegister = 0xFFFFFF2C;
    static constexpr quint32 controlRegister = 4;
    static constexpr quint32 pageWriteEnableRegister = 5;
    static constexpr quint32 firstPageAddress = 0x80;
    static constexpr int blockSize = 32772;
    static constexpr int recordSize = 16388;

    explicit DigitizerEmulator(QObject *parent = nullptr);
    ~DigitizerEmulator() override;

    // Binds UDP and TCP on 127.0.0.1; port 0 lets the system choose.
    bool start(quint16 udpPort = 0, quint16 tcpPort = 0);
    void stop();
    QHostAddress address() const { return QHostAddress(QHostAddress::LocalHost); }
    quint16 udpPort() const;
    quint16 tcpPort() const;

    // Device memory: 0x000 ... 0xFFF (registers, pages, plain memory), the
    // EEPROM area 0xFFFFFC00 ... 0xFFFFFCFF and the stack area 0xFFFFFF00 ...
    // 0xFFFFFFFF; any other address is a bus error. Out-of-area reads give an empty array; writes outside
    // the memory are refused. Writing here has no side effects.
    QByteArray memory(quint32 address, int length) const;
    bool setMemory(quint32 address, const QByteArray &bytes);
    QByteArray registers() const { return memory(0, 48); }
    QByteArray page(int index) const { return memory(firstPageAddress + quint32(32 * index), 32); }
    QByteArray netBlock() const { return memory(netBlockAddress, 20); }
    bool eepromProtected() const;
    int networkResets() const;

    // Every request datagram received, in order, dropped ones included.
    QList<QByteArray> requests() const;
    // The sender port of each of those requests, in the same order.
    QList<quint16> requestPorts() const;
    void clearRequests();

    // Faults for the next `times` requests, or the next ones to that address.
    void injectFault(Fault fault, int times = 1);
    void injectFaultAt(quint32 address, Fault fault, int times = 1);
    void clearFaults();
    void setShortAnswerLength(int bytes);
    int shortAnswerLength() const;
    // A locked EEPROM ignores writes to its protection byte and stays protected.
    void setEepromLocked(bool locked);

    // Event stream. Records are sent in turn (each cut or padded to 16388
    // bytes); rate in events per second, 0 sends as fast as the reader reads.
    void setEventRecords(const QList<QByteArray> &records);
    // Events drawn from ChargeLineEvents instead, sampled at the rate register
    // 20 selects; event n of every acquisition is the same for one seed.
    // setEventRecords goes back to fixed records.
    void setSpectrum(quint32 seed);
    void setRate(double eventsPerSecond);
    // The fault hits the block `afterBlocks` blocks after the next one sent;
    // faults injected for one block combine (a broken pattern sent byte by byte).
    void injectStreamFault(StreamFault fault, int afterBlocks = 0);
    void setRecordSequence(bool on);
    // The sequence number a record carries with setRecordSequence on.
    static quint32 recordSequence(const QByteArray &record);
    // The sequence number in a block's trailer, and whether the rest of the
    // trailer is the pattern that number gives.
    static quint32 blockSequence(const QByteArray &block);
    static bool trailerMatches(const QByteArray &block, quint32 sequence);
    bool isAcquiring() const;
    // Starts or stops the stream as a write of the control register does:
    // a digitizer left sending by an earlier session.
    void setAcquiring(bool on);
    qint64 blocksSent() const;
    // Some varied records with falling pulses on every channel, sent in turn
    // unless another choice is made: they repeat every 16 events.
    static QList<QByteArray> defaultEventRecords();

signals:
    void acquisitionChanged(bool running);

private:
    QThread m_thread;
    DigitizerEmulatorEngine *m_engine = nullptr;
};

#endif // DIGITIZEREMULATOR_H
