#include "client/connection/openvpn/managementserver.h"

#include <QDebug>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace corvel {

namespace {

constexpr qint64 kLongestLine = 1024 * 1024;

} // namespace

ManagementServer::ManagementServer(QObject *parent) : QObject(parent) { }

ManagementServer::~ManagementServer() = default;

bool ManagementServer::start(const QString &host, quint16 port)
{
    if (m_listener)
        m_listener->close();
    // A replaced listener may still be inside one of its own signals.
    m_listener.reset(new QTcpServer(this), &QObject::deleteLater);
    m_listener->setMaxPendingConnections(1);
    connect(m_listener.data(), &QTcpServer::acceptError, this, &ManagementServer::onAcceptError);
    connect(m_listener.data(), &QTcpServer::newConnection, this, &ManagementServer::onNewConnection);

    if (!m_listener->listen(QHostAddress(host), port)) {
        qDebug().noquote() << QStringLiteral("Can't start TCP server, %1,%2")
                                      .arg(int(m_listener->serverError()))
                                      .arg(m_listener->errorString());
        return false;
    }
    emit serverStarted();
    return true;
}

void ManagementServer::onNewConnection()
{
    qDebug() << "New incoming connection";
    QTcpSocket *socket = m_listener->nextPendingConnection();
    if (!socket)
        return;
    // The socket would go with its listener when a later start replaces it,
    // though a new listener must leave the current connection alone.
    socket->setParent(this);
    m_connection = socket;
    m_listener->close();

    connect(socket, &QTcpSocket::disconnected, this, &ManagementServer::onSocketDisconnected);
    connect(socket, &QTcpSocket::errorOccurred, this, &ManagementServer::onSocketError);
    connect(socket, &QTcpSocket::readyRead, this, &ManagementServer::onReadyRead);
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

void ManagementServer::onSocketError(QAbstractSocket::SocketError)
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    qDebug().noquote() << QStringLiteral("Management server error: %1").arg(socket ? socket->errorString() : QString());
}

void ManagementServer::onAcceptError(QAbstractSocket::SocketError socketError)
{
    qDebug().noquote() << QStringLiteral("Accept error: %1").arg(int(socketError));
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
    if (m_listener)
        m_listener->close();
    if (m_connection) {
        m_connection->abort();
        m_connection->deleteLater();
        m_connection.clear();
    }
}

} // namespace corvel
