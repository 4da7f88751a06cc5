/*
 * Implements the process-wide status sink: strings, ints and printf-style text are turned into a
 * QString and emitted through onSysMsg, with postLog's formatting done under a mutex.
 */
#include "sysmsg.h"

#include <QMutex>

#include <cstdarg>
#include <cstdio>

namespace {
QMutex s_formatMutex;
}

SysMsg _g_sysMsg;

SysMsg::SysMsg(QObject *parent) : QObject(parent) { }

SysMsg::~SysMsg() = default;

SysMsg &SysMsg::operator<<(const QString &msg)
{
    emit onSysMsg(msg);
    return *this;
}

SysMsg &SysMsg::operator<<(int value)
{
    emit onSysMsg(QString::number(value));
    return *this;
}

int SysMsg::postLog(const char *format, ...)
{
    char buffer[2046];
    int length;
    {
        QMutexLocker lock(&s_formatMutex);
        va_list args;
        va_start(args, format);
        // vsnprintf returns the untruncated length, so the return value can exceed the buffer.
        length = std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
    }
    // Emitted outside the lock so receivers never run under it.
    if (length < 0)
        return length;
    emit onSysMsg(QString::fromUtf8(buffer));
    return length;
}
