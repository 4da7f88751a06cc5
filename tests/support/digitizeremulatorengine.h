#ifndef DIGITIZEREMULATORENGINE_H
#define DIGITIZEREMULATORENGINE_H

#include "digitizeremulator.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>

#include <optional>

class QTcpServer;
class QTcpSocket;
class QTimer;
class QUdpSocket;

// The working part of DigitizerEmulator. It lives in the emulator's thread:
// bind(), shutdown() and everything socket-related run there; the state that
// the emulator's owner reads and changes is guarded by one mutex.
class DigitizerEmulatorEngine : public QObject
{
public:
    explicit DigitizerEmulatorEngine(DigitizerEmulator *owner);
    ~DigitizerEmulatorEngine() override;

    // In the engine's thread.
    bool bind(quint16 udpPort, quint16 tcpPort);
    void shutdown();
    void pump();
    // A write of the control register and its effect on the stream.
    void writeControl(quint8 value);

    // From any thread.
    quint16 udpPort() const;
    quint16 tcpPort() const;
    QByteArray memory(quint32 address, int length) const;
    bool setMemory(quint32 address, const QByteArray &bytes);
    bool eepromProtected() const;
    int networkResets() const;
    QList<QByteArray> requests() const;
    QList<quint16> requestPorts() const;
    void clearRequests();
    void addFault(std::optional<quint32> address, DigitizerEmulator::Fault fault, int times);
    void clearFaults();
    void setShortAnswerLength(int bytes);
    int shortAnswerLength() const;
    void setEepromLocked(bool locked);
    void setEventRecords(const QList<QByteArray> &records);
    void setSpectrum(quint32 seed);
    void setRate(double eventsPerSecond);
    void addStreamFault(DigitizerEmulator::StreamFault fault, int afterBlocks);
    void setRecordSequence(bool on);
    bool isAcquiring() const;
    qint64 blocksSent() const;

private:
    struct FaultRule
    {
        std::optional<quint32> address;
        DigitizerEmulator::Fault fault;
        int remaining;
    };
    struct Effects
    {
        std::optional<quint8> control;
        bool reset = false;
    };

    // Locate a run of bytes in one memory area; null when it is not inside one.
    QByteArray *area(quint32 address, int length, int *offset);
    const QByteArray *area(quint32 address, int length, int *offset) const;
    bool writeDevice(quint32 address, const QByteArray &bytes, Effects *effects);
    std::optional<DigitizerEmulator::Fault> takeFault(quint32 address);
    void readDatagrams();
    void applyEffects(const Effects &effects);
    void setAcquiring(bool on);
    void acceptConnection();
    void dropClient();
    bool sendBlock();
    QByteArray nextBlock();
    void sendByteByByte(const QByteArray &block);

    DigitizerEmulator *m_owner;
    mutable QMutex m_mutex;
    QByteArray m_low; // 0x000 ... 0xFFF: registers, start-up pages, plain memory
    QByteArray m_eeprom; // 0xFFFFFC00 ... 0xFFFFFCFF, last byte the protection
    QByteArray m_stack; // 0xFFFFFF00 ... 0xFFFFFFFF
    QList<QByteArray> m_requests;
    QList<quint16> m_requestPorts;
    QList<FaultRule> m_faults;
    int m_shortAnswerLength = 7;
    bool m_eepromLocked = false;
    int m_networkResets = 0;
    QList<QByteArray> m_records;
    std::optional<quint32> m_spectrumSeed; // set: events from ChargeLineEvents
    double m_rate = 0.0;
    // Several faults may hit one block, e.g. a broken pattern sent byte by byte.
    QMultiMap<qint64, DigitizerEmulator::StreamFault> m_streamFaults;
    bool m_acquiring = false;
    qint64 m_blocksSent = 0;
    quint32 m_sequence = 0;
    bool m_recordSequence = false;
    QByteArray m_trailerPattern; // 0, 1, ... 255, 0, ...: trailers are cut from it
    qint64 m_scheduled = 0;
    quint16 m_udpPort = 0;
    quint16 m_tcpPort = 0;

    // Owned by the engine's thread.
    QUdpSocket *m_udp = nullptr;
    QTcpServer *m_server = nullptr;
    QTcpSocket *m_client = nullptr;
    QTimer *m_timer = nullptr;
    QElapsedTimer m_clock;
    bool m_sendingSlowly = false;
};

#endif // DIGITIZEREMULATORENGINE_H
