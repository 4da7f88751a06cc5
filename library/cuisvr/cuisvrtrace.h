#ifndef CUISVRTRACE_H
#define CUISVRTRACE_H

// Private to the command-server client: shorthands for its file-log blocks,
// trace lines and debug lines. Not part of the exported interface.

#include <QByteArray>
#include <QDebug>
#include <QLoggingCategory>
#include <QString>
#include <QThread>

#include "filelog.h"
#include "utils.h"

Q_DECLARE_LOGGING_CATEGORY(lcCuiSvr)

#define CUI_CAT2(a, b) a##b
#define CUI_CAT(a, b) CUI_CAT2(a, b)

// Operations and steps are wrapped in level-3 blocks; a block whose name
// carries arguments is formatted only while a log is open.
#define CUI_BLOCK(name) _LogBlock CUI_CAT(cuiBlock_, __LINE__)(__FILE__, __LINE__, name, 3)
#define CUI_BLOCKF(...)                                                                                      \
    const QByteArray CUI_CAT(cuiBlockName_, __LINE__)                                                        \
        = log_is_enabled() ? strprintf(__VA_ARGS__).toUtf8() : QByteArray();                                 \
    _LogBlock CUI_CAT(cuiBlock_, __LINE__)(__FILE__, __LINE__, CUI_CAT(cuiBlockName_, __LINE__).constData(), \
                                           3)
// The test spares building the arguments while no log is open.
#define CUI_DBG(...)                                                                                         \
    do {                                                                                                     \
        if (log_is_enabled())                                                                                \
            __log__(0, "DBG", __FILE__, __LINE__, __VA_ARGS__);                                              \
    } while (0)
#define CUI_ERR(...)                                                                                         \
    do {                                                                                                     \
        if (log_is_enabled())                                                                                \
            __log__(30, "ERR", __FILE__, __LINE__, __VA_ARGS__);                                             \
    } while (0)
#define CUI_CLOSELOG() closelog()

// Debug stream lines start with source, line and thread so interleaved
// session threads can be told apart.
#define CUI_DEBUG()                                                                                          \
    qCDebug(lcCuiSvr).noquote() << QStringLiteral("%1:%2 %3|")                                               \
                                       .arg(QLatin1String(__FILE__))                                         \
                                       .arg(__LINE__)                                                        \
                                       .arg(quintptr(QThread::currentThreadId()), 0, 16)

#endif // CUISVRTRACE_H
