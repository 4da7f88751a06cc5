/*
 * Appends timestamped lines to one log file. initlog opens it, first rotating it when it is over
 * the size limit, and closelog closes it. The file pointer and level live in atomics so each
 * __log__ overload can skip formatting cheaply, while writes and block bookkeeping happen under
 * one recursive mutex. _LogBlock pairs an entry line with an exit line that also names the blocks
 * still open on the same thread.
 */
#include "filelog.h"

#include <QDateTime>
#include <QRecursiveMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {
constexpr long rotateSize = 10485760; // 10 MiB
constexpr int olderFiles = 10;

// Recursive because _LogBlock holds it while calling writeLogLine, which locks it again.
QRecursiveMutex &logMutex()
{
    static QRecursiveMutex mutex;
    return mutex;
}

// Read without the mutex for the quick "is it worth formatting" test.
std::atomic<std::FILE *> g_file { nullptr };
std::atomic<int> g_level { 0 };

unsigned long long currentThreadKey()
{
    // The same number is printed in hex on each line and keys the open-block map, so a thread's
    // lines and blocks match.
    return static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(QThread::currentThreadId()));
}

bool wanted(int level)
{
    return g_file.load(std::memory_order_acquire) != nullptr
        && level >= g_level.load(std::memory_order_relaxed);
}

std::string padLeft(std::string const &text, std::size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

void writeLogLine(char const *tag, char const *file, int line, std::string const &message)
{
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%llx", currentThreadKey());
    // The line is built before taking the lock, so threads wait only for the write itself.
    std::string text
        = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss.zzz")).toStdString();
    text += ' ';
    text += padLeft(file ? file : "", 25);
    text += ':';
    text += padLeft(std::to_string(line), 4);
    text += ' ';
    text += padLeft(hex, 8);
    text += " [";
    text += padLeft(tag ? tag : "", 4);
    text += "] ";
    text += message;
    text += '\n';

    QMutexLocker locker(&logMutex());
    // Checked again under the lock: closelog may have run since wanted saw an open file.
    std::FILE *f = g_file.load();
    if (!f)
        return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
}

// The n-th older file: ".n" in front of the extension of the file name, or
// appended when the name has none. Only the last path component is looked
// at, so a dot in a folder name never sends the file into a missing folder.
std::string olderName(std::string const &path, int n)
{
    const std::string number = "." + std::to_string(n);
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + number;
    // Example: logs/app.log with n 2 gives logs/app.2.log, and my.dir/log gives my.dir/log.2.
    return path.substr(0, dot) + number + path.substr(dot);
}
} // namespace

long long _LogBlock::_next_num = 1;
std::map<unsigned long long, std::set<long long>> _LogBlock::_num_map;

void initlog(std::string const &path, int level)
{
    QMutexLocker locker(&logMutex());
    if (std::FILE *old = g_file.exchange(nullptr))
        std::fclose(old);

    std::FILE *f = std::fopen(path.c_str(), "a");
    if (!f)
        return;
    std::fputs("\n\n", f);
    std::fflush(f);
    // The size is read after appending, so only a file already over the limit when opened is
    // rotated; growth after opening never rotates it.
    if (std::ftell(f) > rotateSize) {
        std::fclose(f);
        // Moves each older file one number up, starting from the highest, then the current file
        // becomes .1 and a fresh file is opened.
        for (int n = olderFiles - 1; n >= 1; --n)
            std::rename(olderName(path, n).c_str(), olderName(path, n + 1).c_str());
        std::rename(path.c_str(), olderName(path, 1).c_str());
        f = std::fopen(path.c_str(), "a");
        if (!f)
            return;
    }
    // The level is stored before the release store of the file, so a reader that sees the file
    // also sees this level.
    g_level.store(level);
    g_file.store(f, std::memory_order_release);
}

void closelog()
{
    QMutexLocker locker(&logMutex());
    if (std::FILE *f = g_file.exchange(nullptr))
        std::fclose(f);
}

bool log_is_enabled()
{
    return g_file.load(std::memory_order_acquire) != nullptr;
}

void __log__(int level, char const *tag, char const *file, int line, char const *format, ...)
{
    if (!wanted(level))
        return;
    char buffer[8192];
    va_list args;
    va_start(args, format);
    buffer[0] = '\0';
    // vsnprintf returns the full length even when the text did not fit, hence the qMin below; a
    // null format logs an empty message.
    const int n = format ? std::vsnprintf(buffer, sizeof buffer, format, args) : 0;
    va_end(args);
    if (n < 0)
        return;
    writeLogLine(tag, file, line, std::string(buffer, std::size_t(qMin(n, int(sizeof buffer) - 1))));
}

void __log__(int level, char const *tag, char const *file, int line, std::string const &message)
{
    if (!wanted(level))
        return;
    writeLogLine(tag, file, line, message);
}

void __log__(int level, char const *tag, char const *file, int line, QString const &message)
{
    if (!wanted(level))
        return;
    writeLogLine(tag, file, line, message.toStdString());
}

_LogBlock::_LogBlock(char const *file, int line, char const *text, int level)
    : _num(0), _file(file ? file : ""), _line(line), _level(level)
{
    if (!wanted(level))
        return;
    QMutexLocker locker(&logMutex());
    // Numbers count up across all threads; 0 marks a block that was not logged, so its destructor
    // stays silent.
    _num = _next_num++;
    _num_map[currentThreadKey()].insert(_num);
    writeLogLine("BLCK", _file.c_str(), _line, std::string(text ? text : "") + " -> " + std::to_string(_num));
}

_LogBlock::~_LogBlock()
{
    if (_num == 0 || !wanted(_level))
        return;
    QMutexLocker locker(&logMutex());
    std::set<long long> &open = _num_map[currentThreadKey()];
    open.erase(_num);
    std::string message = "    <- " + std::to_string(_num);
    // Blocks still open on this thread are listed in ascending order, e.g. "<- 7 (3,5)" when
    // blocks 3 and 5 enclose 7.
    if (!open.empty()) {
        std::string others;
        for (long long n : open) {
            if (!others.empty())
                others += ',';
            others += std::to_string(n);
        }
        message += " (" + others + ")";
    }
    writeLogLine("<", _file.c_str(), _line, message);
}
