#include "deviceipparams.h"

DeviceIPParams::DeviceIPParams(QObject *parent) : QObject(parent) { }

bool DeviceIPParams::operator==(const DeviceIPParams &other) const
{
    return ip == other.ip && tcpPort == other.tcpPort && udpPort == other.udpPort;
}
