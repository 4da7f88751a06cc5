/*
 * Owns a heap list of pageCount flags, all true by default; copying builds a separate list and
 * assignment copies contents, so each object deletes only its own.
 */
#include "deviceinitparams.h"

DeviceInitParams::DeviceInitParams() : signedPages(new QList<bool>(pageCount, true)) { }

DeviceInitParams::DeviceInitParams(const DeviceInitParams &other)
    : signedPages(new QList<bool>(*other.signedPages))
{
}

DeviceInitParams &DeviceInitParams::operator=(const DeviceInitParams &other)
{
    *signedPages = *other.signedPages;
    return *this;
}

DeviceInitParams::~DeviceInitParams()
{
    delete signedPages;
}
