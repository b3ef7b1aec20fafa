#pragma once

#include <QMutex>
#include <QStringList>

#include <memory>

#include "common/logging/logobserver.h"

// Collects, from any thread, the messages that loggers of the given class
// tags report; the lines written to the log withhold them.
class LogCollector
{
public:
    explicit LogCollector(const QStringList &tags) : state(std::make_shared<State>())
    {
        corvel::setLogObserver([state = state, tags](const QString &className, corvel::LogLevel, const QString &message) {
            if (!tags.contains(className))
                return;
            QMutexLocker lock(&state->mutex);
            state->lines.append(className + QStringLiteral(": ") + message);
        });
    }
    ~LogCollector() { corvel::setLogObserver({}); }

    QStringList lines() const
    {
        QMutexLocker lock(&state->mutex);
        return state->lines;
    }
    // Lines that contain text.
    QStringList matching(const QString &text) const { return lines().filter(text); }
    void clear()
    {
        QMutexLocker lock(&state->mutex);
        state->lines.clear();
    }

private:
    struct State
    {
        QMutex mutex;
        QStringList lines;
    };
    std::shared_ptr<State> state;
};
