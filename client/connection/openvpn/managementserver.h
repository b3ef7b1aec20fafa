#pragma once

#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

class QLocalServer;

namespace corvel {

// The client's end of OpenVPN's management interface: a Unix socket in a
// folder only this user may enter (managementsocketfolder.h), to which the
// OpenVPN the service started connects ("--management-client"). Only that
// process is let in: a root peer (SO_PEERCRED) whose process id the service
// named. Until it is named, connections wait unanswered in the listener's
// queue; any other peer is cut off unanswered. Once OpenVPN is in, the
// listener closes and its socket file goes, so no second program can talk to
// the channel. It knows nothing of what the lines mean.
class ManagementServer : public QObject
{
    Q_OBJECT
public:
    explicit ManagementServer(QObject *parent = nullptr);
    ~ManagementServer() override;

    // A new listener at the socket path; a current connection stays as it is.
    bool start(const QString &socketPath);
    // The one process let in: the OpenVPN the service started, by its id.
    void admitOnly(qint64 processId);
    // One complete line, line feed included, or "" while its end has not come.
    QString readLine();
    // Bytes written for the command and its line feed; 0 without a connection.
    qint64 writeCommand(const QString &command);
    // Closes the listener and resets the connection.
    void stop();

    bool isConnected() const { return !m_connection.isNull(); }

signals:
    void readyRead();
    void serverStarted();

protected slots:
    void onNewConnection();
    void onReadyRead();
    void onSocketDisconnected();
    void onSocketError(QLocalSocket::LocalSocketError socketError);

private:
    // Takes the waiting connections once the process to admit is known.
    void takePendingConnections();
    bool isAdmittedPeer(const QLocalSocket &socket) const;
    void acceptConnection(QLocalSocket *socket);

    QSharedPointer<QLocalServer> m_listener;
    QPointer<QLocalSocket> m_connection;
    qint64 m_admittedProcess = 0;
};

} // namespace corvel
