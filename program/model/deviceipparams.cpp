/*
 * Converts the device address and ports to and from JSON text. The address is kept as one number
 * with the first octet in the top byte.
 */
#include "deviceipparams.h"

#include "paramskeys.h"

#include <QRegularExpression>

namespace {

QString ipText(quint32 ip)
{
    // Octets are taken from the top byte down, so the first printed octet is bits 31 to 24.
    return QStringLiteral("%1.%2.%3.%4")
        .arg((ip >> 24) & 0xff)
        .arg((ip >> 16) & 0xff)
        .arg((ip >> 8) & 0xff)
        .arg(ip & 0xff);
}

// Dotted a.b.c.d text as a number; 0 for anything else.
quint32 ipFromText(const QString &text)
{
    // Up to three digits per octet are allowed, so an octet such as 300 matches here and is
    // rejected below.
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return 0;
    quint32 ip = 0;
    for (int i = 1; i <= 4; ++i) {
        const uint octet = match.captured(i).toUInt();
        if (octet > 255)
            return 0;
        // Each octet shifts the earlier ones up a byte, giving the same byte order ipText prints.
        ip = (ip << 8) | octet;
    }
    return ip;
}

// An unsigned decimal port; 0 when not a number or above 65535.
quint16 portFromValue(const QJsonValue &value)
{
    bool ok = false;
    // The value is read as text, matching toJson, which writes the ports as strings.
    const ushort port = value.toString().toUShort(&ok, 10);
    return ok ? port : 0;
}

} // namespace

DeviceIPParams::DeviceIPParams(QObject *parent) : QObject(parent) { }

bool DeviceIPParams::operator==(const DeviceIPParams &other) const
{
    return ip == other.ip && tcpPort == other.tcpPort && udpPort == other.udpPort;
}

void DeviceIPParams::toJson(QJsonObject &object) const
{
    object.insert(paramsKeys::ip, ipText(ip));
    // Ports are stored as decimal strings rather than JSON numbers.
    object.insert(paramsKeys::tcp, QString::number(tcpPort));
    object.insert(paramsKeys::udp, QString::number(udpPort));
}

void DeviceIPParams::fromJson(const QJsonObject &object)
{
    ip = ipFromText(object.value(paramsKeys::ip).toString());
    tcpPort = portFromValue(object.value(paramsKeys::tcp));
    udpPort = portFromValue(object.value(paramsKeys::udp));
}
