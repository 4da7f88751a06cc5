#ifndef DEVICEINITPARAMS_H
#define DEVICEINITPARAMS_H

#include <QList>

// ADC value range of the digitizer's four start-up pages.
class DeviceInitParams
{
public:
    static constexpr int pageCount = 4;

    DeviceInitParams();
    DeviceInitParams(const DeviceInitParams &other);
    DeviceInitParams &operator=(const DeviceInitParams &other);
    ~DeviceInitParams();

    // One flag per page 0 to 3, always pageCount entries; true = signed range.
    QList<bool> *signedPages;
};

#endif // DEVICEINITPARAMS_H
