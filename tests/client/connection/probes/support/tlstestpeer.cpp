/*
 * Plays scripted answers over TLS. The constructor wires the server to take connections without
 * asking for a client certificate; listen() then opens the port, and finished requests from all
 * connections go into one shared list whose length picks the next reply.
 */
#include "support/tlstestpeer.h"

#include <QSslSocket>

TlsTestPeer::TlsTestPeer(const QSslCertificate &certificate, const QSslKey &key)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(configuration);
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *next = m_server.nextPendingConnection()) {
            auto *socket = static_cast<QSslSocket *>(next);
            // Shared, because the handler outlives this loop and must keep gathering bytes between
            // readyRead signals.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                if (!buffer->contains("\r\n\r\n"))
                    return;
                m_clientAddresses.append(socket->peerAddress());
                m_requests.append(*buffer);
                // This request is already in the list, so size() - 1 is its index. With two
                // replies, the third request asks for index 2 and gets reply 1 again.
                const QByteArray reply = m_replies.isEmpty()
                    ? status(200)
                    : m_replies.value(m_requests.size() - 1, m_replies.last());
                socket->write(reply);
                buffer->clear();
            });
            connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool TlsTestPeer::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

QByteArray TlsTestPeer::status(int code)
{
    return "HTTP/1.1 " + QByteArray::number(code) + " Scripted\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n";
}
