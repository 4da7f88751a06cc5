#ifndef DEVICEIPPARAMS_H
#define DEVICEIPPARAMS_H

#include <QJsonObject>
#include <QObject>

// Network address and ports of the digitizer: either those stored in its
// network EEPROM or the connection target.
class DeviceIPParams : public QObject
{
public:
    // 192.168.10.16 unless the user sets another.
    static constexpr quint32 defaultIp = (192u << 24) | (168u << 16) | (10u << 8) | 16u;
    static constexpr quint16 defaultTcpPort = 24;
    static constexpr quint16 defaultUdpPort = 4660;

    explicit DeviceIPParams(QObject *parent = nullptr);

    bool operator==(const DeviceIPParams &other) const;
    bool operator!=(const DeviceIPParams &other) const { return !(*this == other); }

    // The connection block of the run file: "IP" as dotted text, "TCP" and
    // "UDP" as decimal text. What does not read as an address or a port
    // becomes 0.
    void toJson(QJsonObject &object) const;
    void fromJson(const QJsonObject &object);

    quint32 ip = defaultIp; // a.b.c.d = a << 24 | b << 16 | c << 8 | d
    quint16 tcpPort = defaultTcpPort;
    quint16 udpPort = defaultUdpPort;
};

#endif // DEVICEIPPARAMS_H
