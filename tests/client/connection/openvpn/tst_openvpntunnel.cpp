#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <memory>

#include "client/connection/openvpn/openvpnprotocol.h"
#include "common/ipc/ipcclient.h"
#include "platform/network/linuxroutetable.h"
#include "recordingipcservice.h"
#include "support/connectionrig.h"
#include "support/managementsessionlab.h"
#include "support/namespacewebservices.h"
#include "tests/support/buildpath.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;
using namespace corvel::ipctest;

namespace {

const QString kLease = QStringLiteral("0123456789abcdef0123456789abcdef");
const QStringList kNames { QStringLiteral("check.test"), QStringLiteral("favicon.test"), QStringLiteral("trace.test") };
const QString kSite = ManagementSessionLab::servedAddress(11);
const QString kFirstLiteral = ManagementSessionLab::servedAddress(12);
const QString kSecondLiteral = ManagementSessionLab::servedAddress(13);
const QString kResolver = ManagementSessionLab::servedAddress(53);

QString ownedLinkName()
{
    // Named as the tool names its links, which is all the client hands OpenVPN.
    return QStringLiteral("kytap%1").arg(QCoreApplication::applicationPid() % 10000, 4, 10, QLatin1Char('0'));
}

QStringList events(const QString &path)
{
    QStringList names;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return names;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            names << QJsonDocument::fromJson(line).object().value("event").toString();
    }
    return names;
}

QJsonArray ipJson(const QStringList &arguments)
{
    ky::test::TestProcess ip;
    ip.start(QStringLiteral("ip"), QStringList { "-j" } + arguments);
    ip.waitForFinished(10000);
    return QJsonDocument::fromJson(ip.readAllStandardOutput()).array();
}

// What a connection may change in the test's namespace: links, addresses,
// IPv4 and IPv6 routes, and the per-interface DNS store the tables and
// OpenVPN's hooks share.
QStringList networkSnapshot()
{
    QStringList lines;
    for (const QJsonValue &link : ipJson({ "addr" })) {
        const QJsonObject object = link.toObject();
        lines << "link " + object.value("ifname").toString();
        for (const QJsonValue &address : object.value("addr_info").toArray())
            lines << QStringLiteral("addr %1 %2/%3").arg(object.value("ifname").toString(),
                                                         address.toObject().value("local").toString())
                             .arg(address.toObject().value("prefixlen").toInt());
    }
    for (const QString &family : { QStringLiteral("-4"), QStringLiteral("-6") }) {
        for (const QJsonValue &route : ipJson({ family, "route", "show", "table", "all" })) {
            const QJsonObject object = route.toObject();
            lines << QStringLiteral("route %1 %2 via %3 dev %4").arg(family, object.value("dst").toString(),
                                                                    object.value("gateway").toString(),
                                                                    object.value("dev").toString());
        }
    }
    for (const QString &entry : QDir(InterfaceDnsStore::system().directory()).entryList(QDir::Files))
        lines << "dns " + entry;
    lines.sort();
    return lines;
}

// A link that came up a moment ago adds the route of its IPv6 link-local
// address only once duplicate detection ends: snapshots wait for that.
bool ipv6Settled()
{
    return ipJson({ "-6", "addr", "show", "tentative" }).isEmpty();
}

QStringList settledSnapshot()
{
    if (!QTest::qWaitFor(ipv6Settled, 10000))
        qWarning() << "IPv6 duplicate detection still running: the snapshot may miss a route";
    return networkSnapshot();
}

// What differs from an earlier snapshot, one line each, "+" added and "-" gone.
QString changesSince(const QStringList &before)
{
    const QStringList now = networkSnapshot();
    QStringList changes;
    for (const QString &line : now) {
        if (!before.contains(line))
            changes << "+ " + line;
    }
    for (const QString &line : before) {
        if (!now.contains(line))
            changes << "- " + line;
    }
    return changes.join('\n');
}

// The changes still there after OpenVPN's and the service's clean-up had
// ten seconds to finish; empty as soon as there are none.
QString lastingChangesSince(const QStringList &before)
{
    QString changes;
    QTest::qWaitFor([&] {
        changes = changesSince(before);
        return changes.isEmpty();
    }, 10000);
    return changes;
}

bool processGone(qint64 pid)
{
    return pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH);
}

} // namespace

// The OpenVPN protocol over a real tunnel: Debian's OpenVPN server in a
// namespace of its own, the client's side in the test's namespace with its
// veth end as the physical uplink. The service is the recording stand-in,
// which starts program 1 (the wrapper beside the service) the way the
// service does, with the profile on standard input. The probe reaches nginx
// and dnsmasq behind the server only through the tunnel.
class TestOpenVpnTunnel : public QObject
{
    Q_OBJECT

public:
    TestOpenVpnTunnel(ManagementSessionLab &lab, QString unavailable) : m_lab(lab), m_unavailable(std::move(unavailable)) {}

private:
    ManagementSessionLab &m_lab;
    QString m_unavailable;
    QTemporaryDir m_tmp;
    std::unique_ptr<NamespaceWebServices> m_web;
    std::unique_ptr<RecordingIpcService> m_service;
    QObject *m_serviceContext = nullptr;
    // Touched on the service's thread only.
    QStringList m_launchArguments;
    QProcess *m_openvpn = nullptr;
    QAtomicInteger<qint64> m_openvpnPid = 0;
    QAtomicInt m_launches = 0;


    // As the service starts OpenVPN: the profile file read and fed on standard input.
    void launchOpenVpn()
    {
        m_openvpnPid = 0;
        QStringList arguments = m_launchArguments;
        QFile profile(arguments.value(1));
        if (!profile.open(QIODevice::ReadOnly))
            return;
        arguments[1] = QStringLiteral("stdin");
        delete m_openvpn;
        m_openvpn = new ky::test::TestProcess;
        m_openvpn->setStandardOutputFile(m_tmp.filePath(QStringLiteral("openvpn-%1.log").arg(++m_launches)));
        m_openvpn->setProcessChannelMode(QProcess::MergedChannels);
        m_openvpn->start(ky::test::buildPath("KY_OPENVPN_WRAPPER"), arguments);
        if (!m_openvpn->waitForStarted(10000))
            return;
        m_openvpnPid = m_openvpn->processId();
        m_openvpn->write(profile.readAll());
        m_openvpn->waitForBytesWritten(5000);
        m_openvpn->closeWriteChannel();
    }

    void endOpenVpn()
    {
        if (!m_openvpn)
            return;
        if (m_openvpn->state() != QProcess::NotRunning) {
            m_openvpn->terminate();
            if (!m_openvpn->waitForFinished(10000)) {
                m_openvpn->kill();
                m_openvpn->waitForFinished(5000);
            }
        }
        delete m_openvpn;
        m_openvpn = nullptr;
    }

    // As the tool does for the service: the owned link exists from the
    // adapter's preparation until its lease is released.
    void changeOwnedLink(const char *command)
    {
        QString error;
        if (!m_lab.ownNamespace().ipBatch(QString::fromLatin1(command).arg(ownedLinkName()).toLatin1(), &error))
            qWarning().noquote() << "owned link:" << error;
    }

    void onServiceCall(const RecordedIpcCall &call)
    {
        if (call.process == 0) {
            if (call.name() == "prepareOwnedOpenVpnAdapter")
                changeOwnedLink("tuntap add mode tun name %1\n");
            else if (call.name() == "releaseOwnedOpenVpnAdapterLease")
                changeOwnedLink("link delete %1\n");
            return;
        }
        if (call.name() == "setArguments") {
            m_launchArguments = call.arguments.value(0).toStringList();
        } else if (call.name() == "start") {
            launchOpenVpn();
            // As the service does, it names the OpenVPN it started when asked next.
            m_service->queueAnswer("processId", IpcAnswer::value(qint64(m_openvpnPid)));
        } else if (call.name() == "stopAndConfirm") {
            endOpenVpn();
        }
    }

    std::unique_ptr<OpenVpnProtocol> makeProtocol(const QString &profile)
    {
        auto protocol = std::make_unique<OpenVpnProtocol>(QJsonObject {
                { "hostName", ManagementSessionLab::serverAddress() },
                { "openvpn_config_data", QJsonObject { { "config", profile } } } });
        protocol->setLifecycleFolder(m_tmp.path());
        KyProbeEndpoints endpoints;
        endpoints.checkHost = kNames.at(0);
        endpoints.faviconHost = kNames.at(1);
        endpoints.traceHost = kNames.at(2);
        endpoints.traceAddress = kFirstLiteral;
        endpoints.secondTraceAddress = kSecondLiteral;
        KyProbeOptions options;
        options.recordFolder = m_tmp.filePath(QStringLiteral("records"));
        options.checkHost = endpoints.checkHost;
        options.extraCaCertificates = m_web->caCertificates();
        options.roundPauseMs = 50;
        options.watchdogIntervalMs = 100;
        protocol->setProbeSettings(endpoints, options);
        return protocol;
    }

    QStringList serviceCallNames()
    {
        QStringList names;
        for (const RecordedIpcCall &call : m_service->calls())
            names << QString::fromLatin1(call.name());
        return names;
    }

    void answerWithTheOwnedLink()
    {
        // The backend's answer names the adapter by a GUID too, which the
        // client does not use.
        const QString guid = QStringLiteral("{3f2504e0-4f89-41d3-9a0c-0305e82c3301}");
        m_service->setAnswer("prepareOwnedOpenVpnAdapter",
                             IpcAnswer::value(QVariantMap { { "schema", QString::fromLatin1(kOwnedTapSchema) },
                                                            { "hasOwner", true }, { "ready", true },
                                                            { "leaseId", kLease }, { "guid", guid },
                                                            { "link", ownedLinkName() },
                                                            { "prepareSucceeded", true } }));
    }

private slots:
    void initTestCase()
    {
        if (!m_unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(m_unavailable);
        qRegisterMetaType<Vpn::ConnectionState>();
        qRegisterMetaType<ErrorCode>();
        QVERIFY(m_tmp.isValid());

        const QString credentials = m_lab.makeCredentials();
        QVERIFY2(credentials.isEmpty(), qPrintable(credentials));
        QString error = m_lab.addServedAddresses({ kSite, kFirstLiteral, kSecondLiteral, kResolver });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        error = m_lab.startTunnelServer();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_web = std::make_unique<NamespaceWebServices>(m_lab.serverNamespace());
        error = m_web->start(kNames, kSite, { kFirstLiteral, kSecondLiteral }, kResolver);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        IpcClient::setWaits({ 1000, 3000, 3000 });
        m_service = std::make_unique<RecordingIpcService>();
        m_service->setCallObserver([this](const RecordedIpcCall &call) { onServiceCall(call); });
        QVERIFY(m_service->listen());
        m_serviceContext = new QObject;
        m_serviceContext->moveToThread(m_service->thread());
        answerWithTheOwnedLink();
    }

    void cleanupTestCase()
    {
        if (m_serviceContext) {
            QMetaObject::invokeMethod(m_serviceContext, [this] { endOpenVpn(); }, Qt::BlockingQueuedConnection);
            QMetaObject::invokeMethod(m_serviceContext, &QObject::deleteLater);
        }
        m_service.reset();
        m_web.reset();
    }

    // Connected only after the tables prove the tunnel and the probe passed
    // through it; the stop leaves the namespace as it found it.
    void connectsThroughTheTunnelAndLeavesNothingBehind()
    {
        const QStringList before = settledSnapshot();
        m_service->clearCalls();
        auto protocol = makeProtocol(m_lab.clientProfile(kResolver));
        QSignalSpy states(protocol.get(), &VpnProtocol::connectionStateChanged);
        QSignalSpy errors(protocol.get(), &VpnProtocol::protocolError);

        QCOMPARE(protocol->start(), ErrorCode::NoError);
        QTRY_COMPARE_WITH_TIMEOUT(protocol->connectionState(), Vpn::Connected, 40000);
        QCOMPARE(errors.count(), 0);
        const QStringList seen = events(protocol->lifecycleFilePath());
        QStringList expected { "management-connected", "windows-proof-ready", "routing-prepared",
                               "reachability-probe-start", "reachability-probe-passed" };
        QStringList inOrder;
        for (const QString &event : seen) {
            if (expected.contains(event) && !inOrder.contains(event))
                inOrder << event;
        }
        QCOMPARE(inOrder, expected);
        QCOMPARE(protocol->localAddress(), ManagementSessionLab::firstTunnelClient());
        QCOMPARE(protocol->vpnGateway(), ManagementSessionLab::tunnelGateway());

        // The probe's requests came from the tunnel address with the product's user agent.
        const QString log = m_web->accessLog();
        QVERIFY2(log.contains(ManagementSessionLab::firstTunnelClient() + " \"KestrelYard/Windows-System-Tunnel\""),
                 qPrintable(log));
        // The half-default routes are OpenVPN's, on the owned link.
        QStringList halves;
        for (const QJsonValue &route : ipJson({ "route" })) {
            const QJsonObject object = route.toObject();
            if (object.value("dst") == "0.0.0.0/1" || object.value("dst") == "128.0.0.0/1")
                halves << object.value("dst").toString() + " " + object.value("gateway").toString() + " "
                                + object.value("dev").toString();
        }
        halves.sort();
        QCOMPARE(halves, QStringList({ "0.0.0.0/1 " + ManagementSessionLab::tunnelGateway() + " " + ownedLinkName(),
                                       "128.0.0.0/1 " + ManagementSessionLab::tunnelGateway() + " " + ownedLinkName() }));
        QVERIFY(serviceCallNames().contains("StopRoutingIpv6"));
        QVERIFY(serviceCallNames().contains("enablePeerTraffic"));
        // The tunnel's resolver is the machine's while connected.
        QVERIFY(serviceCallNames().contains("updateResolvers"));

        const qint64 pid = m_openvpnPid;
        QVERIFY(!processGone(pid));
        m_service->clearCalls();
        protocol->stop();
        QCOMPARE(protocol->connectionState(), Vpn::Disconnected);
        QVERIFY(!protocol->isTeardownPending());
        QCOMPARE(events(protocol->lifecycleFilePath()).last(), QStringLiteral("cleanup-confirmed"));
        QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), 10000);
        // The machine's resolvers come back while the adapter is still there.
        QCOMPARE(serviceCallNames(), QStringList({ "waitForFinished", "stopAndConfirm", "restoreResolvers",
                                                   "releaseOwnedOpenVpnAdapterLease", "clearSavedRoutes", "flushDns",
                                                   "StartRoutingIpv6", "disableKillSwitch" }));
        const QString changes = lastingChangesSince(before);
        QVERIFY2(changes.isEmpty(), qPrintable(changes));
    }

    // Without the web server the tunnel is up but carries nothing the probe
    // can reach: 805 and never Connected, then the same clean stop.
    void unreachableWebGives805()
    {
        const QStringList before = settledSnapshot();
        m_web->stopWeb();
        auto protocol = makeProtocol(m_lab.clientProfile(kResolver));
        QSignalSpy states(protocol.get(), &VpnProtocol::connectionStateChanged);
        QSignalSpy errors(protocol.get(), &VpnProtocol::protocolError);
        QCOMPARE(protocol->start(), ErrorCode::NoError);
        QTRY_VERIFY_WITH_TIMEOUT(errors.count() > 0, 60000);
        QCOMPARE(errors.at(0).at(0).value<ErrorCode>(), ErrorCode::KyDataPlaneUnavailable);
        QVERIFY(!signalledStates(states).contains(Vpn::Connected));
        QVERIFY(events(protocol->lifecycleFilePath()).contains("reachability-probe-failed"));
        const qint64 pid = m_openvpnPid;
        protocol->stop();
        QVERIFY(!protocol->isTeardownPending());
        QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), 10000);
        const QString changes = lastingChangesSince(before);
        QVERIFY2(changes.isEmpty(), qPrintable(changes));
    }

    // The server gone mid-session: OpenVPN's keepalive restarts the
    // connection, the protocol shows Reconnecting, and when no tunnel comes
    // back within the time-out the stop is confirmed and the attempt ends in
    // Error, the loss told as one. Last: it ends the server.
    void serverGoneMidSessionTimesOut()
    {
        m_web.reset();
        m_web = std::make_unique<NamespaceWebServices>(m_lab.serverNamespace());
        const QString error = m_web->start(kNames, kSite, { kFirstLiteral, kSecondLiteral }, kResolver);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QStringList before = settledSnapshot();
        auto protocol = makeProtocol(m_lab.clientProfile(kResolver));
        QSignalSpy states(protocol.get(), &VpnProtocol::connectionStateChanged);
        QCOMPARE(protocol->start(), ErrorCode::NoError);
        QTRY_COMPARE_WITH_TIMEOUT(protocol->connectionState(), Vpn::Connected, 40000);
        const qint64 pid = m_openvpnPid;

        // A shorter time-out than the product's 30 s keeps the test quick.
        protocol->setTimeoutInterval(2000);
        m_lab.stopServer();
        QTRY_VERIFY_WITH_TIMEOUT(signalledStates(states).contains(Vpn::Reconnecting), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(protocol->connectionState(), Vpn::Error, 15000);
        QCOMPARE(protocol->lastError(), ErrorCode::OpenVpnUnknownError);
        QVERIFY(!protocol->isTeardownPending());
        QCOMPARE(events(protocol->lifecycleFilePath()).last(), QStringLiteral("cleanup-confirmed"));
        QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), 10000);
        const QString changes = lastingChangesSince(before);
        QVERIFY2(changes.isEmpty(), qPrintable(changes));
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ManagementSessionLab lab;
    QString unavailable = ManagementSessionLab::unavailableReason();
    if (unavailable.isEmpty())
        unavailable = NamespaceWebServices::unavailableReason();
    QTemporaryDir sockets;
    if (unavailable.isEmpty()) {
        // Read once by the tables, before any thread starts.
        qputenv("KY_PHYSICAL_LINKS", lab.ownLinkName().toLocal8Bit());
        qputenv(InterfaceDnsStore::folderVariable().toLatin1().constData(),
                QDir(sockets.path()).filePath("dns").toLocal8Bit());
        QDir().mkpath(QDir(sockets.path()).filePath("dns"));
        qputenv("TMPDIR", sockets.path().toLocal8Bit());
        unavailable = lab.enter();
    }
    TestOpenVpnTunnel test(lab, unavailable);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_openvpntunnel.moc"
