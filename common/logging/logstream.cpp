#include "common/logging/logstream.h"

#include <QDateTime>
#include <QTextStream>

#include "common/logging/logger.h"
#include "common/logging/logline.h"
#include "common/logging/logobserver.h"
#include "common/logging/logsink.h"
#include "platform/faults/failure.h"

namespace corvel {

struct LogStream::Buffer
{
    QString text;
    QTextStream stream { &text, QIODevice::WriteOnly };
    // The event name for the console: only from a literal that starts the
    // message, or a whole message; a stream that starts with a value has none.
    QString eventLiteral;
    bool started = false;
    // Parts appended after the literal: values, withheld on the console.
    bool valuesFollow = false;
};

LogStream::LogStream(Logger *logger, LogLevel level)
    : m_logger(logger), m_level(level), m_buffer(std::make_unique<Buffer>())
{
}

LogStream::LogStream(LogStream &&other) noexcept = default;

// The line of the stream being replaced is written first.
LogStream &LogStream::operator=(LogStream &&other) noexcept
{
    if (this != &other) {
        LogStream finished(std::move(*this));
        m_logger = other.m_logger;
        m_level = other.m_level;
        m_buffer = std::move(other.m_buffer);
    }
    return *this;
}

LogStream::~LogStream()
{
    if (!m_buffer)
        return;
    if (m_logger) {
        // Every part was followed by a space; the last one is not part of the message.
        m_buffer->stream.flush();
        QString &text = m_buffer->text;
        if (text.endsWith(u' '))
            text.chop(1);
        notifyLogObserver(m_logger->className(), m_level, text);
    }
    // The collected text is not written anywhere: see formatLogLine; the
    // console gets at most the event name.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString eventName = consoleEventName(m_buffer->eventLiteral, m_buffer->valuesFollow);
    LogSink::instance().write(m_level, formatLogLine(m_level, now), formatConsoleLine(m_level, now, eventName));
}

template<typename T>
LogStream &LogStream::append(const T &value)
{
    if (m_buffer) {
        m_buffer->stream << value << ' ';
        m_buffer->valuesFollow = m_buffer->started && !m_buffer->eventLiteral.isEmpty();
        m_buffer->started = true;
    }
    return *this;
}

LogStream &LogStream::appendMessage(const QString &message)
{
    if (m_buffer && !m_buffer->started)
        m_buffer->eventLiteral = message;
    return append(message);
}

LogStream &LogStream::operator<<(const QByteArray &value) { return append(value); }
LogStream &LogStream::operator<<(const QString &value) { return append(value); }
LogStream &LogStream::operator<<(const char *value)
{
    if (m_buffer && !m_buffer->started)
        m_buffer->eventLiteral = QString::fromUtf8(value);
    return append(value);
}
LogStream &LogStream::operator<<(const void *value) { return append(value); }
LogStream &LogStream::operator<<(quint64 value) { return append(value); }

LogStream &LogStream::operator<<(const platform::Failure &failure)
{
    const QString text = QString::fromStdString(failure.text());
    if (!m_buffer || !m_buffer->started || m_buffer->valuesFollow || m_buffer->eventLiteral.isEmpty())
        return append(text);
    m_buffer->eventLiteral += u' ' + QString::fromStdString(failure.publicText());
    append(text);
    m_buffer->valuesFollow = !failure.peerText().empty();
    return *this;
}

} // namespace corvel
