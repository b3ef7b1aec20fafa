#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QString>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace ky::test {

// The notification socket systemd gives a Type=notify service (NOTIFY_SOCKET):
// a datagram socket of the test's own, for a program that tells its state
// to systemd.
class NotifySocket
{
public:
    explicit NotifySocket(const QString &path) : m_path(path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (m_fd < 0 || size_t(name.size()) >= sizeof(address.sun_path))
            return;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    }
    ~NotifySocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    NotifySocket(const NotifySocket &) = delete;
    NotifySocket &operator=(const NotifySocket &) = delete;

    bool isBound() const { return m_bound; }
    QString path() const { return m_path; }

    // The next message; empty when none came within waitMs.
    QByteArray next(int waitMs)
    {
        pollfd entry { m_fd, POLLIN, 0 };
        if (::poll(&entry, 1, waitMs) != 1)
            return {};
        char buffer[4096];
        const ssize_t size = ::recv(m_fd, buffer, sizeof(buffer), 0);
        return size > 0 ? QByteArray(buffer, int(size)) : QByteArray();
    }

    // Messages until one holds the line, that one included.
    QList<QByteArray> until(const QByteArray &line, int waitMs)
    {
        QList<QByteArray> messages;
        QDeadlineTimer deadline(waitMs);
        while (!deadline.hasExpired()) {
            const QByteArray message = next(int(qMax<qint64>(1, deadline.remainingTime())));
            if (message.isEmpty())
                break;
            messages << message;
            if (message.split('\n').contains(line))
                break;
        }
        return messages;
    }

    // Every line of the messages, in order.
    static QByteArrayList lines(const QList<QByteArray> &messages)
    {
        QByteArrayList all;
        for (const QByteArray &message : messages)
            all << message.split('\n');
        return all;
    }

private:
    QString m_path;
    int m_fd = -1;
    bool m_bound = false;
};

} // namespace ky::test
