/*
 * Builds the protocol's request datagrams: an eight-byte header, followed by the data for a write;
 * reads use command 0xC0 and writes 0x80.
 */
#include "digitizerrequests.h"

QByteArray requestHeader(quint8 command, int packetNumber, quint8 length, quint32 address)
{
    QByteArray bytes(8, '\0');
    bytes[0] = char(0xFF);
    bytes[1] = char(command);
    // Only the low byte of the packet number is sent, so 256 and 0 give the same byte.
    bytes[2] = char(packetNumber);
    bytes[3] = char(length);
    bytes[4] = char(address >> 24);
    bytes[5] = char(address >> 16);
    bytes[6] = char(address >> 8);
    bytes[7] = char(address);
    return bytes;
}

QByteArray readRequest(int packetNumber, quint8 length, quint32 address)
{
    return requestHeader(0xC0, packetNumber, length, address);
}

QByteArray writeRequest(int packetNumber, quint32 address, const QByteArray &data)
{
    return requestHeader(0x80, packetNumber, quint8(data.size()), address) + data;
}
