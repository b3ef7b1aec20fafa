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

    DaemonLocalServerConnection(QLocalSocket *socket, QObject *parent);
    ~DaemonLocalServerConnection() override;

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

    QLocalSocket *m_socket;
    QByteArray m_buffer;
};

} // namespace corvel
