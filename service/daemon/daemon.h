#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QObject>

#include <functional>

#include "service/base/peertraffichooks.h"
#include "service/tunnelconfig/interfaceconfig.h"

namespace corvel {

class DnsUtils;
class IpUtility;
class TunnelUtility;

// Why a tunnel backend gave up; one byte on the daemon pipe.
enum class DaemonError : quint8 {
    ErrorNone = 0,
    ErrorFatal = 1,
    // Per-application split tunnelling is not available.
    ErrorSplitTunnelUnavailable = 2,
    ErrorSplitTunnelStartFailure = 3,
    ErrorSplitTunnelExcludeFailure = 4,
};

// The service's tunnel daemon. This service carries no tunnel backend: every
// path that would bring a tunnel up needs tunnelUtility(), which is absent,
// so nothing is ever activated or recorded. What remains real is the status
// and deactivation that the daemon pipe and the stop sequence ask for, and
// the per-peer hooks the kill switch calls: the daemon registers them while
// it lives.
class Daemon : public QObject, public PeerTrafficHooks
{
    Q_OBJECT

public:
    enum class Operation { Up = 0, Down = 1, Switch = 2 };

    struct Connection
    {
        QDateTime date;
        InterfaceConfig config;
        bool isInterfaceUp = false;
        bool hasHandshake = false;
        bool isSwitching = false;
        bool isPending = false;
    };

    explicit Daemon(QObject *parent = nullptr);
    ~Daemon() override;

    // The daemon of this process; null before it is built and after it is gone.
    static Daemon *instance();

    virtual bool activate(const InterfaceConfig &config);
    // True when no tunnel is left.
    virtual bool deactivate(bool emitSignals = true);
    virtual QJsonObject getStatus();
    // Per-peer hooks of the kill switch's peer-traffic operation.
    void prepareActivation(const InterfaceConfig &config, int inetAdapterIndex) override;
    void applySplitTunnel(const InterfaceConfig &config, int vpnAdapterIndex) override;
    virtual bool run(Operation operation, const InterfaceConfig &config);
    virtual bool supportServerSwitching(const InterfaceConfig &config) const;
    virtual bool switchServer(const InterfaceConfig &config);
    virtual TunnelUtility *tunnelUtility() = 0;
    virtual bool supportIpUtility() const { return false; }
    virtual IpUtility *ipUtility() { return nullptr; }
    virtual DnsUtils *dnsUtility() { return nullptr; }

    void cleanLogs() { }
    // Whether a daemon tunnel with this device address is up, for the proxy
    // core to bind its sockets to.
    bool hasTunnelWithAddress(const QString &address);

    void setShuttingDown(bool shuttingDown) { m_shuttingDown = shuttingDown; }
    bool isShuttingDown() const { return m_shuttingDown; }
    // Run before a tunnel is torn down while the service stops.
    void setPreTeardownCallback(std::function<bool()> callback) { m_preTeardown = std::move(callback); }

signals:
    void connected(const QString &pubkey);
    void activationFailure();
    void disconnected();
    void backendFailure(corvel::DaemonError reason);
    void backendFailure();

protected:
    // Keyed by the hop type.
    QMap<int, Connection> m_connections;

private:
    bool m_shuttingDown = false;
    std::function<bool()> m_preTeardown;
};

} // namespace corvel

Q_DECLARE_METATYPE(corvel::DaemonError)
