#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace corvel {

// The client's end of OpenVPN's management interface. OpenVPN is started with
// "--management-client" and connects to us: the listener takes the first
// connection and closes at once, so no second program can talk to OpenVPN's
// channel. It knows nothing of what the lines mean.
class ManagementServer : public QObject
{
    Q_OBJECT
public:
    explicit ManagementServer(QObject *parent = nullptr);
    ~ManagementServer() override;

    // A new listener on host:port (the caller passes "127.0.0.1"); a current
    // connection stays as it is.
    bool start(const QString &host, quint16 port);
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
    void onAcceptError(QAbstractSocket::SocketError socketError);
    void onNewConnection();
    void onReadyRead();
    void onSocketDisconnected();
    void onSocketError(QAbstractSocket::SocketError socketError);

private:
    QSharedPointer<QTcpServer> m_listener;
    QPointer<QTcpSocket> m_connection;
};

} // namespace corvel
