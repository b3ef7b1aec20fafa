#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

namespace corvel {

// A controller of a tunnel that a backend outside the client runs: it
// reports initialisation, connection, disconnection, status and a confirmed
// deactivation to its owner.
class ControllerImpl : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void initialize() = 0;
    virtual void activate(const QJsonObject &configuration) = 0;
    virtual void deactivate() = 0;
    virtual bool confirmedShutdownSupported() const = 0;
    // True once the backend confirmed that the tunnel is gone, waiting at
    // most timeoutMs for it.
    virtual bool deactivateAndConfirm(int timeoutMs) = 0;
    virtual void checkStatus() = 0;
    virtual void getBackendLogs(std::function<void(const QString &)> &&callback) = 0;
    virtual void cleanupBackendLogs() = 0;
    virtual bool multihopSupported() { return true; }
    virtual bool splitTunnelSupported() { return true; }

signals:
    void initialized(bool status, bool connected, const QDateTime &connectionDate);
    void connected(const QString &pubkey, const QDateTime &connectionTimestamp);
    void connected(const QString &pubkey);
    void disconnected();
    void deactivationConfirmed();
    void statusUpdated(const QString &serverIpv4Gateway, const QString &deviceIpv4Address, uint64_t txBytes,
                       uint64_t rxBytes);
};

} // namespace corvel
