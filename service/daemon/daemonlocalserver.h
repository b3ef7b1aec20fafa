#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include "common/ipc/daemonpipe.h"

namespace corvel {

class PeerIdentity;

// The tunnel daemon's pipe: listens for the client program, checks every
// peer and gives each admitted one a connection that speaks the daemon's
// line protocol.
class DaemonLocalServer : public QObject
{
    Q_OBJECT

public:
    explicit DaemonLocalServer(QString pipeName = daemonPipeName(), QObject *parent = nullptr);

    // Opens the listener; peers are admitted only when their image is the
    // file at clientImagePath (the client beside the service when empty).
    bool initialize(const QString &clientImagePath = QString());
    bool initialize(const QString &clientImagePath, const PeerIdentity &identity);
    void acceptConnection();

    QString pipeName() const { return m_pipeName; }
    bool isListening() const { return m_server.isListening(); }

private:
    QString m_pipeName;
    QString m_clientImagePath;
    const PeerIdentity *m_identity = nullptr;
    QLocalServer m_server;
};

} // namespace corvel
