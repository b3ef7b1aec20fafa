/*
 * Sends finished lines to an optional file and to the console, holding one mutex for both so that
 * lines from different threads don't mix.
 */
#include "common/logging/logsink.h"

#include <QMutexLocker>

#include <cstdio>

namespace corvel {

LogSink &LogSink::instance()
{
    static LogSink sink;
    return sink;
}

bool LogSink::open(const QString &filePath)
{
    QMutexLocker lock(&m_mutex);
    // Detached while the old file is still open, because setDevice() first flushes the stream's
    // pending text into it.
    m_stream.setDevice(nullptr);
    m_file.close();
    m_file.setFileName(filePath);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    m_file.setTextModeEnabled(true);
    m_stream.setDevice(&m_file);
    return true;
}

void LogSink::close()
{
    QMutexLocker lock(&m_mutex);
    m_stream.setDevice(nullptr);
    m_file.close();
}

bool LogSink::isOpen() const
{
    QMutexLocker lock(&m_mutex);
    return m_file.isOpen();
}

void LogSink::flush()
{
    QMutexLocker lock(&m_mutex);
    if (m_file.isOpen()) {
        // The stream comes first: its text has to reach the file's buffer before that buffer is
        // flushed.
        m_stream.flush();
        m_file.flush();
    }
}

void LogSink::write(LogLevel level, const QString &fileLine, const QString &consoleLine)
{
    const QByteArray console8Bit = consoleLine.toLocal8Bit() + '\n';
    QMutexLocker lock(&m_mutex);
    if (m_file.isOpen()) {
        m_stream << fileLine << Qt::endl;
    }
    FILE *console = level == LogLevel::Error ? stderr : stdout;
    std::fwrite(console8Bit.constData(), 1, size_t(console8Bit.size()), console);
    std::fflush(console);
}

} // namespace corvel
