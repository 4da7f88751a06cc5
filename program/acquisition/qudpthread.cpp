/*
 * Runs one digitizer command per thread start, chosen by `mode`. Each run first reads a short
 * check range of registers. It then reads all registers and start-up pages, writes the queued
 * register records, writes the network settings, or rewrites one start-up page. Helpers throw an
 * `ErrSts` code or a `QString`, and `run` turns either into the error report. Between runs the
 * owner fills the write queue and the EEPROM and page inputs, and the worker keeps the last
 * register block and page images it read so the query methods can decode them.
 */
#include "qudpthread.h"

#include "registerwrite.h"

#include <QMetaObject>
#include <QMutexLocker>

#include <algorithm>

namespace {

constexpr quint32 checkAddress = 7;
constexpr uint checkLength = 7;
constexpr quint32 pageWriteEnableRegister = 5;
constexpr int pageImageFirstRegister = 16;
constexpr int pageSignByte = 4;
constexpr quint8 pageSignMask = 0x0C;
constexpr unsigned long commandTailUs = 500000;
constexpr unsigned long endPollMs = 10;

// Connects only to slots the client really has, so the worker can also be
// driven by a plain object.
void connectToClient(QObject *worker, const char *signal, QObject *client, const char *slot,
                     Qt::ConnectionType type = Qt::AutoConnection)
{
    if (!client)
        return;
    // `SLOT()` prefixes the signature with a code character, so `slot + 1` is the bare signature
    // that `indexOfSlot` expects; a negative index means the client lacks the slot and nothing is
    // connected.
    const QByteArray slotSignature = QMetaObject::normalizedSignature(slot + 1);
    if (client->metaObject()->indexOfSlot(slotSignature.constData()) < 0)
        return;
    QObject::connect(worker, signal, client, slot, type);
}

QString voltageText(const QByteArray &registers, int first)
{
    const auto volts = [&registers](int i) {
        const quint16 raw = quint16((quint8(registers.at(i)) << 8) | quint8(registers.at(i + 1)));
        // The 16-bit big-endian value is scaled to 2.5 V full range: raw 0x8000 (32768) gives
        // 32768 × 2.5 / 65536 = 1.25, printed as "1.25".
        return QStringLiteral("%1").arg(raw * 2.5 / 65536.0, 0, 'g', 3);
    };
    return volts(first) + QStringLiteral("V,") + volts(first + 2) + QStringLiteral("V\n");
}

QString onOff(bool on)
{
    return on ? QStringLiteral("ON") : QStringLiteral("OFF");
}

} // namespace

QUdpThread::QUdpThread(QObject *client) : QPalcor(client)
{
    connectToClient(this, SIGNAL(received(QString)), client, SLOT(exec(QString)));
    connectToClient(this, SIGNAL(setTcp(quint16)), client, SLOT(setTcp(quint16)));
    connectToClient(this, SIGNAL(error(QString *)), client, SLOT(udpError(QString *)));
    // Direct connection: the client's `udpCmdFinished` runs in the worker thread, before the tail
    // sleep and `closed`.
    connectToClient(this, SIGNAL(cmdFinished(bool)), client, SLOT(udpCmdFinished(bool)),
                    Qt::DirectConnection);
}

QUdpThread::~QUdpThread()
{
    // Pending records are owned by the queue, so after the thread has ended they are deleted here.
    abortAndWait();
    clearQueue();
}

bool QUdpThread::setHostIfChanged(const QHostAddress &host, quint16 udpPort)
{
    if (host == m_host && udpPort == m_targetUdpPort)
        return false;
    m_host = host;
    m_targetUdpPort = udpPort;
    return true;
}

void QUdpThread::endCommand()
{
    if (!isRunning())
        return;
    // Each pass sleeps `endPollMs` (10 ms), so this returns within about one poll after the thread
    // has ended.
    while (isRunning()) {
        abort();
        QThread::msleep(endPollMs);
    }
    m_abort = false;
}

void QUdpThread::setEepromTarget(quint32 ip, quint16 tcpPort, quint16 udpPort)
{
    eepromIp = ip;
    eepromTcpPort = tcpPort;
    eepromUdpPort = udpPort;
}

void QUdpThread::queueRegisterWrite(quint32 address, quint8 length)
{
    QByteArray data;
    // An address past the cached block gives empty data, and `mid` clips at the end: with 48
    // registers, address 46 and length 4 queue only 2 bytes. The record is queued either way.
    if (address < quint32(registers.size()))
        data = registers.mid(int(address), length);
    enqueueWrite(address, data);
}

void QUdpThread::enqueueWrite(quint32 address, const QByteArray &data)
{
    // Records are heap-allocated and owned by `writeQueue` until `writeQueuedRegisters` or
    // `clearQueue` deletes them.
    auto *record = new RegisterWrite(true);
    record->address = address;
    record->data = data;
    QMutexLocker locker(&queueMutex);
    writeQueue.append(record);
}

bool QUdpThread::readRegisterBlock()
{
    QByteArray block(registerCount, '\0');
    // A read returning 0 counts as failure. The cache is then emptied, so the getters that need a
    // full block return false or -1 until a later read succeeds.
    if (read(0, block.data(), registerCount) == 0) {
        registers.clear();
        return false;
    }
    registers = block;
    return true;
}

int QUdpThread::bootPage() const
{
    if (registers.size() < registerCount)
        return -1;
    // Bits 6 and 7 of register 6: a value of 0xC0 gives page 3.
    return (quint8(registers.at(6)) >> 6) & 0x03;
}

bool QUdpThread::pageSignFlag(int page) const
{
    if (page < 0 || page >= pageCount || startupPages[page].size() <= pageSignByte)
        return false;
    // Tests bit 2 of byte 4 of the cached page image; an unread or too-short page reads as false.
    return quint8(startupPages[page].at(pageSignByte)) & 0x04;
}

bool QUdpThread::pagesValid() const
{
    for (const QByteArray &page : startupPages) {
        // `readPage` empties a page whose read failed, so one failed page makes the whole set
        // invalid.
        if (page.isEmpty())
            return false;
    }
    return true;
}

bool QUdpThread::register7Field(int *value) const
{
    if (registers.size() < registerCount)
        return false;
    int field = (quint8(registers.at(7)) >> 4) & 0x07;
    // Sign extension of the three-bit field: bits 101 give 5, bit 2 is set, so the result is 5 − 8
    // = −3.
    if (field & 0x04)
        field -= 8;
    if (value)
        *value = field;
    return true;
}

bool QUdpThread::pageWriteDisabled(bool *disabled) const
{
    if (registers.size() < registerCount)
        return false;
    if (disabled)
        *disabled = !(quint8(registers.at(pageWriteEnableRegister)) & 0x80);
    return true;
}

bool QUdpThread::registerInfoText(QString *text)
{
    if (registers.size() < registerCount || !text)
        return false;
    const auto reg = [this](int i) {
        return quint8(registers.at(i));
    };
    const auto hex2 = [](quint8 v) {
        return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
    };

    QString out = QStringLiteral("--------- Register Information --------------\n");
    out += QStringLiteral("FPGA Version : ");
    for (int i = 0; i < 4; ++i)
        out += hex2(reg(i));
    out += QLatin1Char('\n');
    out += QStringLiteral("Force Default : ") + onOff(reg(6) & 0x10) + QLatin1Char('\n');
    out += QStringLiteral("ADC auto setting : ") + onOff(!(reg(6) & 0x20)) + QLatin1Char('\n');
    out += QStringLiteral("EEPROM Boot Page : %1").arg((reg(6) >> 6) & 0x03) + QLatin1Char('\n');
    out += QStringLiteral("ADC0 Sign Extension : ") + onOff(reg(20) & 0x04) + QLatin1Char('\n');
    out += QStringLiteral("ADC1 Sign Extension : ") + onOff(reg(20) & 0x08) + QLatin1Char('\n');
    out += QStringLiteral("DRS4 Config Register : 0x") + hex2(reg(32)) + QLatin1Char('\n');
    out += QStringLiteral("DRS4 Write Shift Register : 0x") + hex2(reg(33)) + QLatin1Char('\n');
    out += QStringLiteral("DRS4 Write Config Register : 0x") + hex2(reg(34)) + QLatin1Char('\n');
    out += QStringLiteral("ADC Delay Adjust Register : %1").arg(reg(35)) + QLatin1Char('\n');
    out += QStringLiteral("VROFS : ") + voltageText(registers, 36);
    out += QStringLiteral("VBIAS : ") + voltageText(registers, 40);
    out += QStringLiteral("VOOFS : ") + voltageText(registers, 44);
    out += QString(45, QLatin1Char('-'));
    // The text is appended rather than assigned, so `readInfo` can put the network section before
    // it.
    text->append(out);
    return true;
}

void QUdpThread::readInfo()
{
    // Both failures throw a `QString`, which `run` catches and reports through `error`.
    if (!readNetInfo())
        throw QStringLiteral("Unable to read Vellinet information");
    if (!readRegisterBlock())
        throw QStringLiteral("Unable to read information from Register");
    infoText.clear();
    // Built afresh each time, so `received` carries only the latest network and register
    // information.
    netInfoText(&infoText);
    registerInfoText(&infoText);
    emit received(infoText);
}

void QUdpThread::readPage(int page)
{
    QByteArray bytes(pageSize, '\0');
    // Page n lies at 0x80 + 32·n, e.g. page 2 at 0xC0. On failure the page is emptied so
    // `pagesValid` reports false.
    if (read(firstPageAddress + quint32(pageSize * page), bytes.data(), pageSize) == 0)
        startupPages[page].clear();
    else
        startupPages[page] = bytes;
}

void QUdpThread::writeQueuedRegisters()
{
    for (;;) {
        RegisterWrite *record = nullptr;
        {
            // The lock is held only to look at and to remove the head, never during the device
            // write, so the owner can append records while a write is under way.
            QMutexLocker locker(&queueMutex);
            if (writeQueue.isEmpty())
                break;
            record = writeQueue.first();
        }
        if (record->valid) {
            // A failed write throws while its record is still at the head. The record is not
            // deleted here but by `clearQueue` in `run`'s error path.
            if (write(record->address, record->data.constData(), uint(record->data.size())) == 0)
                throw QStringLiteral("Write ERROR");
        }
        {
            QMutexLocker locker(&queueMutex);
            writeQueue.removeFirst();
        }
        delete record;
    }
}

void QUdpThread::rewritePage()
{
    // Needs a full register block and a page index in range; otherwise it returns quietly, and
    // `run` still reports success.
    if (registers.size() < registerCount || pageIndex < 0 || pageIndex >= pageCount)
        return;
    // The page image is the register copy starting at register 16, one page long.
    QByteArray image = registers.mid(pageImageFirstRegister, pageSize);
    const quint8 signByte = quint8(image.at(pageSignByte));
    if ((signByte & pageSignMask) != pageSignBits)
        image[pageSignByte] = char((signByte & 0xF3) | pageSignBits);

    const quint32 pageAddress = firstPageAddress + quint32(pageSize * pageIndex);
    try {
        // Writing goes ahead only when setting the write enable succeeded. The page is written as
        // 32 / 4 = 8 four-byte writes, and the loop stops at the first one that returns 0.
        if (writeByte(pageWriteEnableRegister, 0x80) > 0) {
            for (int k = 0; k < pageSize / 4; ++k) {
                if (write(pageAddress + quint32(4 * k), image.constData() + 4 * k, 4) == 0)
                    break;
            }
        }
    } catch (ErrSts) {
        // Start-up pages left writable could be overwritten by any stray
        // request, so the write enable goes off before the failure travels on.
        restoreAfterFailure([this] { writeByte(pageWriteEnableRegister, 0x00); });
        throw;
    }
    // Write enable is cleared on the normal path too, even after a partial write, and the page and
    // registers are read back so the cache shows what the device now holds.
    writeByte(pageWriteEnableRegister, 0x00);
    readPage(pageIndex);
    readInfo();
}

void QUdpThread::clearQueue()
{
    // Deletes each record as well as emptying the list, because the queue owns them.
    QMutexLocker locker(&queueMutex);
    qDeleteAll(writeQueue);
    writeQueue.clear();
}

void QUdpThread::run()
{
    // If the device cannot be opened, the run ends without `cmdFinished`, `closed` or an error
    // report.
    if (!open())
        return;
    try {
        char check[checkLength];
        if (read(checkAddress, check, checkLength) == 0)
            throw QStringLiteral("Read ERROR");
        // When a full block is cached, the freshly read bytes overwrite registers 7 onwards in the
        // cache.
        if (registers.size() == registerCount)
            std::copy_n(check, checkLength, registers.data() + checkAddress);

        switch (mode) {
        case ReadAll:
            for (int page = 0; page < pageCount; ++page)
                readPage(page);
            readInfo();
            break;
        case WriteRegisters:
            writeQueuedRegisters();
            break;
        case WriteNetworkSettings:
            writeEeprom(eepromIp, eepromUdpPort, eepromTcpPort);
            readInfo();
            break;
        case RewriteStartupPage:
            rewritePage();
            break;
        default:
            // An unknown mode is reported as an unsuccessful command, but still ends with `closed`
            // like the other paths.
            emit cmdFinished(false);
            // Each path waits the same 0.5 s (`commandTailUs`) before emitting `closed`.
            QThread::usleep(commandTailUs);
            emit closed(true);
            return;
        }
        emit cmdFinished(true);
        QThread::usleep(commandTailUs);
        emit closed(true);
        return;
    } catch (ErrSts code) {
        appendErrorText(code);
    } catch (const QString &text) {
        m_errorText = text;
    }
    // After an abort the error text is kept but not reported.
    if (!m_abort)
        emit error(&m_errorText);
    // A failed command drops every pending register write, so the next write-registers run starts
    // empty.
    clearQueue();
    QThread::usleep(commandTailUs);
    emit closed(true);
}
