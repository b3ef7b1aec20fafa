/*
 * Stores Qt log messages as lines of level and text for as long as an object lives. Qt calls a
 * plain function, so the static handle() finds the object through current(); one mutex guards that
 * pointer and the lines, as messages can come from any thread. Only one capture may live at a
 * time, because there is a single pointer.
 */
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

// Collects every log message written while it lives, with its level, e.g.
// "warning: PayloadSender: unknown payload tag zz".
class LogCapture
{
public:
    LogCapture()
    {
        QMutexLocker lock(&mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        // The handler goes back first; a message already on its way into handle() then finds
        // either this object or null, under the lock.
        qInstallMessageHandler(m_previous);
        QMutexLocker lock(&mutex());
        current() = nullptr;
    }

    QStringList lines() const
    {
        QMutexLocker lock(&mutex());
        return m_lines;
    }
    bool contains(const QString &text) const
    {
        // Searches a copy. lines() takes the mutex itself, and it is not recursive, so locking
        // here as well would deadlock.
        const QStringList all = lines();
        for (const QString &line : all) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

private:
    static QMutex &mutex()
    {
        static QMutex instance;
        return instance;
    }
    static LogCapture *&current()
    {
        static LogCapture *instance = nullptr;
        return instance;
    }
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        // Indexed by QtMsgType, whose values run debug 0, warning 1, critical 2, fatal 3, info 4;
        // the order must stay.
        static const char *const levels[] = {"debug", "warning", "critical", "fatal", "info"};
        QMutexLocker lock(&mutex());
        if (LogCapture *capture = current())
            capture->m_lines << QStringLiteral("%1: %2").arg(QLatin1String(levels[type]), message);
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};
