#pragma once

#include <QObject>

class QLocalServer;

namespace corvel {

// How long a start waits for a running client to answer.
constexpr int kInstanceProbeWaitMs = 500;

// True when a client of this user already answers on the instance server.
// Nothing is written: the running client only sees the connection. A
// listener of another user under the name does not count.
bool isAnotherInstanceRunning(int waitMs = kInstanceProbeWaitMs);

// The running client's side: listens under the name in the user's own
// runtime folder, for the user alone, and reports each later start of the
// same user. A stale socket of a client that died is replaced.
class InstanceServer : public QObject
{
    Q_OBJECT
public:
    explicit InstanceServer(QObject *parent = nullptr);

    bool listen();

signals:
    void anotherStartContacted();

private:
    void acceptConnections();

    QLocalServer *m_server = nullptr;
};

} // namespace corvel
