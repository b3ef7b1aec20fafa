#pragma once

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QString>

#include <memory>

// The service's test build holds a thread at a named point while this
// socket listens (KY_PAUSE_SOCKET): it connects, names the point on one line
// and goes on when it reads a byte back. A test acts at that point with the
// service held there, with no wait of its own.
class PausePoints
{
public:
    bool listen(const QString &path)
    {
        QLocalServer::removeServer(path);
        return server.listen(path);
    }
    // The point the service reached, with the service held there; empty
    // when none was reached in time.
    QString await(int waitMs)
    {
        if (!server.waitForNewConnection(waitMs))
            return {};
        held.reset(server.nextPendingConnection());
        QDeadlineTimer deadline(waitMs);
        while (held && !held->canReadLine() && !deadline.hasExpired())
            held->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        return held && held->canReadLine() ? QString::fromUtf8(held->readLine()).trimmed() : QString();
    }
    // No point holds the service from now on; the one held goes on.
    void releaseAll()
    {
        server.close();
        if (held) {
            held->write("g");
            held->waitForBytesWritten(5000);
            held->disconnectFromServer();
        }
        held.reset();
    }

private:
    QLocalServer server;
    std::unique_ptr<QLocalSocket> held;
};
