#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

#include "platform/firewall/filtertablefile.h"
#include "tests/client/connection/xray/xrayfixtures.h"
#include "tests/service/host/serviceinstallation.h"
#include "tests/support/endtoend/endtoendnetwork.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/sourcepath.h"

using namespace corvel;

namespace {

constexpr int kConnectWaitMs = 90000;
constexpr int kDisconnectWaitMs = 60000;

// The names the reachability check asks for; dnsmasq gives them the server.
const QString kCheckHost = QStringLiteral("check.e2e.test");
const QString kFaviconHost = QStringLiteral("favicon.e2e.test");
const QString kTraceHost = QStringLiteral("trace.e2e.test");

QJsonObject xrayServer(const QJsonObject &socksInbound)
{
    const QJsonObject document { { "log", QJsonObject { { "loglevel", "warning" } } },
                                 { "inbounds", QJsonArray { socksInbound } },
                                 { "outbounds", QJsonArray { realityVisionOutbound(EndToEndNetwork::kPeerAddress),
                                                             QJsonObject { { "protocol", "freedom" }, { "tag", "direct" } } } } };
    const QJsonObject container {
        { "container", "corvel-xray" },
        { "xray", QJsonObject { { "last_config", QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact)) } } }
    };
    return { { "hostName", EndToEndNetwork::kPeerAddress },
             { "description", "End to end" },
             { "dns1", "198.51.100.53" },
             { "dns2", "198.51.100.54" },
             { "containers", QJsonArray { container } },
             { "defaultContainer", "corvel-xray" } };
}

QJsonObject inboundWithoutAccount()
{
    QJsonObject inbound = socksInbound();
    inbound.insert("settings", QJsonObject { { "udp", true } });
    return inbound;
}

QJsonObject inboundWithAccount(const QString &user, const QString &password)
{
    QJsonObject inbound = socksInbound();
    inbound.insert("settings", QJsonObject { { "auth", "password" },
                                             { "udp", true },
                                             { "accounts", QJsonArray { QJsonObject { { "user", user }, { "pass", password } } } } });
    return inbound;
}

} // namespace

// A stored Xray server connected through the client's connection path
// against the real service, in two network namespaces of the run's own: the
// service runs the proxy-core stand-in and the tun2socks stand-in, the
// tunnel's address and routes land in the client namespace's kernel tables,
// and the reachability check goes through the core's SOCKS inbound to nginx
// in the server namespace. Everything must be as it was once it is over.
class TestXrayEndToEnd : public QObject
{
    Q_OBJECT

    std::unique_ptr<EndToEndNetwork> network;
    std::unique_ptr<ServiceInstallation> installation;
    QString unavailable;

    QString recordsFolder() const { return installation->root.filePath(QStringLiteral("records")); }
    QString dnsFolder() const { return installation->root.filePath(QStringLiteral("interface-dns")); }

    QStringList dnsStoreFiles() const
    {
        return QDir(dnsFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    QStringList shutdownStages() const
    {
        QFile file(recordsFolder() + QStringLiteral("/ky-shutdown-stages.json"));
        QStringList stages;
        if (!file.open(QIODevice::ReadOnly))
            return stages;
        for (const QJsonValue &entry : QJsonDocument::fromJson(file.readAll()).array())
            stages << entry.toObject().value("stage").toString();
        return stages;
    }

    QStringList driverSetUp(QProcess &driver, const QJsonObject &server)
    {
        const QJsonObject options { { "checkHost", kCheckHost },
                                    { "faviconHost", kFaviconHost },
                                    { "traceHost", kTraceHost },
                                    { "traceAddress", EndToEndNetwork::kServerAddress },
                                    { "secondTraceAddress", EndToEndNetwork::kServerAddress },
                                    { "caFile", network->caFile() },
                                    { "recordsFolder", recordsFolder() },
                                    { "rulesFile", sourceFilePath("client/connection/xray/ky-routing-rules.json") } };
        QStringList failed;
        for (const QString &command : { QStringLiteral("connect"), "xray-options " + base64Json(options),
                                        "server-add " + base64Json(server), QStringLiteral("split-sites 198.51.100.0/24") }) {
            const QJsonObject reply = ServiceInstallation::ask(driver, command);
            if (!reply.value("ok").toBool())
                failed << command.section(u' ', 0, 0) + u' ' + QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
        }
        return failed;
    }

    // What must hold once a connection is over, whichever way it ended.
    void verifyCleanState(const QStringList &before, qint64 servicePid, const QList<quint16> &socksPorts)
    {
        QCOMPARE(network->clientSnapshot(), before);
        QVERIFY(!network->clientSnapshot().join(u'\n').contains(QLatin1String("\"tun2\"")));
        QCOMPARE(network->clientProcesses(), QList<qint64> { servicePid });
        for (const quint16 port : socksPorts)
            QVERIFY2(!network->clientTcpListeners().contains(port), qPrintable(QString::number(port)));
        QCOMPARE(dnsStoreFiles(), QStringList());
        const std::optional<FilterTable> filters = readFilterTable(installation->filterTablePath());
        QVERIFY(filters);
        QVERIFY(filters->filters.isEmpty());
    }

    // Starts the service and a driver that holds the server; check
    // QTest::currentTestFailed() afterwards.
    void begin(EndToEndRun &run, const QJsonObject &server)
    {
        QVERIFY(installation->startService(run.service));
        run.before = network->clientSnapshot();
        QVERIFY(installation->openDriver(run.driver));
        QCOMPARE(driverSetUp(run.driver, server), QStringList());
    }

    QJsonObject connect(EndToEndRun &run)
    {
        return ServiceInstallation::ask(run.driver, QStringLiteral("vpn-connect %1").arg(kConnectWaitMs),
                                        kConnectWaitMs + 5000);
    }

    // Ends the driver, checks that nothing of the connection is left, then
    // ends the service as the system does and checks its exit.
    void end(EndToEndRun &run, const QList<quint16> &socksPorts)
    {
        run.driver.closeWriteChannel();
        if (!run.driver.waitForFinished(ServiceInstallation::kWaitMs))
            EndToEndNetwork::stopByPid(run.driver);
        verifyCleanState(run.before, run.service.processId(), socksPorts);
        EndToEndNetwork::stopByPid(run.service);
        QCOMPARE(run.service.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.service.exitCode(), 0);
    }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0) {
            unavailable = QStringLiteral("network namespaces need root");
            return;
        }
        network = std::make_unique<EndToEndNetwork>();
        unavailable = network->start({ kCheckHost, kFaviconHost, kTraceHost });
        if (!unavailable.isEmpty())
            return;
        installation = std::make_unique<ServiceInstallation>();
        if (!installation->create() || !installation->addProgram(QStringLiteral(KY_TUN2SOCKS_STANDIN), "tun2socks")) {
            unavailable = QStringLiteral("cannot fill the test installation folder");
            return;
        }
        installation->launcher = { QStandardPaths::findExecutable("ip", { "/usr/sbin", "/sbin", "/usr/bin" }),
                                   "netns", "exec", network->clientNamespace() };
        installation->extraEnvironment.insert("KY_INTERFACE_DNS_DIR", dnsFolder());
        QDir().mkpath(dnsFolder());
    }

    void init()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        QDir(recordsFolder()).removeRecursively();
    }

    void cleanupTestCase()
    {
        installation.reset();
        network.reset();
    }

    void connectsOnlyOnceTheCheckPassedAndStopsClean_data()
    {
        QTest::addColumn<QJsonObject>("inbound");
        QTest::newRow("account the client sets") << inboundWithoutAccount();
        QTest::newRow("imported account with separators") << inboundWithAccount("us:er@home/%41", "p@ss:w/rd%");
    }
    void connectsOnlyOnceTheCheckPassedAndStopsClean()
    {
        QFETCH(QJsonObject, inbound);
        const qsizetype requestsBefore = network->serverRequests().size();
        EndToEndRun run;
        begin(run, xrayServer(inbound));
        if (QTest::currentTestFailed())
            return;

        const QJsonObject connected = connect(run);
        QVERIFY2(connected.value("ok").toBool(), QJsonDocument(connected).toJson().constData());
        QCOMPARE(connected.value("state").toString(), QStringLiteral("Connected"));
        QCOMPARE(driverStateNames(connected).count(QStringLiteral("Connected")), 1);

        // The check's requests came through the core, out of the client's
        // uplink (the check ends at its first passing answer, so which of its
        // endpoints were asked varies). nginx logs a request once its answer
        // is out, so the line may follow the client's Connected by a moment.
        QStringList requests;
        QVERIFY(QTest::qWaitFor([&] {
            requests = network->serverRequests().mid(requestsBefore);
            return !requests.isEmpty();
        }, ServiceInstallation::kWaitMs));
        const QStringList passing { " GET /generate_204 204", " GET /favicon.ico 200", " GET /cdn-cgi/trace 200" };
        for (const QString &request : requests) {
            QVERIFY2(request.startsWith(EndToEndNetwork::kClientAddress + u' '), qPrintable(request));
            QVERIFY2(std::any_of(passing.begin(), passing.end(), [&](const QString &end) { return request.endsWith(end); }),
                     qPrintable(request));
        }

        // The tunnel really stands in the client namespace.
        const QString during = network->clientSnapshot().join(u'\n');
        QVERIFY(during.contains(QLatin1String("\"ifname\":\"tun2\"")));
        QVERIFY(during.contains(QLatin1String("\"local\":\"10.33.0.2\"")));
        QVERIFY(!dnsStoreFiles().isEmpty());
        const QList<quint16> listening = network->clientTcpListeners();
        QVERIFY(!listening.isEmpty());

        const QJsonObject disconnected =
            ServiceInstallation::ask(run.driver, QStringLiteral("vpn-disconnect %1").arg(kDisconnectWaitMs), kDisconnectWaitMs + 5000);
        QVERIFY2(disconnected.value("ok").toBool(), QJsonDocument(disconnected).toJson().constData());
        QCOMPARE(disconnected.value("state").toString(), QStringLiteral("Disconnected"));
        QCOMPARE(shutdownStages().value(0), QStringLiteral("begin"));
        QCOMPARE(shutdownStages().constLast(), QStringLiteral("safe-stop"));

        end(run, listening);
    }

    // Last: the server's web side stays down from here on.
    void failingCheckEndsIn805AndStopsClean()
    {
        network->stopNginx();
        EndToEndRun run;
        begin(run, xrayServer(inboundWithoutAccount()));
        if (QTest::currentTestFailed())
            return;

        const QJsonObject failed = connect(run);
        QVERIFY2(failed.value("ok").toBool(), QJsonDocument(failed).toJson().constData());
        QCOMPARE(failed.value("state").toString(), QStringLiteral("Error"));
        QVERIFY(!driverStateNames(failed).contains(QStringLiteral("Connected")));
        QCOMPARE(failed.value("lastError").toInt(), 805);
        QCOMPARE(shutdownStages().constLast(), QStringLiteral("safe-stop"));

        end(run, {});
    }
};

QTEST_GUILESS_MAIN(TestXrayEndToEnd)
#include "tst_xrayendtoend.moc"
