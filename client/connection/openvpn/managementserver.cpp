#include "client/connection/openvpn/managementserver.h"

#include <QDebug>
#include <QLocalServer>

#include <optional>

#include "platform/system/peeridentity.h"

namespace corvel {

namespace {

constexpr qint64 kLongestLine = 1024 * 1024;

} // namespace

ManagementServer::ManagementServer(QObject *parent) : QObject(parent) { }

ManagementServer::~ManagementServer() = default;

bool ManagementServer::start(const QString &socketPath)
{
    if (m_listener)
        m_listener->close();
    m_admittedProcess = 0;
    // A replaced listener may still be inside one of its own signals.
    m_listener.reset(new QLocalServer(this), &QObject::deleteLater);
    // Connections beyond the one in hand wait in the kernel's queue.
    m_listener->setMaxPendingConnections(1);
    connect(m_listener.data(), &QLocalServer::newConnection, this, &ManagementServer::onNewConnection);

    // The folder is this user's alone: what lies at the path is a socket of
    // an earlier run.
    QLocalServer::removeServer(socketPath);
    if (!m_listener->listen(socketPath)) {
        qDebug().noquote() << QStringLiteral("Can't start management server, %1,%2")
                                      .arg(int(m_listener->serverError()))
                                      .arg(m_listener->errorString());
        return false;
    }
    emit serverStarted();
    return true;
}

void ManagementServer::admitOnly(qint64 processId)
{
    m_admittedProcess = processId;
    takePendingConnections();
}

void ManagementServer::onNewConnection()
{
    qDebug() << "New incoming connection";
    takePendingConnections();
}

void ManagementServer::takePendingConnections()
{
    if (m_admittedProcess <= 0)
        return;
    while (m_listener && m_listener->isListening() && m_listener->hasPendingConnections()) {
        QLocalSocket *socket = m_listener->nextPendingConnection();
        if (!socket)
            return;
        if (isAdmittedPeer(*socket)) {
            acceptConnection(socket);
            return;
        }
        qWarning() << "OpenVPN management connection refused from another process";
        socket->abort();
        socket->deleteLater();
    }
}

bool ManagementServer::isAdmittedPeer(const QLocalSocket &socket) const
{
    const PeerIdentity &identity = PeerIdentity::system();
    const std::optional<quint32> userId = identity.clientUserId(socket.socketDescriptor());
    const std::optional<qint64> processId = identity.clientProcessId(socket.socketDescriptor());
    return userId && *userId == 0 && processId && *processId == m_admittedProcess;
}

void ManagementServer::acceptConnection(QLocalSocket *socket)
{
    // The socket would go with its listener when a later start replaces it,
    // though a new listener must leave the current connection alone.
    socket->setParent(this);
    m_connection = socket;
    // No second client, and the socket file goes.
    m_listener->close();

    connect(socket, &QLocalSocket::disconnected, this, &ManagementServer::onSocketDisconnected);
    connect(socket, &QLocalSocket::errorOccurred, this, &ManagementServer::onSocketError);
    connect(socket, &QLocalSocket::readyRead, this, &ManagementServer::onReadyRead);
    // Lines OpenVPN wrote before it was let in are waiting already.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &ManagementServer::onReadyRead, Qt::QueuedConnection);
}

void ManagementServer::onReadyRead()
{
    emit readyRead();
}

void ManagementServer::onSocketDisconnected()
{
    if (m_connection)
        m_connection->deleteLater();
}

void ManagementServer::onSocketError(QLocalSocket::LocalSocketError)
{
    auto *socket = qobject_cast<QLocalSocket *>(sender());
    qDebug().noquote() << QStringLiteral("Management server error: %1").arg(socket ? socket->errorString() : QString());
}

QString ManagementServer::readLine()
{
    if (m_connection && m_connection->isOpen()) {
        if (!m_connection->canReadLine()) {
            // OpenVPN's lines are short; a peer that never ends its line must
            // not make the buffer grow without bound.
            if (m_connection->bytesAvailable() > kLongestLine) {
                qDebug() << "Management line too long, dropped";
                m_connection->skip(m_connection->bytesAvailable());
            }
            return {};
        }
        return QString::fromUtf8(m_connection->readLine());
    }
    qDebug() << "Socket is not opened";
    return {};
}

qint64 ManagementServer::writeCommand(const QString &command)
{
    if (!m_connection || !m_connection->isOpen())
        return 0;
    QByteArray bytes = (command + QLatin1Char('\n')).toUtf8();
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    const qint64 written = m_connection->write(bytes);
    m_connection->flush();
    return written;
}

void ManagementServer::stop()
{
    m_admittedProcess = 0;
    if (m_listener)
        m_listener->close();
    if (m_connection) {
        m_connection->abort();
        m_connection->deleteLater();
        m_connection.clear();
    }
}

} // namespace corvel
