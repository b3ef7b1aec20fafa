#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QSharedPointer>

#include <functional>

#include "client/connection/protocol/vpnprotocol.h"
#include "client/connection/xray/smartunderlaycontext.h"
#include "client/connection/xrayprotocol/xraynetworkview.h"

namespace corvel {

// The smart traffic mode: an OpenVPN tunnel over the owned adapter, and once
// it is up the Xray proxy core beside it, which sends each connection into
// the tunnel or straight out of the physical interface by the smart policy.
// Connected only with the Xray half Connected over a connected OpenVPN half;
// the halves stop in reverse order, Xray first, and one whose teardown is not
// confirmed keeps the other running.
class KyOpenVpnSmartProtocol : public VpnProtocol
{
    Q_OBJECT
public:
    // What the halves are made from and what is read of the machine; the
    // product's by default, a test's fakes otherwise.
    struct Environment
    {
        // An OpenVPN half in smart-underlay mode.
        std::function<VpnProtocol *(const QJsonObject &configuration)> makeOpenVpn;
        // The owned adapter's link that the OpenVPN half runs on.
        std::function<QString(const VpnProtocol &openVpn)> adapterLink;
        std::function<VpnProtocol *(const QJsonObject &configuration, const SmartUnderlayContext &context)> makeXray;
        XrayNetworkView network;
        std::function<QString()> defaultGateway;
    };

    static constexpr quint16 kSocksPort = 10808;

    static Environment defaultEnvironment();
    static void setDefaultEnvironment(const Environment &environment);

    // The factory's test for the OpenVpn container: the window asks for the
    // smart mode and the profile is one this mode can run.
    static bool isSmartTrafficModeRequested(const QJsonObject &configuration);
    // The same test on the stored profile text.
    static bool isSmartTrafficModeRequestedFor(const QString &profile);
    // The Xray half's run-time configuration: this one, as an Xray
    // connection whose core has only the local SOCKS inbound.
    static QJsonObject xrayHalfConfiguration(const QJsonObject &configuration);

    explicit KyOpenVpnSmartProtocol(const QJsonObject &configuration, QObject *parent = nullptr);
    ~KyOpenVpnSmartProtocol() override;

    void setEnvironment(const Environment &environment) { m_environment = environment; }

    ErrorCode start() override;
    void stop() override;
    void stopAfterServiceLoss() override;
    bool isTeardownPending() const override { return m_teardownPending; }
    bool isStopping() const override { return m_stopping; }
    bool stopsAfterFailedStart() const override { return true; }
    bool flushesDnsItself() const override { return true; }

    // Read by tests and diagnostics.
    const SmartUnderlayContext &underlay() const { return m_underlay; }
    VpnProtocol *openVpnHalf() const { return m_openVpn.data(); }
    VpnProtocol *xrayHalf() const { return m_xray.data(); }

private:
    bool isCurrent(quint64 generation) const { return generation == m_generation && m_started && !m_stopping; }
    // The physical side of the context; false when the server is not
    // reached over a usable physical interface.
    bool readPhysicalInterface(const QString &serverAddress);
    bool readTunnelInterface();
    void startXrayStage(quint64 generation);
    void onXrayStateChanged(quint64 generation, const QPointer<VpnProtocol> &sender, Vpn::ConnectionState state);
    // A half ended or failed: the whole connection ends on the next turn.
    void failLater(quint64 generation, const QPointer<VpnProtocol> &half, ErrorCode error);
    void failWith(ErrorCode error);
    // Stops the half; false when its teardown stays pending.
    bool stopHalf(QSharedPointer<VpnProtocol> &half);

    Environment m_environment;
    QSharedPointer<VpnProtocol> m_openVpn;
    QSharedPointer<VpnProtocol> m_xray;
    SmartUnderlayContext m_underlay;
    bool m_started = false;
    bool m_stopping = false;
    bool m_serviceLost = false;
    bool m_teardownPending = false;
    quint64 m_generation = 0;
};

} // namespace corvel
