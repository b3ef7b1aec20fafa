#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QSslServer>
#include <QTcpServer>

// A TLS peer in the test process for what no ready-made server does on cue:
// it answers the n-th request with the n-th of its scripted replies and keeps
// every request's bytes and the address it came from.
class TlsTestPeer : public QObject
{
    Q_OBJECT

public:
    TlsTestPeer(const QSslCertificate &certificate, const QSslKey &key);
    bool listen(const QHostAddress &address, quint16 port);

    // Replies in request order; the last one repeats.
    void setReplies(const QList<QByteArray> &replies) { m_replies = replies; }
    static QByteArray status(int code);

    QList<QByteArray> requests() const { return m_requests; }
    QList<QHostAddress> clientAddresses() const { return m_clientAddresses; }

private:
    QSslServer m_server;
    QList<QByteArray> m_replies;
    QList<QByteArray> m_requests;
    QList<QHostAddress> m_clientAddresses;
};

// Accepts connections and never says a word: stalls and hanging replies.
class SilentListener : public QTcpServer
{
public:
    bool listenAt(const QHostAddress &address, quint16 port) { return listen(address, port); }
};
