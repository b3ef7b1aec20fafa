#pragma once

#include <QJsonObject>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QTimer>

#include "client/connection/protocol/connectionstate.h"
#include "common/core/containers.h"
#include "common/core/errorcode.h"

namespace corvel {

// The base of every tunnel protocol: the protocol's own view of the tunnel
// with its rules, the last error, traffic counters, the tunnel's addresses,
// the run-time configuration and a time-out for a tunnel that never comes up.
// A protocol that waits for the service inside a slot of its own holds
// itself through sharedFromThis() meanwhile: its owner may let go of it from
// an event that the wait delivers.
class VpnProtocol : public QObject, public QEnableSharedFromThis<VpnProtocol>
{
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 30000;

    explicit VpnProtocol(const QJsonObject &configuration, QObject *parent = nullptr);
    ~VpnProtocol() override;

    // A new protocol for the container, owned by the caller; null for a
    // container that gives no tunnel on this platform. It lives in the
    // connection library, above the protocols it makes, so that they build on
    // this base without a library cycle.
    static VpnProtocol *factory(DockerContainer container, const QJsonObject &configuration);

    virtual ErrorCode prepare() { return ErrorCode::NoError; }
    virtual bool isConnected() const { return m_connectionState == Vpn::Connected; }
    virtual bool isDisconnected() const { return m_connectionState == Vpn::Disconnected; }
    virtual ErrorCode start() = 0;
    virtual void stop() = 0;
    // The stop once the service that ran the tunnel died: it can confirm
    // nothing any more, so nothing waits for it.
    virtual void stopAfterServiceLoss() { stop(); }
    // True while an earlier stop still completes in the background.
    virtual bool isTeardownPending() const { return false; }
    // True while a stop of this protocol runs (its waits let other calls in).
    virtual bool isStopping() const { return false; }
    // True for protocols that undo their own service work: the connection then
    // stops them after a failed start and leaves DNS and routes to them.
    virtual bool stopsAfterFailedStart() const { return false; }
    // True when the tunnel itself routes all traffic through two half-default
    // routes over its gateway (OpenVPN's "redirect-gateway def1"), which
    // routing only some sites through it has to take away again.
    virtual bool addsHalfDefaultRoutes() const { return false; }
    // True for protocols that flush the resolver cache themselves once up,
    // so the connection does not flush it again at Connected.
    virtual bool flushesDnsItself() const { return false; }

    Vpn::ConnectionState connectionState() const { return m_connectionState; }
    ErrorCode lastError() const { return m_lastError; }
    void setLastError(ErrorCode error);

    QString routeGateway() const { return m_routeGateway; }
    QString localAddress() const { return m_localAddress; }
    QString vpnGateway() const { return m_vpnGateway; }
    const QJsonObject &rawConfiguration() const { return m_rawConfiguration; }

    void startTimeoutTimer();
    void stopTimeoutTimer();
    // Tests shorten the wait; the product keeps the default.
    void setTimeoutInterval(int milliseconds) { m_timeoutMs = milliseconds; }

    static QString textConnectionState(Vpn::ConnectionState state);

signals:
    void bytesChanged(qulonglong receivedBytes, qulonglong sentBytes);
    void connectionStateChanged(Vpn::ConnectionState state);
    void timeoutTimerEvent();
    void protocolError(corvel::ErrorCode e);
    void tunnelAddressesUpdated(QString gateway, QString localAddress);

public slots:
    virtual void onTimeout();
    // Totals since the tunnel started; the signal carries the increase.
    void setBytesChanged(qulonglong receivedBytes, qulonglong sentBytes);
    void setConnectionState(Vpn::ConnectionState state);

protected:
    QString m_routeGateway;
    QString m_localAddress;
    QString m_vpnGateway;

private:
    Vpn::ConnectionState m_connectionState = Vpn::Unknown;
    QJsonObject m_rawConfiguration;
    QTimer m_timeoutTimer;
    int m_timeoutMs = kDefaultTimeoutMs;
    ErrorCode m_lastError = ErrorCode::NoError;
    quint64 m_receivedBytes = 0;
    quint64 m_sentBytes = 0;
};

} // namespace corvel
