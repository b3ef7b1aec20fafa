#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

#include <unistd.h>

#include "tests/doubles/platform/firewall/nftablesruleset.h"
#include "support/managementsessionlab.h"
#include "tests/client/connection/xrayprotocol/vlesslab.h"
#include "tests/service/host/serviceinstallation.h"
#include "tests/support/buildpath.h"
#include "tests/support/endtoend/endtoendnetwork.h"
#include "tests/support/endtoend/ownedtaptestbuild.h"
#include "tests/support/fixtureunavailable.h"

using namespace corvel;

namespace {

constexpr int kConnectWaitMs = 90000;
constexpr int kDisconnectWaitMs = 60000;

// The OpenVPN server sits on an address outside every private range, as the
// smart mode demands of a server; the client reaches it over its uplink.
const QString kServerAddress = QStringLiteral("203.0.113.10");
// What the reachability check asks for; dnsmasq gives the names nginx's address.
const QStringList kNames { QStringLiteral("check.smart.test"), QStringLiteral("favicon.smart.test"),
                           QStringLiteral("trace.smart.test") };

QDateTime utcTime(const QJsonValue &text)
{
    return QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
}

QJsonObject openVpnServer(const QString &profile)
{
    const QJsonObject openvpn { { "last_config", compactJson(QJsonObject { { "config", profile } }) } };
    return { { "hostName", kServerAddress },
             { "description", "Smart end to end" },
             // Outside every network here: only the tunnel reaches them.
             { "dns1", "198.51.100.53" },
             { "dns2", "198.51.100.54" },
             { "containers", QJsonArray { QJsonObject { { "container", "corvel-openvpn" }, { "openvpn", openvpn } } } },
             { "defaultContainer", "corvel-openvpn" } };
}

} // namespace

// A stored OpenVPN server connected in the smart traffic mode through the
// client's connection path against the real service, in two network
// namespaces of the run's own: the OpenVPN half runs Debian's OpenVPN over
// the owned adapter's test build, then the Xray half asks the service for
// the proxy core on Debian's v2ray and runs the real tun2socks. Everything
// must be as it was once a connection is over, whichever half ended it.
class TestSmartEndToEnd : public QObject
{
    Q_OBJECT

    std::unique_ptr<EndToEndNetwork> network;
    std::unique_ptr<ManagementSessionLab> lab;
    std::unique_ptr<VlessLab> web;
    std::unique_ptr<ServiceInstallation> installation;
    QString unavailable;

    QString recordsFolder() const { return installation->root.filePath(QStringLiteral("records")); }
    QString dnsFolder() const { return installation->root.filePath(QStringLiteral("interface-dns")); }
    QString coreControlFile() const { return installation->root.filePath(QStringLiteral("core-control.json")); }
    QStringList dnsStoreFiles() const { return QDir(dnsFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot); }

    QStringList lifecycleEvents() const { return openVpnLifecycleEvents(recordsFolder()); }
    QString programData() const { return installation->root.filePath(QStringLiteral("ProgramData")); }
    // The service's record of the proxy core's attempt.
    QJsonObject coreRecord() const
    {
        QFile file(programData() + QStringLiteral("/Kestrel Yard/log/ky-xray-core-last-attempt.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
    // When the Xray half's stop last reached the stage, from its shutdown record.
    QDateTime xrayShutdownStageTime(const QString &stage) const
    {
        QFile file(recordsFolder() + QStringLiteral("/ky-shutdown-stages.json"));
        QDateTime last;
        if (!file.open(QIODevice::ReadOnly))
            return last;
        for (const QJsonValue &entry : QJsonDocument::fromJson(file.readAll()).array()) {
            if (entry.toObject().value("stage").toString() == stage)
                last = utcTime(entry.toObject().value("atUTC"));
        }
        return last;
    }
    // Both halves' stop records, for a stop that did not end.
    QString stopRecords() const
    {
        QFile stages(recordsFolder() + QStringLiteral("/ky-shutdown-stages.json"));
        const QByteArray xray = stages.open(QIODevice::ReadOnly) ? stages.readAll() : QByteArray("none");
        return QStringLiteral("Xray stop stages: %1\nOpenVPN events: %2")
                .arg(QString::fromUtf8(xray), lifecycleEvents().join(QLatin1Char(' ')));
    }
    // When the OpenVPN half last recorded the event.
    QDateTime lifecycleEventTime(const QString &event) const
    {
        QDateTime last;
        for (const QJsonValue &record : openVpnLifecycle(recordsFolder())) {
            if (record.toObject().value("event").toString() == event)
                last = utcTime(record.toObject().value("observedAtUtc"));
        }
        return last;
    }
    // The owned adapter's link: the TUN link that is not the Xray half's.
    QString ownedAdapterLink() const
    {
        for (const QString &name : tunLinks().keys()) {
            if (name != QLatin1String("tun2"))
                return name;
        }
        return {};
    }
    QString linkAddress(const QString &link) const
    {
        const QJsonArray links =
                namespaceIpJson(network->clientNamespace(), { "-4", "address", "show", "dev", link });
        return links.first().toObject().value("addr_info").toArray().first().toObject().value("local").toString();
    }

    QMap<QString, int> tunLinks() const { return namespaceTunLinks(network->clientNamespace()); }

    QStringList cleanStateSnapshot() const
    {
        QStringList snapshot = network->clientSnapshot();
        for (const QString &file : dnsStoreFiles())
            snapshot << "dns " + file;
        return snapshot;
    }

    QStringList driverCommands(const QString &splitSite) const
    {
        const QJsonObject probe = network->probeOptions(kNames, recordsFolder());
        QJsonObject openvpn = probe;
        openvpn.insert("trafficMode", "smart");
        const QString profile = lab->clientProfile(EndToEndNetwork::kServerAddress);
        QStringList commands { QStringLiteral("connect"), "openvpn-options " + base64Json(openvpn),
                               "xray-options " + base64Json(VlessLab::xrayOptions(probe)),
                               "server-add " + base64Json(openVpnServer(profile)) };
        if (!splitSite.isEmpty())
            commands << "split-sites " + splitSite;
        return commands;
    }

    // Starts the service and a driver that holds the server; check
    // QTest::currentTestFailed() afterwards.
    // The core library beside the service: the real one, or the scripted
    // stand-in for a fault.
    void useCoreLibrary(const QString &library)
    {
        QFile::remove(installation->coreLibraryPath());
        QVERIFY(QFile::copy(library, installation->coreLibraryPath()));
    }

    void begin(EndToEndRun &run, const QString &splitSite = {}, const QByteArray &coreControl = {})
    {
        QDir(recordsFolder()).removeRecursively();
        useCoreLibrary(coreControl.isEmpty() ? ky::test::buildPath("KY_CORE_LIBRARY") : ky::test::buildPath("KY_CORE_STANDIN_LIBRARY"));
        QFile control(coreControlFile());
        QVERIFY(control.open(QIODevice::WriteOnly) && control.write(coreControl) == coreControl.size());
        control.close();
        run.begin(*installation, [this] { return cleanStateSnapshot(); }, driverCommands(splitSite));
    }

    // What must hold once a connection is over, whichever way it ended: the
    // OpenVPN half confirmed its cleanup, no TUN link, route, address, DNS
    // setting, filter, listener or process of it is left.
    void verifyCleanState(const EndToEndRun &run)
    {
        QStringList now;
        (void)QTest::qWaitFor([&] {
            now = cleanStateSnapshot();
            return now == run.before && lifecycleEvents().value(lifecycleEvents().size() - 1) == "cleanup-confirmed";
        }, ServiceInstallation::kWaitMs);
        QCOMPARE(lifecycleEvents().value(lifecycleEvents().size() - 1), QStringLiteral("cleanup-confirmed"));
        QCOMPARE(tunLinks(), (QMap<QString, int>()));
        QCOMPARE(now, run.before);
        QCOMPARE(network->clientTcpListeners(), QList<quint16>());
        const std::optional<NftablesRuleset> filters = readRulesetFile(installation->filterTablePath());
        QVERIFY(filters);
        QVERIFY(filters->isEmpty());
    }

    void end(EndToEndRun &run)
    {
        run.endDriver();
        verifyCleanState(run);
        QCOMPARE(network->clientProcesses(), QList<qint64> { run.service.processId() });
        run.stopService();
    }

    QString startFixture()
    {
        network = std::make_unique<EndToEndNetwork>();
        if (QString error = network->start(kNames); !error.isEmpty())
            return error;
        if (QString error = network->addServerAddress(kServerAddress + QStringLiteral("/24")); !error.isEmpty())
            return error;
        web = std::make_unique<VlessLab>(*network);
        if (QString error = web->start(kNames); !error.isEmpty())
            return error;
        lab = std::make_unique<ManagementSessionLab>();
        lab->serveIn(network->serverNamespace(), kServerAddress);
        if (QString error = lab->makeCredentials(); !error.isEmpty())
            return error;
        if (QString error = lab->startTunnelServer(); !error.isEmpty())
            return error;

        installation = std::make_unique<ServiceInstallation>();
        if (QString error = createOpenVpnInstallation(*installation, ky::test::buildPath("KY_OPENVPN_WRAPPER"),
                                                      ky::test::buildPath("KY_OWNED_TAP_TESTBUILD"));
            !error.isEmpty())
            return error;
        if (!installation->addProgram(ky::test::buildPath("KY_TUN2SOCKS_PROGRAM"), QStringLiteral("tun2socks")))
            return QStringLiteral("cannot install tun2socks");
        installation->launcher = network->clientLauncher();
        installation->extraEnvironment.insert("KY_INTERFACE_DNS_DIR", dnsFolder());
        installation->extraEnvironment.insert("KY_PHYSICAL_LINKS", network->uplink());
        installation->extraEnvironment.insert("KY_KYCORE_CONTROL", coreControlFile());
        // Where the service keeps its records.
        installation->extraEnvironment.insert("XDG_DATA_DIRS", "/usr/share:" + programData());
        QDir().mkpath(dnsFolder());
        return {};
    }

private slots:
    void initTestCase()
    {
        unavailable = ManagementSessionLab::unavailableReason();
        if (unavailable.isEmpty())
            unavailable = startFixture();
    }

    void init()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
    }

    void cleanupTestCase()
    {
        installation.reset();
        lab.reset();
        web.reset();
        network.reset();
    }

    // Connected comes once, only after both halves stood; a request from the
    // client namespace goes into tun2, through the core and out of the
    // OpenVPN link, so the web server sees the OpenVPN tunnel's address; the
    // core's sockets carry the marks whose rules send them out of the
    // OpenVPN link. Disconnect stops the Xray half first, then OpenVPN.
    void connectsOverBothHalvesAndStopsXrayFirst_data()
    {
        QTest::addColumn<QString>("splitSite");
        QTest::newRow("all traffic") << QString();
        QTest::newRow("site split") << VlessLab::kSiteAddress;
    }
    void connectsOverBothHalvesAndStopsXrayFirst()
    {
        QFETCH(QString, splitSite);
        EndToEndRun run;
        begin(run, splitSite);
        if (QTest::currentTestFailed())
            return;

        const QJsonObject connected = run.connect(kConnectWaitMs);
        QVERIFY2(connected.value("ok").toBool(), qPrintable(compactJson(connected)));
        QCOMPARE(connected.value("state").toString(), QStringLiteral("Connected"));
        QCOMPARE(driverStateNames(connected).count(QStringLiteral("Connected")), 1);
        QVERIFY(lifecycleEvents().contains(QStringLiteral("smart-underlay-ready")));
        QVERIFY(tunLinks().contains(QStringLiteral("tun2")));
        const QString adapter = ownedAdapterLink();
        QVERIFY(!adapter.isEmpty());
        const QString tunnelAddress = linkAddress(adapter);
        QVERIFY2(tunnelAddress.startsWith(QLatin1String("10.214.0.")), qPrintable(tunnelAddress));

        // The proxy outbound's marked sockets leave through the OpenVPN link.
        bool markRouted = false;
        for (const QString &table : { QStringLiteral("19291"), QStringLiteral("19292"), QStringLiteral("19293") }) {
            for (const QJsonValue &route : namespaceIpJson(network->clientNamespace(), { "-4", "route", "show", "table", table }))
                markRouted = markRouted || route.toObject().value("dev").toString() == adapter;
        }
        QVERIFY(markRouted);

        if (!splitSite.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(namespaceIpJson(network->clientNamespace(), { "route", "get", splitSite })
                                          .first().toObject().value("dev").toString(),
                                      QStringLiteral("tun2"), 20000);
        const qsizetype from = web->webRequests().size();
        const std::optional<QByteArray> status = network->runInClient(
                QStandardPaths::findExecutable("curl"),
                { "-s", "-o", "/dev/null", "--max-time", "20", "-w", "%{http_code}",
                  QStringLiteral("http://%1/smart").arg(VlessLab::kSiteAddress) },
                QProcessEnvironment::systemEnvironment(), {}, 30000);
        QCOMPARE(status.value_or(QByteArray()), QByteArray("200"));
        QTRY_COMPARE(web->peerOf(QStringLiteral("/smart"), from), tunnelAddress);

        const QJsonObject disconnected = run.disconnect(kDisconnectWaitMs);
        QVERIFY2(disconnected.value("ok").toBool(), qPrintable(compactJson(disconnected) + '\n' + stopRecords()));
        QCOMPARE(disconnected.value("state").toString(), QStringLiteral("Disconnected"));
        const QDateTime xrayStopped = xrayShutdownStageTime(QStringLiteral("safe-stop"));
        const QDateTime openVpnCleaned = lifecycleEventTime(QStringLiteral("cleanup-confirmed"));
        QVERIFY(xrayStopped.isValid());
        QVERIFY(openVpnCleaned.isValid());
        QVERIFY2(xrayStopped <= openVpnCleaned,
                 qPrintable(xrayStopped.toString(Qt::ISODateWithMs) + " > " + openVpnCleaned.toString(Qt::ISODateWithMs)));
        end(run);
    }

    // The Xray half fails after the OpenVPN half stood: the connection ends
    // in Error, never Connected, and OpenVPN is stopped and cleaned up too.
    void failingXrayHalfStopsBothHalves()
    {
        EndToEndRun run;
        begin(run, {}, R"({"startError": "scripted start failure"})");
        if (QTest::currentTestFailed())
            return;

        const QJsonObject failed = run.connect(kConnectWaitMs);
        QVERIFY2(failed.value("ok").toBool(), qPrintable(compactJson(failed)));
        QCOMPARE(failed.value("state").toString(), QStringLiteral("Error"));
        QVERIFY(!driverStateNames(failed).contains(QStringLiteral("Connected")));
        QVERIFY2(failed.value("lastError").toInt() != 0, qPrintable(compactJson(failed)));
        QVERIFY(lifecycleEvents().contains(QStringLiteral("smart-underlay-ready")));
        // The kill switch's block holds after the failed attempt until the
        // user's disconnect.
        const std::optional<NftablesRuleset> held = readRulesetFile(installation->filterTablePath());
        QVERIFY(held && !held->isEmpty());
        const QJsonObject released = ServiceInstallation::ask(run.driver, QStringLiteral("vpn-disconnect 20000"), 25000);
        QVERIFY2(released.value("ok").toBool(), qPrintable(compactJson(released)));
        end(run);
    }
};

QTEST_GUILESS_MAIN(TestSmartEndToEnd)
#include "tst_smartendtoend.moc"
