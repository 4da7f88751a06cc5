/*
 * Shared helpers: number formatting by a process-wide format and precision, string splitting and
 * lookup, run-directory name parsing, rectangle arithmetic, and the last save folder. numStr
 * without a format uses the settings that setNumberFormat changes. The rectangle functions compute
 * corners in qint64 and change the rectangle only when the result fits an int, so an overflowing
 * request leaves it as it was.
 */
#include "utils.h"

#include <QDir>
#include <QRegularExpression>
#include <QWidget>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace {
// Plain values, so they need no application object and are ready as soon as
// the library is loaded.
char g_numberFormat = 'g';
int g_numberPrecision = 6;

QString &lastSaveDir()
{
    static QString dir;
    return dir;
}

// Nearest whole number, halves away from zero; false when it is far beyond
// any rectangle's size (the caller checks the corners it gives).
bool roundToWide(double value, qint64 &out)
{
    if (!std::isfinite(value))
        return false;
    const double r = std::round(value);
    if (std::fabs(r) > 0x1p40)
        return false;
    out = qint64(r);
    return true;
}
} // namespace

// Accepts only the formats listed; any other leaves both settings unchanged and returns false. The
// precision is stored without checks.
bool setNumberFormat(char format, int precision)
{
    switch (format) {
    case 'E':
    case 'G':
    case 'e':
    case 'f':
    case 'g':
    case 'n':
        g_numberFormat = format;
        g_numberPrecision = precision;
        return true;
    default:
        return false;
    }
}

QString numStr(double value, char format, int precision)
{
    QString text
        = format == 'n' ? engineeringNumber(value, precision) : QString::number(value, format, precision);
    // Trailing zeros are dropped only from plain decimals: 2.500 becomes 2.5 and 3.000 becomes 3;
    // text with an exponent is left as it is.
    if (!text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('E'))
        && text.contains(QLatin1Char('.'))) {
        int end = text.size();
        while (end > 0 && text.at(end - 1) == QLatin1Char('0'))
            --end;
        if (end > 0 && text.at(end - 1) == QLatin1Char('.'))
            --end;
        text.truncate(end);
    }
    return text;
}

QString numStr(double value)
{
    return numStr(value, g_numberFormat, g_numberPrecision);
}

QString engineeringNumber(double value, int precision)
{
    // Infinities would never leave the scaling loop; NaN never enters it.
    if (!std::isfinite(value))
        return QString::number(value);
    double m = value;
    int e = 0;
    // Scales into [1, 1000) by steps of three in the exponent: 12345 becomes 12.345 with e 3,
    // 0.0042 becomes 4.2 with e -3; zero stays 0 with e 0.
    while (std::fabs(m) >= 1000) {
        m /= 1000;
        e += 3;
    }
    while (m != 0 && std::fabs(m) < 1) {
        m *= 1000;
        e -= 3;
    }
    QString text;
    // Whole mantissas print without decimals, e.g. 5000 gives 5e+3.
    if (std::ceil(m) == std::floor(m)) {
        text = QString::number(qint64(m));
    } else {
        text = QString::number(m, 'g', precision);
        if (text.contains(QLatin1Char('e'))) {
            // Fewer digits than the whole part has: 'g' would add a second
            // exponent. Round to that many significant digits in fixed
            // notation instead; rounding up to 1000 moves to the next power.
            const int digits = std::max(precision, 1);
            const int wholeDigits = std::fabs(m) >= 100 ? 3 : std::fabs(m) >= 10 ? 2 : 1;
            const double step = std::pow(10.0, wholeDigits - digits);
            double r = std::round(m / step) * step;
            if (std::fabs(r) >= 1000) {
                r /= 1000;
                e += 3;
            }
            text = QString::number(r, 'f', 0);
        }
    }
    if (e == 0)
        return text;
    return QString::asprintf("%se%+d", text.toUtf8().constData(), e);
}

QString strprintf(char const *format, ...)
{
    char buffer[8190];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return QString();
    // Output longer than the buffer is cut to its first 8189 bytes.
    return QString::fromUtf8(buffer, qMin(n, int(sizeof buffer) - 1));
}

QString capitalize(QString text)
{
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

QList<QString> &trim(QList<QString> &list)
{
    for (QString &entry : list)
        entry = entry.trimmed();
    return list;
}

QList<QString> trimmed(QList<QString> list)
{
    trim(list);
    return list;
}

QList<QString> split(QString const &text, QString const &separator, int maxParts)
{
    // Only the whole text is trimmed, not each part. maxParts 0 means no limit, 1 or a negative
    // value gives the whole text as one part, and n keeps the rest in the n-th part:
    // split("a,b,c", ",", 2) gives a and b,c.
    QString rest = text.trimmed();
    QList<QString> parts;
    if (maxParts == 0 || maxParts >= 2) {
        while (true) {
            const int pos = rest.indexOf(separator, 0, Qt::CaseSensitive);
            // An empty separator is found at 0 and so ends the splitting at once.
            if (pos <= 0)
                break;
            // A separator at the start of the rest also ends splitting, so "a,,b" gives a and ,b.
            parts.append(rest.left(pos));
            rest = rest.mid(pos + separator.size());
            if (maxParts != 0 && parts.size() >= maxParts - 1)
                break;
        }
    }
    parts.append(rest);
    return parts;
}

QList<QString> startsWith(QList<QString> const &list, QString const &prefix)
{
    // Keeps entries that start with prefix and have at least one more character, so an entry equal
    // to prefix is dropped.
    return QStringList(list).filter(QRegularExpression(QStringLiteral("^%1.+").arg(prefix)));
}

QString valueOf(QList<QString> const &lines, QString const &key, QString const &separator,
                QString const &defaultValue, bool trim)
{
    const QString head = key + separator;
    // The first matching line wins; when none matches the default is returned, trimmed too when
    // trim is set.
    QString result = defaultValue;
    for (const QString &line : lines) {
        if (line.startsWith(head, Qt::CaseSensitive)) {
            result = line.mid(head.size());
            break;
        }
    }
    return trim ? result.trimmed() : result;
}

QList<QString> &localeAwareSort(QList<QString> &list)
{
    // Sorts in place by the current locale's collation and returns the same list for chaining.
    std::sort(list.begin(), list.end(),
              [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) < 0; });
    return list;
}

bool getRunDirInfo(QString const &name, QString *prefix, int *number, QDate *date)
{
    // Anchored, so the whole name must be a prefix of at least one character, six digits, an
    // underscore and eight date digits read as year, month and day.
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("(.+)(\\d{6})_(\\d{4})(\\d{2})(\\d{2})")));
    const QRegularExpressionMatch match = re.match(name);
    if (!match.hasMatch())
        return false;
    if (prefix)
        *prefix = match.captured(1);
    if (number)
        *number = match.captured(2).toInt();
    if (date)
        *date = QDate(match.captured(3).toInt(), match.captured(4).toInt(), match.captured(5).toInt());
    return true;
}

namespace {
// Width and height in 64 bits: a rectangle may span more than the int range.
qint64 wideWidth(QRect const &rect)
{
    return qint64(rect.right()) - rect.left() + 1;
}

qint64 wideHeight(QRect const &rect)
{
    return qint64(rect.bottom()) - rect.top() + 1;
}

// Sets the corners when all four fit an int; otherwise leaves the rectangle.
QRect &setWideCoords(QRect &rect, qint64 left, qint64 top, qint64 right, qint64 bottom)
{
    auto fits = [](qint64 v) {
        return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
    };
    if (fits(left) && fits(top) && fits(right) && fits(bottom))
        rect.setCoords(int(left), int(top), int(right), int(bottom));
    return rect;
}
} // namespace

// Left 0 and right 9 give x 5; for even widths the centre leans right.
QPoint center(QRect const &rect)
{
    // Always between left and right (top and bottom), so it fits an int.
    return QPoint(int(rect.left() + wideWidth(rect) / 2), int(rect.top() + wideHeight(rect) / 2));
}

QRect &setCenter(QRect &rect, QPoint const &point)
{
    const qint64 w = wideWidth(rect);
    const qint64 h = wideHeight(rect);
    const qint64 left = point.x() - w / 2;
    const qint64 top = point.y() - h / 2;
    // Size is kept: width 10 centred on x 5 gives left 0 and right 9.
    return setWideCoords(rect, left, top, left + w - 1, top + h - 1);
}

QRect &stretchRect(QRect &rect, double horizontal, double vertical)
{
    const qint64 width = wideWidth(rect);
    const qint64 height = wideHeight(rect);
    qint64 w = 0;
    qint64 h = 0;
    // A factor that gives no representable size leaves the rectangle as it is.
    if (!roundToWide(double(width) * horizontal, w) || !roundToWide(double(height) * vertical, h))
        return rect;
    // Scales about the centre: width 10 and factor 0.5 give w 5 and left moved right by 3, as 10/2
    // - 5/2 = 3.
    const qint64 left = rect.left() + width / 2 - w / 2;
    const qint64 top = rect.top() + height / 2 - h / 2;
    return setWideCoords(rect, left, top, left + w - 1, top + h - 1);
}

QRect &moveIn(QRect &rect, QRect const &area)
{
    qint64 left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    // Shifts without resizing: area 0 to 99 and rect 90 to 109 move by -10 to 80 to 99. Left and
    // top are checked last, so a rect larger than the area sticks to the left or top edge.
    if (right > area.right()) {
        left += area.right() - right;
        right = area.right();
    }
    if (left < area.left()) {
        right += area.left() - left;
        left = area.left();
    }
    if (bottom > area.bottom()) {
        top += area.bottom() - bottom;
        bottom = area.bottom();
    }
    if (top < area.top()) {
        bottom += area.top() - top;
        top = area.top();
    }
    return setWideCoords(rect, left, top, right, bottom);
}

void setEnabled(QWidget *widget, bool enabled)
{
    if (!widget)
        return;
    widget->setEnabled(enabled);
    // The style sheet replaces any other set on the widget; enabling clears it.
    widget->setStyleSheet(enabled ? QString()
                                  : QStringLiteral("color:gray; background-color:rgb(240,240,240);"));
}

QString getSaveDir()
{
    const QString &dir = lastSaveDir();
    // Falls back to the working directory until a save path has been set.
    return dir.isEmpty() ? QDir::currentPath() : dir;
}

void setSaveFilePath(QString const &path)
{
    // Only '/' counts as separator; the stored folder keeps its trailing slash, and a path without
    // one changes nothing.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return;
    lastSaveDir() = path.left(slash + 1);
}
