#ifndef UTILS_H
#define UTILS_H

#include "vossigglobal.h"

#include <QDate>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;

// Number formatting for axis and colour-bar labels. The process-wide format
// starts as 'g' with precision 6.
VOSSIG_EXPORT bool setNumberFormat(char format, int precision);
VOSSIG_EXPORT QString numStr(double value, char format, int precision);
VOSSIG_EXPORT QString numStr(double value);
VOSSIG_EXPORT QString engineeringNumber(double value, int precision);

// printf into a QString; output beyond 8189 bytes is cut.
VOSSIG_EXPORT QString strprintf(char const *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
VOSSIG_EXPORT QString capitalize(QString text);

VOSSIG_EXPORT QList<QString> &trim(QList<QString> &list);
VOSSIG_EXPORT QList<QString> trimmed(QList<QString> list);
VOSSIG_EXPORT QList<QString> split(QString const &text, QString const &separator, int maxParts);
VOSSIG_EXPORT QList<QString> startsWith(QList<QString> const &list, QString const &prefix);
VOSSIG_EXPORT QString valueOf(QList<QString> const &lines, QString const &key, QString const &separator,
                              QString const &defaultValue, bool trim);
VOSSIG_EXPORT QList<QString> &localeAwareSort(QList<QString> &list);

// Folder names "<prefix><six digits>_<yyyyMMdd>".
VOSSIG_EXPORT bool getRunDirInfo(QString const &name, QString *prefix = nullptr, int *number = nullptr,
                                 QDate *date = nullptr);

VOSSIG_EXPORT QPoint center(QRect const &rect);
VOSSIG_EXPORT QRect &setCenter(QRect &rect, QPoint const &point);
VOSSIG_EXPORT QRect &stretchRect(QRect &rect, double horizontal, double vertical);
VOSSIG_EXPORT QRect &moveIn(QRect &rect, QRect const &area);

// Enables or disables the widget and greys it out while disabled.
VOSSIG_EXPORT void setEnabled(QWidget *widget, bool enabled);

// The folder every save dialog of the library starts in, shared for the life
// of the process.
VOSSIG_EXPORT QString getSaveDir();
VOSSIG_EXPORT void setSaveFilePath(QString const &path);

#endif // UTILS_H
