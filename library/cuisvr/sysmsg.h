#ifndef SYSMSG_H
#define SYSMSG_H

#include "vossigglobal.h"

#include <QObject>
#include <QString>

// Channel for short user-facing status lines; it stores and shows nothing,
// whoever displays such lines connects to onSysMsg.
class VOSSIG_EXPORT SysMsg : public QObject
{
    Q_OBJECT
public:
    explicit SysMsg(QObject *parent = nullptr);
    ~SysMsg() override;

    SysMsg &operator<<(const QString &msg);
    SysMsg &operator<<(int value);

    // printf-style; returns the full formatted length (negative on a format
    // error, when nothing is emitted). Lines are cut at 2045 bytes.
    int postLog(const char *format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

signals:
    void onSysMsg(const QString &msg);
};

// The one process-wide sink.
extern VOSSIG_EXPORT SysMsg _g_sysMsg;

#endif // SYSMSG_H
