#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>

#include "service/daemon/daemon.h"

class QLocalSocket;

namespace corvel {

// One admitted client of the daemon pipe: cuts its bytes into lines, answers
// each JSON command and passes the daemon's events on to it.
class DaemonLocalServerConnection : public QObject
{
    Q_OBJECT

public:
    // A client that sends more than this without a line end is cut off.
    static constexpr qsizetype kMaxLineBytes = 1024 * 1024;
    // So is one that leaves more than this of its answers unread.
    static constexpr qint64 kMaxUnreadBytes = 1024 * 1024;

    DaemonLocalServerConnection(QLocalSocket *socket, quint32 peerUserId, QObject *parent);
    ~DaemonLocalServerConnection() override;

    quint32 peerUserId() const { return m_peerUserId; }

    void readData();
    void handleCommand(const QByteArray &line);
    void writeJson(const QJsonObject &object);
    void sendConnected(const QString &pubkey);
    void sendDisconnected();
    void sendBackendFailure(DaemonError reason);

private:
    void handleDeactivate(const QJsonObject &request);
    // The line being collected is at the front of the buffer.
    bool pendingLineTooLong() const;
    void cutOff();

    QLocalSocket *m_socket;
    const quint32 m_peerUserId;
    QByteArray m_buffer;
    bool m_cutOff = false;
};

} // namespace corvel
