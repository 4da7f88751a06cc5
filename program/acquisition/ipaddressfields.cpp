/*
 * Finds a form's four address spin boxes by object name and packs their values into one 32-bit
 * IPv4 number, or unpacks one back into them.
 */
#include "ipaddressfields.h"

IpAddressFields::IpAddressFields(const QWidget *form)
{
    static const char *const names[4]
        = { "spinBox_ip0xff000000", "spinBox_ip0x00ff0000", "spinBox_ip0x0000ff00", "spinBox_ip0x000000ff" };
    for (int i = 0; i < 4; ++i)
        m_fields[i] = form->findChild<QSpinBox *>(QLatin1String(names[i]));
}

quint32 IpAddressFields::address() const
{
    quint32 address = 0;
    for (const QSpinBox *field : m_fields)
        address = (address << 8) | (quint32(field->value()) & 0xFF);
    return address;
}

void IpAddressFields::setAddress(quint32 address)
{
    for (int i = 0; i < 4; ++i)
        m_fields[i]->setValue(int((address >> (24 - 8 * i)) & 0xFF));
}
