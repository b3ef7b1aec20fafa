#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include "common/ipc/daemonpipe.h"

namespace corvel {

class DaemonLocalServerConnection;
class PeerIdentity;

// The tunnel daemon's pipe: listens for the client program, checks every
// peer and gives each admitted one a connection that speaks the daemon's
// line protocol, at most so many at a time for each user and for all.
class DaemonLocalServer : public QObject
{
    Q_OBJECT

public:
    explicit DaemonLocalServer(QString pipeName = daemonPipeName(), QObject *parent = nullptr);

    // As on the main interface; the client program does not use this pipe.
    static constexpr int kConnectionsPerUser = 8;
    // What every user's connections may come to together (a user's
    // subordinate ids are users of their own).
    static constexpr int kConnectionsInAll = 64;

    // Opens the listener; peers are admitted only when their image is the
    // file at clientImagePath (the client beside the service when empty).
    bool initialize(const QString &clientImagePath = QString());
    bool initialize(const QString &clientImagePath, const PeerIdentity &identity,
                    int connectionsPerUser = kConnectionsPerUser, int connectionsInAll = kConnectionsInAll);
    void acceptConnection();

    QString pipeName() const { return m_pipeName; }
    bool isListening() const { return m_server.isListening(); }

private:
    QList<DaemonLocalServerConnection *> connections() const;
    int connectionsOf(quint32 userId) const;

    QString m_pipeName;
    QString m_clientImagePath;
    const PeerIdentity *m_identity = nullptr;
    int m_connectionsPerUser = kConnectionsPerUser;
    int m_connectionsInAll = kConnectionsInAll;
    QLocalServer m_server;
};

} // namespace corvel
