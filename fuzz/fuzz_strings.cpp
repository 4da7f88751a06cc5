// Number and string helpers of the library: number texts read back as
// numbers close to the value, list and name helpers keep their promises,
// and the rectangle helpers stay defined for every rectangle.

#include "fuzzsupport.h"
#include "utils.h"

#include <QRect>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The whole text is one number in C syntax (beyond the double range it
// reads as an infinity of the right sign); *value is what it reads as.
bool isNumber(const QString &text, double *value)
{
    const QByteArray bytes = text.toLatin1();
    char *end = nullptr;
    *value = std::strtod(bytes.constData(), &end);
    return !bytes.isEmpty() && end == bytes.constData() + bytes.size();
}

void numbers(fuzz::Input &in)
{
    const double value = in.anyDouble();
    static const char formats[] = { 'e', 'E', 'f', 'g', 'G', 'n' };
    const char format = formats[in.byte() % 6];
    const int precision = in.intIn(-2, 20);
    const QString text = numStr(value, format, precision);
    const QString eng = engineeringNumber(value, precision);
    if (!std::isfinite(value))
        return;
    FUZZ_CHECK(eng.count(QLatin1Char('e')) <= 1);
    double back = 0;
    FUZZ_CHECK(isNumber(eng, &back));
    // Rounded to at least one significant digit, whole parts kept whole.
    FUZZ_CHECK(std::isinf(back) || std::fabs(back - value) <= std::fabs(value) * 0.5);
    FUZZ_CHECK(isNumber(text, &back));
}

void lists(fuzz::Input &in)
{
    const QString text = QString::fromUtf8(in.bytes(in.byte()));
    const QString separator = QString::fromUtf8(in.bytes(in.byte() % 4));
    const int maxParts = in.intIn(-1, 6);
    if (!separator.isEmpty()) {
        const QList<QString> parts = split(text, separator, maxParts);
        FUZZ_CHECK(!parts.isEmpty());
        if (maxParts >= 1)
            FUZZ_CHECK(parts.size() <= maxParts);
    }
    QList<QString> lines = text.split(QLatin1Char('\n'));
    const QString key = QString::fromUtf8(in.bytes(in.byte() % 8));
    const QString found = valueOf(lines, key, separator, QStringLiteral("default"), in.flag());
    Q_UNUSED(found);
    trimmed(lines);
    localeAwareSort(lines);
    capitalize(text);

    QString prefix;
    int number = -1;
    QDate date;
    if (getRunDirInfo(text, &prefix, &number, &date)) {
        FUZZ_CHECK(number >= 0);
        FUZZ_CHECK(text.startsWith(prefix));
    }
}

void rectangles(fuzz::Input &in)
{
    QRect r(QPoint(int(in.u32()), int(in.u32())), QPoint(int(in.u32()), int(in.u32())));
    const QRect original = r;
    const QPoint c = center(r);
    FUZZ_CHECK(qint64(c.x()) >= qint64(std::min(r.left(), r.right())) - 1
               && qint64(c.x()) <= qint64(std::max(r.left(), r.right())) + 1);
    // Sizes in 64 bits: QRect's own width() overflows for such rectangles.
    auto size = [](const QRect &rect) {
        return qMakePair(qint64(rect.right()) - rect.left(), qint64(rect.bottom()) - rect.top());
    };
    QRect moved = r;
    setCenter(moved, QPoint(int(in.u32()), int(in.u32())));
    FUZZ_CHECK(size(moved) == size(original));
    QRect stretched = r;
    stretchRect(stretched, in.anyDouble(), in.anyDouble());
    const QRect area(QPoint(int(in.u32()), int(in.u32())), QPoint(int(in.u32()), int(in.u32())));
    QRect inside = r;
    moveIn(inside, area);
    FUZZ_CHECK(size(inside) == size(original));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = (fuzz::setUp(), true);
    Q_UNUSED(ready);
    fuzz::Input in(data, size);
    switch (in.byte() % 3) {
    case 0:
        numbers(in);
        break;
    case 1:
        lists(in);
        break;
    default:
        rectangles(in);
        break;
    }
    return 0;
}
