#ifndef CUISVRTRACE_H
#define CUISVRTRACE_H

// Private to the command-server client: shorthands for its file-log blocks,
// trace lines and debug lines. Not part of the exported interface.

#include <QByteArray>
#include <QDebug>
#include <QLoggingCategory>
#include <QString>
#include <QThread>

Q_DECLARE_LOGGING_CATEGORY(lcCuiSvr)

#define CUI_CAT2(a, b) a##b
#define CUI_CAT(a, b) CUI_CAT2(a, b)

// Log file not wired yet: the blocks and lines cost nothing.
#define CUI_BLOCK(name) ((void)0)
#define CUI_BLOCKF(...) ((void)0)
#define CUI_DBG(...) ((void)0)
#define CUI_ERR(...) ((void)0)
#define CUI_CLOSELOG() ((void)0)

// Debug stream lines start with source, line and thread so interleaved
// session threads can be told apart.
#define CUI_DEBUG()                                                                                          \
    qCDebug(lcCuiSvr).noquote() << QStringLiteral("%1:%2 %3|")                                               \
                                       .arg(QLatin1String(__FILE__))                                         \
                                       .arg(__LINE__)                                                        \
                                       .arg(quintptr(QThread::currentThreadId()), 0, 16)

#endif // CUISVRTRACE_H
