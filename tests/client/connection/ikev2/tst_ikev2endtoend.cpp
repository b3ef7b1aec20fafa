#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <unistd.h>

#include "platform/strongswan/viciconnection.h"
#include "strongswanresponder.h"
#include "tests/service/host/serviceinstallation.h"
#include "tests/support/endtoend/endtoendnetwork.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/sandbox/ownnamespaces.h"
#include "tests/support/sandbox/privatefolders.h"

namespace {

constexpr int kConnectWaitMs = 40000;
// The protocol's time-out, and the margin for its report.
constexpr int kTimeoutMs = 30000;
// Dead peer detection: the responder's process is gone; charon notices
// after its check interval and its retransmissions.
constexpr int kServerGoneWaitMs = 60000;
const QString kPassword = QStringLiteral("pfx pass 'quoted'");
const QString kHostName = QStringLiteral("ikev2.test");
// The product's run-time folder as installed: the run's own /run is fresh,
// so the folder is the run's alone.
const QString kProductRuntimeFolder = QStringLiteral("/run/kestrelyard");

// A stored IPsec server whose client part holds the certificate as imported.
QJsonObject ipsecServer(const QString &host, const QString &cert, const QString &password)
{
    const QJsonObject client { { "hostName", host }, { "cert", cert }, { "password", password } };
    const QJsonObject ikev2 { { "last_config", compactJson(client) } };
    return { { "hostName", host },
             { "description", "IKEv2 end to end" },
             { "dns1", EndToEndNetwork::kServerAddress },
             { "dns2", EndToEndNetwork::kServerAddress },
             { "containers", QJsonArray { QJsonObject { { "container", "corvel-ipsec" }, { "ikev2", ikev2 } } } },
             { "defaultContainer", "corvel-ipsec" } };
}

bool inPool(const QString &address)
{
    return QHostAddress(address).isInSubnet(QHostAddress::parseSubnet(StrongSwanResponder::kPool4));
}

} // namespace

Q_DECLARE_METATYPE(StrongSwanResponder::Client)

// Where the service keeps its sockets and charon's folder in a row.
enum class RuntimeLayout { TestFolder, Product };
Q_DECLARE_METATYPE(RuntimeLayout)

// A stored IKEv2 server connected through the client's connection path and
// the real service, which runs charon as its child: a strongSwan responder
// with certificates from a test CA in the server namespace, nginx behind it.
// The client's PKCS#12 goes to the service in the connection request and
// its key into the service's charon, the tunnel
// carries real ESP (through charon's TUN device: this kernel has no IPsec of
// its own) and nginx sees the address the responder handed out. The run has
// a mount namespace and a /run of its own, so that a row can run the service
// with the product's run-time folder, /run/kestrelyard, as installed.
class TestIkev2EndToEnd : public QObject
{
    Q_OBJECT

public:
    explicit TestIkev2EndToEnd(QString unavailable) : unavailable(std::move(unavailable)) { }

private:
    std::unique_ptr<EndToEndNetwork> network;
    std::unique_ptr<StrongSwanResponder> responder;
    std::unique_ptr<ServiceInstallation> installation;
    QString unavailable;

    // charon's folder: the test installation's own, or under the service's
    // run-time folder, where the product keeps it.
    QString charonFolder() const
    {
        return installation->runtimeFolder == kProductRuntimeFolder
            ? kProductRuntimeFolder + QStringLiteral("/charon")
            : installation->root.filePath(QStringLiteral("charon"));
    }

    // The service's run-time folder, and charon's with it, for the rows that follow.
    void useLayout(RuntimeLayout layout)
    {
        if (layout == RuntimeLayout::Product) {
            installation->runtimeFolder = kProductRuntimeFolder;
            installation->extraEnvironment.remove("KY_IKE_RUNTIME_DIR");
        } else {
            installation->runtimeFolder.clear();
            installation->extraEnvironment.insert("KY_IKE_RUNTIME_DIR", charonFolder());
        }
    }
    QString charonSocket() const { return charonFolder() + QStringLiteral("/charon.vici"); }

    // What the service's charon holds: connections, SAs and private keys.
    QStringList charonLoaded() const
    {
        corvel::platform::ViciConnection connection;
        // charon streams its lists only to a connection registered for them.
        if (!connection.open(charonSocket(), 2000) || !connection.registerEvent("list-conn", 2000)
            || !connection.registerEvent("list-sa", 2000))
            return { QStringLiteral("charon not running") };
        QStringList loaded;
        QStringList sas;
        // The lists come as events; their answers say nothing more.
        static_cast<void>(connection.command("list-conns", {}, 5000, [&loaded](const corvel::platform::ViciPacket &packet) {
            for (const QByteArray &name : packet.message.sectionNames())
                loaded << "conn " + QString::fromUtf8(name);
        }));
        static_cast<void>(connection.command("list-sas", {}, 5000, [&loaded](const corvel::platform::ViciPacket &packet) {
            for (const QByteArray &name : packet.message.sectionNames())
                loaded << "sa " + QString::fromUtf8(name);
        }));
        const corvel::platform::Result<corvel::platform::ViciMessage> keys = connection.command("get-keys", {}, 5000);
        for (const QByteArray &key : keys ? keys->list("keys").value_or(QList<QByteArray>()) : QList<QByteArray>())
            loaded << "key " + QString::fromLatin1(key);
        return loaded;
    }

    // The client namespace without charon's own TUN device, which exists
    // while charon runs and holds no address or route between sessions.
    QStringList namespaceWithoutCharonDevice() const
    {
        QStringList snapshot;
        for (const QString &line : network->clientSnapshot()) {
            if (!line.contains(QLatin1String("\"ipsec0\"")))
                snapshot << line;
        }
        return snapshot;
    }

    QString startFixture()
    {
        if (QString reason = EndToEndNetwork::unavailableReason(); !reason.isEmpty())
            return reason;
        if (!QFileInfo(QStringLiteral("/usr/lib/ipsec/charon")).isExecutable())
            return QStringLiteral("strongSwan's charon is not installed");
        network = std::make_unique<EndToEndNetwork>();
        if (QString error = network->start({ kHostName }); !error.isEmpty())
            return error;
        responder = std::make_unique<StrongSwanResponder>();
        if (QString error = responder->makeCertificates(EndToEndNetwork::kPeerAddress, kPassword); !error.isEmpty())
            return error;
        installation = std::make_unique<ServiceInstallation>();
        if (!installation->create())
            return QStringLiteral("cannot fill the test installation folder");
        installation->launcher = network->clientLauncher();
        useLayout(RuntimeLayout::TestFolder);
        return {};
    }

    // Starts the responder, the service and a driver holding the server;
    // check QTest::currentTestFailed() afterwards.
    void begin(EndToEndRun &run, StrongSwanResponder::Client client, bool withResponder = true)
    {
        if (withResponder) {
            const QString error = responder->start(network->serverNamespace());
            QVERIFY2(error.isEmpty(), qPrintable(error));
        } else {
            responder->stop();
        }
        const QJsonObject options;
        const QString cert = QString::fromLatin1(responder->clientPkcs12(client).toBase64());
        QVERIFY(!cert.isEmpty());
        const QJsonObject server = ipsecServer(EndToEndNetwork::kPeerAddress, cert, kPassword);
        run.begin(*installation, [this] { return network->clientSnapshot(); },
                  { QStringLiteral("connect"), "ikev2-options " + base64Json(options), "server-add " + base64Json(server) });
    }

    // Stops driver and service; the service's stop ends charon and leaves
    // the namespace exactly as before.
    void end(EndToEndRun &run)
    {
        run.endDriver();
        stopService(run);
    }

    // The service's stop ends charon and leaves the namespace as it was.
    void stopService(EndToEndRun &run)
    {
        run.stopService();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!QFileInfo::exists(charonSocket()));
        QCOMPARE(network->clientSnapshot(), run.before);
    }

    // A failed attempt: the state and error of its outcome within the wait,
    // and nothing of it left in charon or the namespace.
    void expectFailure(EndToEndRun &run, const QString &state, int lastError, int waitMs)
    {
        const QJsonObject started = ServiceInstallation::ask(run.driver, QStringLiteral("vpn-connect 1"), 10000);
        QVERIFY2(started.contains("states"), qPrintable(compactJson(started)));
        const QJsonObject failed = ServiceInstallation::ask(
            run.driver, QStringLiteral("vpn-wait %1 Disconnected Error").arg(waitMs), waitMs + 10000);
        QVERIFY2(failed.value("ok").toBool(), qPrintable(compactJson(failed)));
        QVERIFY2(!driverStateNames(failed).contains(QStringLiteral("Connected")), qPrintable(compactJson(failed)));
        QCOMPARE(driverStateNames(failed).constLast(), state);
        if (lastError != 0)
            QCOMPARE(failed.value("lastError").toInt(), lastError);
        QTRY_COMPARE_WITH_TIMEOUT(charonLoaded(), QStringList(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(namespaceWithoutCharonDevice(), run.before, 10000);
    }

private slots:
    void initTestCase()
    {
        if (unavailable.isEmpty())
            unavailable = startFixture();
    }

    void init()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
    }

    void cleanup()
    {
        if (installation)
            useLayout(RuntimeLayout::TestFolder);
    }

    void cleanupTestCase()
    {
        installation.reset();
        responder.reset();
        network.reset();
    }

    // The imported server connects with real traffic; the disconnect leaves
    // charon and the namespace as they were. Also with the product's
    // run-time folder, where charon's folder is hidden from charon itself
    // behind the /run it is given.
    void connectsThroughTheTunnel_data()
    {
        QTest::addColumn<RuntimeLayout>("layout");
        QTest::newRow("test installation's folder") << RuntimeLayout::TestFolder;
        QTest::newRow("product's folder in /run/kestrelyard") << RuntimeLayout::Product;
    }

    void connectsThroughTheTunnel()
    {
        QFETCH(RuntimeLayout, layout);
        useLayout(layout);
        EndToEndRun run;
        begin(run, StrongSwanResponder::Client::Trusted);
        if (QTest::currentTestFailed())
            return;

        const QJsonObject connected = run.connect(kConnectWaitMs);
        QVERIFY2(connected.value("state").toString() == QLatin1String("Connected"), qPrintable(compactJson(connected)));
        // The key left charon once authenticated; the connection stays.
        const QStringList loaded = charonLoaded();
        QVERIFY2(loaded.filter(QStringLiteral("key ")).isEmpty(), qPrintable(loaded.join(u',')));
        QVERIFY2(!loaded.filter(QStringLiteral("sa kestrelyard-")).isEmpty(), qPrintable(loaded.join(u',')));

        // Through the tunnel: nginx listens on the server's address, which
        // only the tunnel's routes lead to from the client's virtual address.
        const qsizetype earlier = network->serverRequests().filter(QStringLiteral("/tunnel-check")).size();
        const std::optional<QByteArray> body = network->runInClient(
            QStringLiteral("curl"),
            { "-sS", "--max-time", "10", "--cacert", network->caFile(), "--resolve",
              kHostName + ":443:" + EndToEndNetwork::kServerAddress, "https://" + kHostName + "/tunnel-check" },
            QProcessEnvironment::systemEnvironment(), {}, 20000);
        QVERIFY(body.has_value());
        QCOMPARE(*body, QByteArray("ok"));
        const QStringList requests = network->serverRequests().filter(QStringLiteral("/tunnel-check"));
        QCOMPARE(requests.size(), earlier + 1);
        const QString from = requests.last().section(u' ', 0, 0);
        QVERIFY2(inPool(from), qPrintable(requests.last()));

        const QJsonObject disconnected = run.disconnect(30000);
        QVERIFY2(disconnected.value("state").toString() == QLatin1String("Disconnected"),
                 qPrintable(compactJson(disconnected)));
        QTRY_COMPARE_WITH_TIMEOUT(charonLoaded(), QStringList(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(namespaceWithoutCharonDevice(), run.before, 10000);
        end(run);
    }

    // Either side refusing the other's certificate ends the connection:
    // Disconnected.
    void refusedCertificate_data()
    {
        QTest::addColumn<StrongSwanResponder::Client>("client");
        QTest::newRow("wrong certificate") << StrongSwanResponder::Client::WrongIssuer;
        QTest::newRow("unknown CA") << StrongSwanResponder::Client::UnknownCa;
    }

    void refusedCertificate()
    {
        QFETCH(StrongSwanResponder::Client, client);
        EndToEndRun run;
        begin(run, client);
        if (QTest::currentTestFailed())
            return;
        expectFailure(run, QStringLiteral("Disconnected"), 0, kTimeoutMs);
        if (QTest::currentTestFailed())
            return;
        end(run);
    }

    // A server that never answers: the attempt ends in Error 101.
    void silentServer()
    {
        EndToEndRun run;
        begin(run, StrongSwanResponder::Client::Trusted, false);
        if (QTest::currentTestFailed())
            return;
        expectFailure(run, QStringLiteral("Error"), 101, kTimeoutMs + 10000);
        if (QTest::currentTestFailed())
            return;
        end(run);
    }

    // The server goes away mid-session: charon's dead peer detection ends
    // the session, reported as Disconnected, and nothing stays loaded.
    void serverGoneMidSession()
    {
        EndToEndRun run;
        begin(run, StrongSwanResponder::Client::Trusted);
        if (QTest::currentTestFailed())
            return;
        const QJsonObject connected = run.connect(kConnectWaitMs);
        QVERIFY2(connected.value("state").toString() == QLatin1String("Connected"), qPrintable(compactJson(connected)));
        responder->stop();
        const QJsonObject gone = ServiceInstallation::ask(
            run.driver, QStringLiteral("vpn-wait %1 Disconnected Error").arg(kServerGoneWaitMs), kServerGoneWaitMs + 5000);
        QVERIFY2(gone.value("ok").toBool(), qPrintable(compactJson(gone)));
        QCOMPARE(driverStateNames(gone).constLast(), QStringLiteral("Disconnected"));
        QTRY_COMPARE_WITH_TIMEOUT(charonLoaded(), QStringList(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(namespaceWithoutCharonDevice(), run.before, 10000);
        end(run);
    }

    // The service's stop while connected ends the session, unloads
    // everything and ends charon: the namespace is as it was.
    void serviceStopWhileConnected()
    {
        EndToEndRun run;
        begin(run, StrongSwanResponder::Client::Trusted);
        if (QTest::currentTestFailed())
            return;
        const QJsonObject connected = run.connect(kConnectWaitMs);
        QVERIFY2(connected.value("state").toString() == QLatin1String("Connected"), qPrintable(compactJson(connected)));
        stopService(run);
        run.endDriver();
    }

    // Certificates the service refuses to open: the attempt ends in Error
    // without a connection, and charon is not even started.
    void refusedCertificateEndsWithoutConnection_data()
    {
        QTest::addColumn<QString>("cert");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << QString() << QStringLiteral("guess");
        QTest::newRow("not a PKCS#12") << QString::fromLatin1(QByteArray("-----BEGIN CERTIFICATE-----").toBase64())
                                       << kPassword;
    }

    void refusedCertificateEndsWithoutConnection()
    {
        QFETCH(QString, cert);
        QFETCH(QString, password);
        EndToEndRun run;
        begin(run, StrongSwanResponder::Client::Trusted);
        if (QTest::currentTestFailed())
            return;
        const QString file = cert.isEmpty()
            ? QString::fromLatin1(responder->clientPkcs12(StrongSwanResponder::Client::Trusted).toBase64())
            : cert;
        const QJsonObject server = ipsecServer(EndToEndNetwork::kPeerAddress, file, password);
        QVERIFY(ServiceInstallation::ask(run.driver, "server-add " + base64Json(server)).value("ok").toBool());

        const QJsonObject failed = run.connect(kConnectWaitMs);
        QVERIFY2(failed.value("ok").toBool(), qPrintable(compactJson(failed)));
        QCOMPARE(failed.value("state").toString(), QStringLiteral("Error"));
        QVERIFY(!driverStateNames(failed).contains(QStringLiteral("Connected")));
        QCOMPARE(failed.value("lastError").toInt(), 101);
        // Nothing reached charon: it was not even started.
        QVERIFY(!QFileInfo::exists(charonSocket()));
        end(run);
    }
};

// The run keeps a /run of its own (and the pid namespace ends whatever it
// leaves); where that cannot be, every row reports why.
int main(int argc, char **argv)
{
    const auto runTests = [&argc, argv](const std::string &refused) {
        QCoreApplication app(argc, argv);
        TestIkev2EndToEnd test(QString::fromStdString(refused));
        return QTest::qExec(&test, argc, argv);
    };
    if (::geteuid() != 0)
        return runTests("mount, pid and network namespaces need root");
    const OwnNamespaces own { "ky-ikev2", { "/run" }, testRunFolders() };
    return runInOwnNamespaces(own, runTests);
}
#include "tst_ikev2endtoend.moc"
