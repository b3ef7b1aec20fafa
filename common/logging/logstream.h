#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

#include "common/logging/loglevel.h"

namespace corvel::platform {
class Failure;
}

namespace corvel {

class Logger;

// Collects one message for a logger and writes its line when destroyed.
// Movable, not copyable; a moved-from stream writes nothing.
class LogStream
{
public:
    LogStream(Logger *logger, LogLevel level);
    LogStream(LogStream &&other) noexcept;
    LogStream &operator=(LogStream &&other) noexcept;
    ~LogStream();

    LogStream &operator<<(const QByteArray &value);
    LogStream &operator<<(const QString &value);
    LogStream &operator<<(const char *value);
    LogStream &operator<<(const void *value);
    LogStream &operator<<(quint64 value);
    // A failed call: its name and the system's error are no secret and join
    // the console's event name when the stream's literal came just before;
    // a peer's own words stay a value, as do those that follow.
    LogStream &operator<<(const platform::Failure &failure);
    // A whole message made elsewhere (Qt's message handler): its event name
    // may reach the console (see consoleEventName).
    LogStream &appendMessage(const QString &message);

private:
    struct Buffer;

    template<typename T>
    LogStream &append(const T &value);

    Logger *m_logger = nullptr;
    LogLevel m_level = LogLevel::Debug;
    std::unique_ptr<Buffer> m_buffer;
};

} // namespace corvel
