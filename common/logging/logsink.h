#pragma once

#include <QFile>
#include <QMutex>
#include <QTextStream>

#include "common/logging/loglevel.h"

namespace corvel {

// Where log lines go: the open log file, if any, and the console. One per
// process; every thread writes through it, one whole line at a time.
class LogSink
{
public:
    static LogSink &instance();

    // Opens the file for appending, closing any other first.
    bool open(const QString &filePath);
    void close();
    bool isOpen() const;
    void flush();

    // fileLine to the file when one is open; consoleLine to stderr for
    // errors, stdout otherwise.
    void write(LogLevel level, const QString &fileLine, const QString &consoleLine);

private:
    LogSink() = default;

    mutable QMutex m_mutex;
    QFile m_file;
    QTextStream m_stream;
};

} // namespace corvel
