#ifndef QPALCOR_H
#define QPALCOR_H

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

class QUdpSocket;

// Client of the digitizer's UDP register-access protocol. Every operation
// blocks; they are meant to run one at a time in the register worker's thread.
// Failed transfers throw an ErrSts value, which only the worker's run() catches.
class QPalcor : public QThread
{
    Q_OBJECT
public:
    enum ErrSts {
        Aborted = 0,
        UnableToWrite = -1,
        UnableToRead = -2,
        SocketError = -3,
        BusError = -4,
        Timeout = -5,
    };
    Q_ENUM(ErrSts)

    // Fixed addresses in the digitizer's network-stack area.
    static constexpr quint32 netInfoAddress = 0xFFFFFC10;
    static constexpr uint netInfoSize = 20;
    static constexpr quint32 eepromProtectAddress = 0xFFFFFCFF;
    static constexpr quint32 stackControlAddress = 0xFFFFFF10;
    static constexpr quint32 tcpPortRegisterAddress = 0xFFFFFF1C;
    static constexpr quint32 udpPortRegisterAddress = 0xFFFFFF2C;

    explicit QPalcor(QObject *parent = nullptr);
    ~QPalcor() override;

signals:
    void closed(bool);
    void error(QString *estr);
    void ip(quint32);
    void udpPort(int);
    void tcpPort(int);

public slots:
    virtual void setHost(const QHostAddress &host, quint16 udpPort, quint16 tcpPort);
    virtual void abort();
    virtual void abortAndWait();
    virtual void emitClosed();
    virtual void setTimeout(int seconds);
    virtual void setRetry(int retries);
    virtual quint16 tcpPort() const;
    virtual quint16 udpPort() const;
    virtual int readByte(quint32 address, char *value);
    virtual uint read(quint32 address, char *data, uint length);
    virtual uint readExact(quint32 address, char *data, uint length);
    virtual bool readU16(quint32 address, quint16 *value);
    virtual int writeByte(quint32 address, quint8 value);
    virtual uint write(quint32 address, const char *data, uint length);
    virtual uint writeExact(quint32 address, const char *data, uint length);
    virtual void writeEeprom(quint32 ip, quint16 udpPort, quint16 tcpPort);
    virtual bool setEepromWriteEnable(bool enable);
    virtual bool resetNetworkStack();
    virtual bool netInfoText(QString *text);
    virtual bool readNetInfo();
    virtual bool readTcpPortRegister(quint16 *port);
    virtual bool readUdpPortRegister(quint16 *port);
    virtual void appendErrorText(int code);
    virtual int buildReadRequest(quint32 address, quint8 length);
    virtual int readOnce(quint32 address, char *data, quint8 length);
    virtual int buildWriteRequest(quint32 address, const char *data, quint8 length);
    virtual int writeOnce(quint32 address, const char *data, quint8 length);
    virtual bool open();
    virtual int transact(int packetNumber);
    virtual int nextId();

protected:
    // What the datagram of got bytes now in m_buffer answers to the request
    // with packetNumber (-1: any): its size, BusError, or otherAnswer for
    // an answer to another request. Throws SocketError for a datagram too
    // short for a header.
    static constexpr int otherAnswer = -100;
    int answerResult(int packetNumber, qint64 got) const;
    void addContextLines(const char *operation, quint32 address, uint length);
    void restoreEepromProtection();
    // Runs one write that puts the device back into a safe state after a
    // failed transfer: also after an abort (then one short try), and without
    // adding to the text of the failure that is reported.
    void restoreAfterFailure(const std::function<void()> &write);

    quint8 m_packetNumber = 0;
    quint16 m_targetUdpPort = 0;
    quint16 m_deviceTcpPort = 0;
    quint16 m_deviceUdpPort = 0;
    QHostAddress m_host;
    QUdpSocket *m_socket = nullptr;
    QString m_errorText;
    std::atomic<bool> m_abort { false };
    int m_maxDataLength = 128;
    int m_pollsPerAttempt = 40;
    int m_attempts = 3;
    QByteArray m_buffer;
    QByteArray m_netBlock;

private:
    // Set while the EEPROM protection is put back after a failure, so that
    // this one request still goes out after an abort.
    bool m_restoringProtection = false;
};

#endif // QPALCOR_H
