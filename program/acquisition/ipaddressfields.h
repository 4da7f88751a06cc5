#ifndef IPADDRESSFIELDS_H
#define IPADDRESSFIELDS_H

#include <QSpinBox>
#include <QWidget>

// The four spin boxes of a form that show one IPv4 address, named by the
// mask of their byte ("spinBox_ip0xff000000" ... "spinBox_ip0x000000ff").
// The number has the first dotted byte in its top eight bits.
class IpAddressFields
{
public:
    IpAddressFields() = default;
    explicit IpAddressFields(const QWidget *form);

    quint32 address() const;
    void setAddress(quint32 address);

    // Runs slot whenever any spin box of the form changes value.
    template<class Form> static void onAnyValueChanged(Form *form, void (Form::*slot)())
    {
        for (QSpinBox *field : form->template findChildren<QSpinBox *>())
            QObject::connect(field, &QSpinBox::valueChanged, form, slot);
    }

private:
    QSpinBox *m_fields[4] = {};
};

#endif // IPADDRESSFIELDS_H
