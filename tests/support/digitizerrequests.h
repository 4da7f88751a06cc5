#ifndef DIGITIZERREQUESTS_H
#define DIGITIZERREQUESTS_H

#include <QByteArray>

// Request datagrams of the digitizer's register protocol, byte by byte, for
// tests that check what a client sends or that talk to the emulator directly.

// 0xFF, the command, the packet number, the length, the address big-endian.
QByteArray requestHeader(quint8 command, int packetNumber, quint8 length, quint32 address);
QByteArray readRequest(int packetNumber, quint8 length, quint32 address);
// The header followed by the data.
QByteArray writeRequest(int packetNumber, quint32 address, const QByteArray &data);

#endif // DIGITIZERREQUESTS_H
