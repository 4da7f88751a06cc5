#include "pulseextractor.h"

#include <charconv>
#include <cstring>

namespace {

constexpr int entryBytes = 16;

// The text of every value a decoded count can take, with its comma, in
// fixed 16-byte entries whose last byte holds the length, so a line is built
// by whole-entry copies. Made once with std::to_chars, which writes what
// printf's %d and %g write in the C locale: the bytes are those the
// formatting of each value on its own gives.
class ValueTexts
{
public:
    explicit ValueTexts(bool voltage)
    {
        for (int count = -32768; count <= 32767; ++count) {
            char *entry = m_entries[count + 32768];
            std::to_chars_result end;
            if (voltage)
                end = std::to_chars(entry, entry + entryBytes - 2, count * adcVoltsPerCount * 1000.0,
                                    std::chars_format::general, 6);
            else
                end = std::to_chars(entry, entry + entryBytes - 2, count);
            *end.ptr = ',';
            entry[entryBytes - 1] = char(end.ptr + 1 - entry);
        }
    }

    const char *entry(qint16 count) const { return m_entries[count + 32768]; }

private:
    alignas(entryBytes) char m_entries[65536][entryBytes];
};

} // namespace

qsizetype PulseExtractor::csvLine(const char *record, qsizetype size, bool voltage, char *out) const
{
    if (!isRecord(size))
        return 0;
    static const ValueTexts counts(false);
    static const ValueTexts millivolts(true);
    const ValueTexts &texts = voltage ? millivolts : counts;
    char *at = out;
    qint16 words[cellCount];
    for (int ch = 0; ch < channelCount; ++ch) {
        decodeChannel(record, size, ch, words);
        for (int k = 0; k < cellCount; ++k) {
            const char *entry = texts.entry(words[k]);
            std::memcpy(at, entry, entryBytes);
            at += entry[entryBytes - 1];
        }
    }
    at[-1] = '\n'; // in place of the last comma
    return at - out;
}
