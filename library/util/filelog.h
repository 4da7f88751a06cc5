#ifndef FILELOG_H
#define FILELOG_H

#include "vossigglobal.h"

#include <map>
#include <set>
#include <string>

class QString;

// Levels in use: 0 "DBG", 3 block lines, 10 "INFO", 30 "ERR". A line is
// written when a log is open and its level reaches the threshold.
VOSSIG_EXPORT void initlog(std::string const &path, int level);
VOSSIG_EXPORT void closelog();
VOSSIG_EXPORT bool log_is_enabled();

VOSSIG_EXPORT void __log__(int level, char const *tag, char const *file, int line, char const *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 5, 6)))
#endif
    ;
// Ready messages are written as they are, never read as a format.
VOSSIG_EXPORT void __log__(int level, char const *tag, char const *file, int line,
                           std::string const &message);
VOSSIG_EXPORT void __log__(int level, char const *tag, char const *file, int line, QString const &message);

// Writes a numbered entry line on construction and the matching exit line on
// destruction; lives on the stack of the operation it wraps.
class VOSSIG_EXPORT _LogBlock
{
public:
    _LogBlock(char const *file, int line, char const *text, int level);
    ~_LogBlock();

    _LogBlock(_LogBlock const &) = delete;
    _LogBlock &operator=(_LogBlock const &) = delete;

    static long long _next_num;
    // Open block numbers per thread, keyed by the thread id as a number.
    static std::map<unsigned long long, std::set<long long>> _num_map;

private:
    long long _num;
    std::string _file;
    int _line;
    int _level;
};

#endif // FILELOG_H
