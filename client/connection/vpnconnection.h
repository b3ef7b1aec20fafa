#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

#include "client/connection/protocol/connectionstate.h"
#include "common/core/containers.h"
#include "common/core/errorcode.h"
#include "common/core/routemode.h"

class SecureServersRepository;
class SecureAppSettingsRepository;

namespace corvel {

class ConnectionService;
class VpnProtocol;

// Owns the current tunnel protocol on the worker thread and carries out the
// numbered connect and disconnect requests of the window. Every step checks
// that nothing newer has started (request number, attempt and protocol), so a
// newer request overtakes an older one without locks.
class VpnConnection : public QObject
{
    Q_OBJECT
public:
    using ProtocolFactory = std::function<VpnProtocol *(DockerContainer, const QJsonObject &)>;
    // Looks the host up and hands its IPv4 addresses to the callback on the
    // context's thread; nothing is called once the context is gone.
    using HostLookup = std::function<void(const QString &host, QObject *context,
                                          std::function<void(const QStringList &ipv4Addresses)>)>;
    // Runs the call after the delay unless the context is gone by then.
    using DelayedCall = std::function<void(int delayMs, QObject *context, std::function<void()>)>;

    // Sites are routed into the tunnel this long after it came up in the
    // route-only-these-sites mode.
    static constexpr int kForwardSitesRouteDelayMs = 1000;
    // How often the connection looks whether the service still answers
    // while a tunnel runs or the kill switch's block is kept.
    static constexpr int kServiceWatchMs = 2000;
    // The longest a new tunnel waits for the stop of a dead service's one.
    static constexpr int kRetiredStopWaitMs = 30000;
    static const QString kAppSplitTunnellingUnavailable;

    explicit VpnConnection(SecureServersRepository *serversRepository,
                           SecureAppSettingsRepository *appSettingsRepository, QObject *parent = nullptr);
    ~VpnConnection() override;

    void setService(std::shared_ptr<ConnectionService> service);
    void setProtocolFactory(ProtocolFactory factory);
    void setHostLookup(HostLookup lookup);
    void setDelayedCall(DelayedCall delayedCall);

    // Request numbers: the GUI thread takes a new one for every open or close
    // request (the only writer); the worker thread drops requests whose
    // number is no longer the latest.
    quint64 takeNewIntent() { return m_latestIntent.fetch_add(1) + 1; }
    quint64 latestIntent() const { return m_latestIntent.load(); }

    // Safe from any thread.
    Vpn::ConnectionState connectionState() const { return m_connectionState.load(); }
    // The current protocol's last error; InternalError without a protocol.
    // Safe from any thread.
    ErrorCode lastError() const { return m_lastError.load(); }

    void connectToVpnForIntent(const QString &serverId, DockerContainer container,
                               const QJsonObject &vpnConfiguration, quint64 intent);
    // The user's own disconnect (the button, quit, sign-out, deletion):
    // the only end that lifts the kill switch's block.
    void disconnectByUserForIntent(quint64 intent);
    // Every other end (a failure, a give-up, a switch, a recovery, a lost
    // service): the tunnel stops and the block stays.
    void stopTunnelForIntent(quint64 intent);

    void createProtocolConnections();
    void addSitesRoutes(const QString &gateway, RouteMode mode);

    // The configuration of the last accepted connect, with the keys added here.
    QJsonObject vpnConfiguration() const { return m_vpnConfiguration; }

signals:
    void bytesChanged(qulonglong receivedBytes, qulonglong sentBytes);
    void connectionStateChanged(Vpn::ConnectionState state);
    void vpnProtocolError(corvel::ErrorCode error);
    void serviceIsNotReady();
    // Something the user should know about the connection that is no error.
    void connectionNotice(QString text);
    // Whether the service holds the kill switch's block after a tunnel ended
    // without the user's disconnect; only that disconnect (or a new
    // connection) ends it. Emitted when what was last learned changes.
    void killSwitchHeldChanged(bool held);
    // Whether the block the service holds is another user's, who set it:
    // the user's disconnect lifts it only once that user has left the
    // machine. Emitted when what was last learned changes.
    void heldBlockOwnerChanged(bool anotherUsers);
    // The service answers again after it was lost, or answers as a service
    // started again since the last look: a connection can be made anew.
    void serviceReturned();

public slots:
    void setRepositories(SecureServersRepository *serversRepository, SecureAppSettingsRepository *appSettingsRepository);
    SecureServersRepository *serversRepository() const { return m_serversRepository; }
    SecureAppSettingsRepository *appSettingsRepository() const { return m_appSettingsRepository; }
    void connectToVpn(const QString &serverId, corvel::DockerContainer container, const QJsonObject &vpnConfiguration);
    void reconnectToVpn();
    void disconnectByUser();
    void stopTunnel();
    void onKillSwitchModeChanged(bool enabled);
    // Asks the service whether it holds the kill switch's block.
    void refreshKillSwitchHold();
    // At the window's start: whether a block outlived the last run (a client
    // or service that died), and the service followed from then on.
    void followService();
    void disconnectSlots();
    void setConnectionState(Vpn::ConnectionState state);

protected slots:
    void onBytesChanged(qulonglong receivedBytes, qulonglong sentBytes);
    void onConnectionStateChanged(Vpn::ConnectionState state);

private:
    // What an operation saw when it began; it goes on only while this holds.
    struct Snapshot
    {
        quint64 attempt = 0;
        quint64 protocol = 0; // which protocol object was current
    };

    bool intentHolds() const;
    bool attemptHolds(const Snapshot &snapshot) const;
    bool protocolHolds(const Snapshot &snapshot) const;
    Snapshot snapshot() const;

    enum class BlockAfterEnd { Lift, Keep };
    void endTunnel(BlockAfterEnd block);
    void endAttemptAsFailed(const Snapshot &snapshot, ErrorCode error);
    void replaceProtocol(VpnProtocol *protocol);
    void dropProtocol() { replaceProtocol(nullptr); }
    void publishLastError();
    void storeConnectionState(Vpn::ConnectionState state);
    void flushDnsAndLog();
    void clearServiceState(const std::function<bool()> &stillCurrent);
    void routeTunnel(const std::function<bool()> &stillCurrent);
    bool repositoriesReady() const;
    void setKillSwitchHeld(bool held);
    // The user's disconnect lifts the block the kill switch holds.
    void liftBlock(bool restoreIpv6);
    void releaseKillSwitchHold();
    bool serviceReachable() const;
    // Follows the service's death and return (see kServiceWatchMs).
    void watchService();
    void checkService();
    void onServiceLost();
    // Whether the service's connection is another than the one last seen
    // (it was started again); remembers the one seen now.
    bool serviceConnectionChanged();
    // Stops the protocol (as one whose service died, when it did) with its
    // signals held back: its end is said by the caller.
    void stopQuietly(VpnProtocol &protocol);
    // Whether a stop of a tunnel is still under way on the stack.
    bool retiredStopRunning() const;
    void retireOrphanedProtocol();
    void endRetiredStop();
    void reportDisconnectedAfterRetiredStop();

    SecureServersRepository *m_serversRepository = nullptr;
    SecureAppSettingsRepository *m_appSettingsRepository = nullptr;
    QJsonObject m_vpnConfiguration;
    DockerContainer m_container = DockerContainer::None;
    QString m_remoteAddress;

    std::atomic<Vpn::ConnectionState> m_connectionState{Vpn::Disconnected};
    std::atomic<ErrorCode> m_lastError{ErrorCode::InternalError};
    std::atomic<quint64> m_latestIntent{0};
    quint64 m_currentIntent = 0;
    quint64 m_attemptGeneration = 0;
    quint64 m_stateGeneration = 0;
    // Counts protocol objects, so that a new one at a freed address is never
    // taken for the old one.
    quint64 m_protocolGeneration = 0;

    std::shared_ptr<ConnectionService> m_service;
    QSharedPointer<VpnProtocol> m_protocol;
    ProtocolFactory m_protocolFactory;
    HostLookup m_hostLookup;
    DelayedCall m_delayedCall;
    bool m_killSwitchHeld = false;
    bool m_heldBlockAnotherUsers = false;
    bool m_serviceWatched = false;
    bool m_serviceAnswered = true;
    quint64 m_serviceConnection = 0;
    // The service that ran the current protocol died: its teardown can no
    // longer be confirmed by it.
    bool m_protocolOrphaned = false;
    // Such protocols once replaced: kept, never destroyed while this runs,
    // since the last stop of one may still be on the stack (its waits let
    // the next requests in). A new tunnel waits until that stop ended.
    QList<QSharedPointer<VpnProtocol>> m_retiredProtocols;
    bool m_retiredStopping = false;
    // Stops of a tunnel under way (their waits let other calls in).
    int m_stopsRunning = 0;
    // The current tunnel was asked to stop (by the user or the window).
    bool m_stopAsked = false;
    // The user disconnected while the service was away: the block it kept
    // is lifted (and IPv6 routed again) once it answers.
    bool m_liftWhenServiceAnswers = false;
    bool m_liftRestoresIpv6 = false;
    std::function<void()> m_afterRetiredStop;
};

} // namespace corvel
