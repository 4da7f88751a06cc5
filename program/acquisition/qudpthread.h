#ifndef QUDPTHREAD_H
#define QUDPTHREAD_H

#include "qpalcor.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <array>

class RegisterWrite;

// The register worker: each start of the thread runs exactly one command on the
// digitizer (mode 0 read all, 1 write queued registers, 2 write network
// settings, 3 rewrite a start-up page). Its owner sets the command and inputs
// between runs.
class QUdpThread : public QPalcor
{
    Q_OBJECT
public:
    enum Mode { ReadAll = 0, WriteRegisters = 1, WriteNetworkSettings = 2, RewriteStartupPage = 3 };

    static constexpr int registerCount = 48;
    static constexpr int pageCount = 4;
    static constexpr int pageSize = 32;
    static constexpr quint32 firstPageAddress = 0x80;

    // The owner (the device client) gets the worker's reports through its
    // slots exec, setTcp, udpError and udpCmdFinished, when it has them.
    explicit QUdpThread(QObject *client);
    ~QUdpThread() override;

    void setEepromTarget(quint32 ip, quint16 tcpPort, quint16 udpPort);
    void queueRegisterWrite(quint32 address, quint8 length);
    void enqueueWrite(quint32 address, const QByteArray &data);
    bool readRegisterBlock();
    int bootPage() const;
    bool pageSignFlag(int page) const;
    bool pagesValid() const;
    bool registerInfoText(QString *text);
    void readInfo();
    // Bits 4 ... 6 of register 7 as a signed three-bit number.
    bool register7Field(int *value) const;
    // Whether bit 7 of register 5 (start-up page write enable) is clear.
    bool pageWriteDisabled(bool *disabled) const;
    // Ends the command under way, if one is, and returns once the thread
    // has ended. The abort is repeated, as a command clears it when it
    // begins, and cleared again at the end: it was meant for that command
    // only, not for a network-stack reset that follows without a command.
    void endCommand();

    int mode = 0;
    QByteArray registers;
    std::array<QByteArray, pageCount> startupPages;
    QString infoText;
    QMutex queueMutex;
    QList<RegisterWrite *> writeQueue;
    quint32 eepromIp = 0;
    quint16 eepromTcpPort = 0;
    quint16 eepromUdpPort = 0;
    int pageIndex = 0;
    quint8 pageSignBits = 0;

signals:
    void received(QByteArray *);
    void received(const QString &);
    void setTcp(quint16);
    void cmdFinished(bool);

public slots:
    virtual bool setHostIfChanged(const QHostAddress &host, quint16 udpPort);

protected:
    void run() override;

private:
    void readPage(int page);
    void rewritePage();
    void writeQueuedRegisters();
    void clearQueue();
};

#endif // QUDPTHREAD_H
