/*
 * Runs KyOpenVpnSmartProtocol against two scripted halves instead of a real OpenVPN and Xray, and
 * checks in what order the halves start, stop and fail. The environment lambdas hand out the fake
 * halves and describe a made-up machine from the test object's fields, which tests alter before
 * the protocol reads them. Each half writes its starts and stops into one shared journal, so
 * comparing that list proves the order across both. A test moves things along by setting a half's
 * state and then running the deferred turn, because the Xray half is made, and released halves are
 * destroyed, only there.
 */
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "client/connection/openvpn/openvpnprotocol.h"
#include "client/connection/smart/kyopenvpnsmartprotocol.h"
#include "support/fakeprotocol.h"
#include "tests/client/config/configurators/support/strictudpprofile.h"

using namespace corvel;

namespace {

const QString kAdapterLink = QStringLiteral("kytap0003");
const QString kTunnelAddress = QStringLiteral("10.8.0.6");
// Interface indexes, not list positions: in machine() the uplink has index 3 at position 1, the
// adapter index 9 at position 2 and tun2 index 12 at position 3. Tests route by index but edit
// m_interfaces by position.
constexpr int kUplinkIndex = 3;
constexpr int kTapIndex = 9;

// A half whose steps the test scripts, with the tunnel address a real half
// would learn.
class FakeHalf : public FakeProtocol
{
public:
    // The hooks keep the bare journal pointer, so the journal must outlive the half; here it is a
    // field of the test object.
    FakeHalf(const QJsonObject &configuration, QStringList *journal, const QString &name)
        : FakeProtocol(configuration)
    {
        // Starting leaves the state alone, so the test decides when the half reports Connected.
        onStart = [journal, name](FakeProtocol &) {
            *journal << name + QStringLiteral(" start");
            return ErrorCode::NoError;
        };
        // Disconnected is reported from inside the stop call itself, so the smart protocol has to
        // cope with a half's state change while it is still stopping that half.
        onStop = [journal, name](FakeProtocol &half) {
            *journal << name + QStringLiteral(" stop");
            half.setConnectionState(Vpn::Disconnected);
        };
    }
    void setAddresses(const QString &localAddress, const QString &vpnGateway)
    {
        m_localAddress = localAddress;
        m_vpnGateway = vpnGateway;
    }
};

QString profile(const QString &server)
{
    QString text = udp_profile::strictProfile();
    return text.replace(QStringLiteral("remote 10.1.2.3 1194"), QStringLiteral("remote %1 1194").arg(server));
}

QJsonObject configuration(const QString &profileText)
{
    return QJsonObject { { "protocol", "openvpn" },
                         { "hostName", "203.0.113.5" },
                         { "dns1", "1.1.1.1" },
                         { "openvpn_config_data", QJsonObject { { "config", profileText } } } };
}

} // namespace

class TestKyOpenVpnSmartProtocol : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settings;
    QStringList m_journal;
    // A QPointer turns null when its object is destroyed, so a check for null here proves that the
    // half was deleted and not just let go by the smart protocol.
    QPointer<FakeHalf> m_openVpn;
    QPointer<FakeHalf> m_xray;
    QJsonObject m_xrayConfiguration;
    SmartUnderlayContext m_xrayContext;
    int m_openVpnMade = 0;
    int m_bestRoute = kUplinkIndex;
    QString m_adapterLink = kAdapterLink;
    QList<XrayNetworkView::Interface> m_interfaces;

    static QList<XrayNetworkView::Interface> machine()
    {
        return {
            { 1, "lo", true, { "127.0.0.1" }, true, "lo" },
            { kUplinkIndex, "eth0", true, { "fe80::1", "192.168.1.20" }, false, "eth0" },
            { kTapIndex, "KestrelYard Tap", true, { kTunnelAddress }, false, kAdapterLink },
            { 12, "tun2", true, { "10.33.0.2" }, false, "tun2" },
        };
    }

    // The lambdas read the fields when they are called, not when the environment is built, so a
    // change to m_interfaces or m_bestRoute counts up to the moment the protocol asks. The halves
    // are handed over as raw pointers and the tests never delete them.
    KyOpenVpnSmartProtocol::Environment environment()
    {
        KyOpenVpnSmartProtocol::Environment environment;
        environment.makeOpenVpn = [this](const QJsonObject &configuration) {
            ++m_openVpnMade;
            m_openVpn = new FakeHalf(configuration, &m_journal, QStringLiteral("openvpn"));
            // This address must match the one on the adapter's row in machine(), since the Xray
            // stage looks for an adapter that carries it; the "no address" row of xrayStageRefused
            // breaks that match.
            m_openVpn->setAddresses(kTunnelAddress, QStringLiteral("10.8.0.1"));
            return m_openVpn.data();
        };
        environment.adapterLink = [this](const VpnProtocol &) { return m_adapterLink; };
        environment.makeXray = [this](const QJsonObject &configuration, const SmartUnderlayContext &context) {
            m_xrayConfiguration = configuration;
            m_xrayContext = context;
            m_xray = new FakeHalf(configuration, &m_journal, QStringLiteral("xray"));
            m_xray->setAddresses(QStringLiteral("10.33.0.2"), QStringLiteral("10.33.0.1"));
            return m_xray.data();
        };
        environment.network.interfaces = [this] { return m_interfaces; };
        // The destination is ignored, so a test sets the route for whatever server the profile
        // names.
        environment.network.bestRouteInterfaceIndex = [this](const QHostAddress &) { return m_bestRoute; };
        environment.defaultGateway = [] { return QStringLiteral("192.168.1.1"); };
        return environment;
    }
    std::unique_ptr<KyOpenVpnSmartProtocol> protocol(const QString &server = QStringLiteral("203.0.113.5"))
    {
        auto made = std::make_unique<KyOpenVpnSmartProtocol>(configuration(profile(server)));
        made->setEnvironment(environment());
        return made;
    }
    // An invalid QVariant removes the key, which differs from storing an empty string:
    // factoryChoice expects smart for the missing key and plain OpenVPN for "".
    void setPreference(const QVariant &value)
    {
        QSettings settings;
        if (value.isValid())
            settings.setValue("KestrelYardV4/trafficMode", value);
        else
            settings.remove("KestrelYardV4/trafficMode");
    }
    // The next turn of the event loop, with the halves released in it.
    static void runDeferred()
    {
        // Queued work runs first because it may itself release the halves. The tests run outside
        // an event loop's exec(), where processEvents() leaves deferred deletions waiting, so they
        // are sent explicitly afterwards.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Starts and brings the OpenVPN half up; the Xray half then exists.
    void startUntilXray(KyOpenVpnSmartProtocol &smart)
    {
        QCOMPARE(smart.start(), ErrorCode::NoError);
        QVERIFY(m_openVpn);
        m_openVpn->setConnectionState(Vpn::Connected);
        runDeferred();
        QVERIFY(m_xray);
    }
    void connectBoth(KyOpenVpnSmartProtocol &smart)
    {
        startUntilXray(smart);
        // No deferred turn follows: the Xray half's Connected has to reach the smart protocol's
        // own state within this call.
        m_xray->setConnectionState(Vpn::Connected);
        QCOMPARE(smart.connectionState(), Vpn::Connected);
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Vpn::ConnectionState>();
        qRegisterMetaType<ErrorCode>();
        // A default-constructed QSettings finds its file by these two names, and the paths below
        // move it into the temporary folder, away from the user's own settings. Both must be set
        // before the first QSettings object, which init() creates.
        QCoreApplication::setOrganizationName("KestrelYard Smart Test");
        QCoreApplication::setApplicationName("tst_kyopenvpnsmartprotocol");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    }
    // Runs before each data row as well as each test, so a row that takes an interface down or
    // clears the adapter link does not affect the next one.
    void init()
    {
        setPreference(QVariant());
        m_journal.clear();
        m_openVpnMade = 0;
        m_bestRoute = kUplinkIndex;
        m_adapterLink = kAdapterLink;
        m_interfaces = machine();
        m_xrayConfiguration = {};
        m_xrayContext = {};
    }

    // Only exactly "smart" (or no choice at all) with a strict profile
    // makes the smart protocol; the rest is plain OpenVPN.
    void factoryChoice_data()
    {
        QTest::addColumn<QVariant>("preference");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<bool>("smart");
        QTest::newRow("never chosen") << QVariant() << profile("203.0.113.5") << true;
        QTest::newRow("smart") << QVariant("smart") << profile("203.0.113.5") << true;
        QTest::newRow("global") << QVariant("global") << profile("203.0.113.5") << false;
        QTest::newRow("Smart") << QVariant("Smart") << profile("203.0.113.5") << false;
        QTest::newRow("smart with a space") << QVariant("smart ") << profile("203.0.113.5") << false;
        QTest::newRow("empty") << QVariant("") << profile("203.0.113.5") << false;
        // The preference is "smart" here, so only the added route-nopull line can be what turns
        // the choice to plain OpenVPN.
        QTest::newRow("profile the strict check refuses")
            << QVariant("smart") << profile("203.0.113.5") + "route-nopull\n" << false;
    }
    void factoryChoice()
    {
        QFETCH(QVariant, preference);
        // From here on the name means the fetched text and hides the helper function profile(), so
        // configuration(profile) below gets the row's profile.
        QFETCH(QString, profile);
        QFETCH(bool, smart);
        setPreference(preference);
        std::unique_ptr<VpnProtocol> made(VpnProtocol::factory(DockerContainer::OpenVpn, configuration(profile)));
        // Both casts are checked because the smart protocol is not an OpenVpnProtocol: exactly one
        // of them must succeed, and a null result from the factory would fail one of the two.
        QCOMPARE(bool(qobject_cast<KyOpenVpnSmartProtocol *>(made.get())), smart);
        QCOMPARE(bool(qobject_cast<OpenVpnProtocol *>(made.get())), !smart);
        if (auto *openVpn = qobject_cast<OpenVpnProtocol *>(made.get()))
            openVpn->setWaits({ 0, 0, 0, 0, 0 });

        // Started directly anyway, the smart protocol refuses before any work.
        auto direct = std::make_unique<KyOpenVpnSmartProtocol>(configuration(profile));
        direct->setEnvironment(environment());
        // Both sides must agree: for "global" smart is false, so start() has to return
        // InternalError, while for "never chosen" it must return something else. The protocol
        // therefore judges preference and profile itself and does not rely on the factory.
        QCOMPARE(direct->start() == ErrorCode::InternalError, !smart);
        if (!smart)
            QCOMPARE(m_openVpnMade, 0);
    }

    // The server must be reached over a real physical interface with an
    // IPv4 address; otherwise nothing of OpenVPN is started.
    void physicalInterfaceRequired_data()
    {
        QTest::addColumn<int>("bestRoute");
        QTest::addColumn<QString>("change");
        // 12 is the index of tun2 in machine(). An empty change leaves the machine as it is, so
        // the route alone causes the refusal.
        QTest::newRow("route through tun2") << 12 << "";
        QTest::newRow("route through the adapter named KestrelYard") << 12 << "rename KestrelYard";
        QTest::newRow("route through loopback") << 1 << "";
        QTest::newRow("no route") << -1 << "";
        QTest::newRow("uplink down") << kUplinkIndex << "down";
        QTest::newRow("uplink without IPv4") << kUplinkIndex << "no ipv4";
    }
    void physicalInterfaceRequired()
    {
        QFETCH(int, bestRoute);
        QFETCH(QString, change);
        m_bestRoute = bestRoute;
        if (change == "rename KestrelYard")
            m_interfaces[3].name = QStringLiteral("KestrelYard");
        else if (change == "down")
            m_interfaces[1].upAndRunning = false;
        else if (change == "no ipv4")
            m_interfaces[1].addresses = QStringList { "fe80::1" };
        const auto smart = protocol();
        // Watching begins before start(), so even a brief Connecting before the refusal would be
        // caught.
        QSignalSpy states(smart.get(), &VpnProtocol::connectionStateChanged);
        QCOMPARE(smart->start(), ErrorCode::InternalError);
        QCOMPARE(m_openVpnMade, 0);
        QVERIFY(m_journal.isEmpty());
        QVERIFY(states.isEmpty());
        QVERIFY(!smart->isTeardownPending());
    }

    void xrayHalfComesAfterOpenVpnConnected()
    {
        const auto smart = protocol();
        QSignalSpy addresses(smart.get(), &VpnProtocol::tunnelAddressesUpdated);
        QCOMPARE(smart->start(), ErrorCode::NoError);
        QCOMPARE(smart->connectionState(), Vpn::Connecting);
        QCOMPARE(m_journal, QStringList { "openvpn start" });
        QCOMPARE(smart->routeGateway(), QStringLiteral("192.168.1.1"));

        // Each state gets its own deferred turn, so an Xray half queued by any of them would exist
        // by the check after the loop. None of them may show in the smart protocol's state either.
        for (Vpn::ConnectionState state : { Vpn::Preparing, Vpn::Connecting, Vpn::Reconnecting }) {
            m_openVpn->setConnectionState(state);
            runDeferred();
        }
        QVERIFY(!m_xray);
        QCOMPARE(smart->connectionState(), Vpn::Connecting);

        m_openVpn->setConnectionState(Vpn::Connected);
        QVERIFY(!m_xray); // deferred to the next turn
        runDeferred();
        QVERIFY(m_xray);
        QCOMPARE(m_journal, QStringList({ "openvpn start", "xray start" }));

        // The Xray half gets the whole configuration with protocol replaced and xray_config_data
        // added. Because whole objects are compared, a dropped or additional key fails too.
        QJsonObject expected = configuration(profile("203.0.113.5"));
        expected.insert("protocol", "xray");
        // The inner config is a string and is compared character by character, so spacing and key
        // order matter; the keys stand in alphabetical order, as QJsonObject keeps them.
        expected.insert("xray_config_data",
                        QJsonObject { { "config", "{\"inbounds\":[{\"listen\":\"127.0.0.1\",\"port\":10808,"
                                                  "\"protocol\":\"socks\",\"settings\":{\"auth\":\"noauth\","
                                                  "\"udp\":true},\"tag\":\"ky-socks\"}]}" } });
        QCOMPARE(m_xrayConfiguration, expected);
        QCOMPARE(m_xrayContext.tapInterfaceName, QStringLiteral("KestrelYard Tap"));
        QCOMPARE(m_xrayContext.tapInterfaceIndex, kTapIndex);
        QCOMPARE(m_xrayContext.tapAddress, kTunnelAddress);
        QCOMPARE(m_xrayContext.physicalInterfaceName, QStringLiteral("eth0"));
        QCOMPARE(m_xrayContext.physicalInterfaceIndex, kUplinkIndex);
        QCOMPARE(m_xrayContext.physicalAddress, QStringLiteral("192.168.1.20"));
        QCOMPARE(m_xrayContext.serverAddress, QStringLiteral("203.0.113.5"));
        QCOMPARE(m_xrayContext.serverPort, 1194u);
        QCOMPARE(smart->connectionState(), Vpn::Connecting);

        m_xray->setConnectionState(Vpn::Connected);
        QCOMPARE(smart->connectionState(), Vpn::Connected);
        // The spy has watched since before start(), so a single signal means that the OpenVPN
        // half's 10.8.0.x addresses were never announced. The gateway comes first in the signal,
        // then the local address.
        QCOMPARE(addresses.size(), 1);
        QCOMPARE(addresses.first(), QList<QVariant>({ "10.33.0.1", "10.33.0.2" }));
        QCOMPARE(smart->vpnGateway(), QStringLiteral("10.33.0.1"));
        QCOMPARE(smart->localAddress(), QStringLiteral("10.33.0.2"));
    }

    // After both are up, an OpenVPN reconnect is its own business; its end
    // ends everything, Xray first.
    void openVpnAfterConnected_data()
    {
        QTest::addColumn<Vpn::ConnectionState>("state");
        QTest::addColumn<int>("halfError");
        QTest::addColumn<Vpn::ConnectionState>("expected");
        QTest::addColumn<int>("expectedError");
        QTest::newRow("reconnecting") << Vpn::Reconnecting << 0 << Vpn::Connected << 0;
        // A half that just disconnects brings no error of its own and the connection ends with
        // 603; in the next row the half's own code is passed on unchanged.
        QTest::newRow("disconnected") << Vpn::Disconnected << 0 << Vpn::Error << 603;
        QTest::newRow("error") << Vpn::Error << int(ErrorCode::OpenVpnTapAdapterError) << Vpn::Error
                               << int(ErrorCode::OpenVpnTapAdapterError);
    }
    void openVpnAfterConnected()
    {
        QFETCH(Vpn::ConnectionState, state);
        QFETCH(int, halfError);
        QFETCH(Vpn::ConnectionState, expected);
        QFETCH(int, expectedError);
        const auto smart = protocol();
        connectBoth(*smart);
        m_journal.clear();
        // A row with an error code goes through setLastError() and its state column is not
        // applied; the other rows set the state directly.
        if (halfError)
            m_openVpn->setLastError(ErrorCode(halfError));
        else
            m_openVpn->setConnectionState(state);
        runDeferred();
        QCOMPARE(smart->connectionState(), expected);
        QCOMPARE(int(smart->lastError()), expectedError);
        if (expected == Vpn::Connected) {
            QVERIFY(m_journal.isEmpty());
        } else {
            QCOMPARE(m_journal, QStringList({ "xray stop", "openvpn stop" }));
            QVERIFY(!smart->openVpnHalf() && !smart->xrayHalf());
            QVERIFY(!m_openVpn && !m_xray);
        }
    }

    void stopStopsXrayFirst()
    {
        const auto smart = protocol();
        connectBoth(*smart);
        m_journal.clear();
        QSignalSpy states(smart.get(), &VpnProtocol::connectionStateChanged);
        smart->stop();
        QCOMPARE(m_journal, QStringList({ "xray stop", "openvpn stop" }));
        // Each half also reports Disconnected while it is being stopped. Only two changes may come
        // out, so those reports must not be passed on as further states.
        QCOMPARE(states.size(), 2);
        QCOMPARE(smart->connectionState(), Vpn::Disconnected);
        // The smart protocol lets go of the halves at once, but the objects live on until the
        // deferred turn, so their destruction is checked only after it.
        QVERIFY(!smart->openVpnHalf() && !smart->xrayHalf());
        runDeferred();
        QVERIFY(!m_openVpn && !m_xray);
        // The halves' Disconnected during a wanted stop must not count as a failure, unlike the
        // same report while connected, which ends in 603.
        QCOMPARE(smart->lastError(), ErrorCode::NoError);
    }
    // The proxy core still bound to the tunnel keeps the tunnel up.
    void pendingXrayTeardownKeepsOpenVpn()
    {
        const auto smart = protocol();
        connectBoth(*smart);
        m_journal.clear();
        // The fake still reports Disconnected when stopped, so it is this flag and not the state
        // that must hold OpenVPN back.
        m_xray->teardownPending = true;
        QSignalSpy errors(smart.get(), &VpnProtocol::protocolError);
        smart->stop();
        QCOMPARE(m_journal, QStringList { "xray stop" });
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().value<ErrorCode>(), ErrorCode::CorvelServiceConnectionFailed);
        QVERIFY(smart->isTeardownPending());
        QCOMPARE(smart->connectionState(), Vpn::Disconnecting);
        // Both halves have to survive the incomplete stop, because the next stop() calls them
        // again: the journal later shows a second "xray stop" before "openvpn stop".
        QVERIFY(m_openVpn && m_xray);
        QCOMPARE(smart->start(), ErrorCode::CorvelServiceConnectionFailed);

        // Once the core is gone, the next stop finishes the teardown.
        m_xray->teardownPending = false;
        smart->stop();
        QCOMPARE(m_journal, QStringList({ "xray stop", "xray stop", "openvpn stop" }));
        QCOMPARE(smart->connectionState(), Vpn::Disconnected);
        QVERIFY(!smart->isTeardownPending());
    }
    // Once the service that ran the core died, nothing keeps the tunnel up
    // for it: OpenVPN is ended too, and the teardown stays unconfirmed.
    void aDeadServicesCoreKeepsNoTunnelUp()
    {
        const auto smart = protocol();
        connectBoth(*smart);
        m_journal.clear();
        m_xray->teardownPending = true;
        QSignalSpy errors(smart.get(), &VpnProtocol::protocolError);
        // The setup equals the previous test's, pending flag included; only this call differs from
        // stop(), and it lets "openvpn stop" follow at once.
        smart->stopAfterServiceLoss();
        QCOMPARE(m_journal, QStringList({ "xray stop", "openvpn stop" }));
        QCOMPARE(errors.size(), 1);
        QVERIFY(smart->isTeardownPending());
    }
    void bytesAreTheXrayHalfs()
    {
        const auto smart = protocol();
        connectBoth(*smart);
        QSignalSpy bytes(smart.get(), &VpnProtocol::bytesChanged);
        m_openVpn->setBytesChanged(1000, 2000);
        m_xray->setBytesChanged(10, 20);
        QCOMPARE(bytes.size(), 1);
        QCOMPARE(bytes.first(), QList<QVariant>({ 10ull, 20ull }));
    }

    // What the Xray stage finds wrong ends both halves with 101.
    void xrayStageRefused_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("change");
        // The private-range rows change only the server. start() still succeeds for them, because
        // the address is refused at the Xray stage, after OpenVPN has connected.
        QTest::newRow("server in 10.0.0.0/8") << "10.1.2.3" << "";
        QTest::newRow("server in 192.168.0.0/16") << "192.168.50.1" << "";
        QTest::newRow("server in 100.64.0.0/10") << "100.64.1.1" << "";
        QTest::newRow("no adapter link") << "203.0.113.5" << "no link";
        QTest::newRow("tunnel address on no adapter") << "203.0.113.5" << "no address";
        QTest::newRow("two adapters carry the tunnel address") << "203.0.113.5" << "twice";
        QTest::newRow("adapter down") << "203.0.113.5" << "down";
    }
    void xrayStageRefused()
    {
        QFETCH(QString, server);
        QFETCH(QString, change);
        if (change == "no link")
            m_adapterLink.clear();
        else if (change == "no address")
            m_interfaces[2].addresses = QStringList { "10.8.0.99" };
        else if (change == "twice")
            m_interfaces.append({ 15, "KestrelYard Tap #2", true, { kTunnelAddress }, false, kAdapterLink });
        else if (change == "down")
            m_interfaces[2].upAndRunning = false;
        const auto smart = protocol(server);
        // None of the changes touches the uplink's entry, so the check for a physical interface
        // passes and the failure falls in the later stage.
        QCOMPARE(smart->start(), ErrorCode::NoError);
        m_openVpn->setConnectionState(Vpn::Connected);
        runDeferred();
        QVERIFY(!m_xray);
        QCOMPARE(smart->connectionState(), Vpn::Error);
        QCOMPARE(smart->lastError(), ErrorCode::InternalError);
        QCOMPARE(m_journal, QStringList({ "openvpn start", "openvpn stop" }));
        QVERIFY(!m_openVpn);
    }

    void halfFailures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("expectedError");
        QTest::addColumn<QStringList>("journal");
        // "xray stop" is expected even where the Xray start failed: a half that was made gets
        // stopped whether or not it ever ran.
        QTest::newRow("xray start fails") << "xray start" << int(ErrorCode::XrayExecutableMissing)
                                          << QStringList({ "openvpn start", "xray start", "xray stop", "openvpn stop" });
        QTest::newRow("xray disconnects") << "xray disconnected" << 603
                                          << QStringList({ "openvpn start", "xray start", "xray stop", "openvpn stop" });
        QTest::newRow("xray reports an error") << "xray protocol error" << int(ErrorCode::KyDataPlaneUnavailable)
                                               << QStringList({ "openvpn start", "xray start", "xray stop", "openvpn stop" });
        QTest::newRow("xray connected over a reconnecting OpenVPN")
            << "openvpn reconnecting" << 101
            << QStringList({ "openvpn start", "xray start", "xray stop", "openvpn stop" });
        QTest::newRow("openvpn reports an error") << "openvpn protocol error" << int(ErrorCode::OpenVpnUnknownError)
                                                  << QStringList({ "openvpn start", "xray start", "xray stop", "openvpn stop" });
    }
    void halfFailures()
    {
        QFETCH(QString, failure);
        QFETCH(int, expectedError);
        QFETCH(QStringList, journal);
        const auto smart = protocol();
        QCOMPARE(smart->start(), ErrorCode::NoError);
        // The Xray half is made on the next turn; script it as it is made.
        KyOpenVpnSmartProtocol::Environment scripted = environment();
        // The original maker is kept and called inside the new one, so m_xray and the journal are
        // still filled in.
        const auto makeXray = scripted.makeXray;
        scripted.makeXray = [makeXray, failure](const QJsonObject &configuration, const SmartUnderlayContext &context) {
            auto *half = static_cast<FakeHalf *>(makeXray(configuration, context));
            if (failure == "xray start") {
                // The recording hook is copied before it is replaced; otherwise "xray start" would
                // be missing from the journal of this row.
                const auto recordStart = half->onStart;
                half->onStart = [recordStart](FakeProtocol &self) {
                    recordStart(self);
                    return ErrorCode::XrayExecutableMissing;
                };
            }
            return half;
        };
        // Replacing the environment after start() works because the Xray maker is needed only in
        // the deferred turn after OpenVPN connects.
        smart->setEnvironment(scripted);
        m_openVpn->setConnectionState(Vpn::Connected);
        runDeferred();
        QVERIFY(!m_journal.isEmpty());
        // The "xray start" row needs no branch here, as its failure already happened inside the
        // deferred turn above.
        if (failure == "xray disconnected") {
            m_xray->setConnectionState(Vpn::Disconnected);
        } else if (failure == "xray protocol error") {
            emit m_xray->protocolError(ErrorCode::KyDataPlaneUnavailable);
        } else if (failure == "openvpn reconnecting") {
            // The order matters: Xray must report Connected while OpenVPN is already reconnecting,
            // since a reconnect after both are up is tolerated.
            m_openVpn->setConnectionState(Vpn::Reconnecting);
            m_xray->setConnectionState(Vpn::Connected);
        } else if (failure == "openvpn protocol error") {
            emit m_openVpn->protocolError(ErrorCode::OpenVpnUnknownError);
        }
        runDeferred();
        QCOMPARE(smart->connectionState(), Vpn::Error);
        QCOMPARE(int(smart->lastError()), expectedError);
        QCOMPARE(m_journal, journal);
        QVERIFY(!m_openVpn && !m_xray);
    }
    void openVpnStartFailureReturnsItsCode()
    {
        const auto smart = protocol();
        KyOpenVpnSmartProtocol::Environment failing = environment();
        const auto makeOpenVpn = failing.makeOpenVpn;
        failing.makeOpenVpn = [makeOpenVpn](const QJsonObject &configuration) {
            auto *half = static_cast<FakeHalf *>(makeOpenVpn(configuration));
            // This replaces the recording hook, so the journal holds only "openvpn stop", which
            // shows that a half whose start failed is stopped too. The code comes back from
            // start() and the state ends as Disconnected, not Error.
            half->onStart = [](FakeProtocol &) { return ErrorCode::OpenVpnTapAdapterError; };
            return half;
        };
        smart->setEnvironment(failing);
        QCOMPARE(smart->start(), ErrorCode::OpenVpnTapAdapterError);
        QCOMPARE(m_journal, QStringList { "openvpn stop" });
        QCOMPARE(smart->connectionState(), Vpn::Disconnected);
        QVERIFY(!smart->openVpnHalf());
        runDeferred();
        QVERIFY(!m_openVpn);
    }
    void secondStartWhileRunningIsRefused()
    {
        const auto smart = protocol();
        QCOMPARE(smart->start(), ErrorCode::NoError);
        QCOMPARE(smart->start(), ErrorCode::CorvelServiceConnectionFailed);
        QCOMPARE(m_openVpnMade, 1);
    }
    // A stale Connected of a stopped attempt starts nothing.
    void workOfAStoppedAttemptDoesNothing()
    {
        const auto smart = protocol();
        QCOMPARE(smart->start(), ErrorCode::NoError);
        FakeHalf *openVpn = m_openVpn;
        // The silent stop together with the pending flag keeps the half alive after stop(), so it
        // can still send the late Connected.
        openVpn->onStop = [](FakeProtocol &) {};
        openVpn->teardownPending = true;
        smart->stop();
        openVpn->setConnectionState(Vpn::Connected);
        runDeferred();
        QVERIFY(!m_xray);
        QCOMPARE(smart->connectionState(), Vpn::Disconnecting);
    }
    void timeoutStopsBothHalves()
    {
        const auto smart = protocol();
        // The Xray half is never set to Connected, so the attempt stays unfinished until the
        // timeout ends it. That ending counts as Disconnected rather than Error.
        smart->setTimeoutInterval(10);
        startUntilXray(*smart);
        QTRY_COMPARE(smart->connectionState(), Vpn::Disconnected);
        QVERIFY(!m_openVpn && !m_xray);
    }
};

QTEST_GUILESS_MAIN(TestKyOpenVpnSmartProtocol)
#include "tst_kyopenvpnsmartprotocol.moc"
