#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <atomic>

#include "service/base/ownedtapadaptercontrol.h"
#include "service/ipc/ipcserver.h"
#include "service/xray/xray.h"
#include "tests/doubles/platform/network/inmemoryroutetable.h"
#include "tests/doubles/service/network/control/recordingnetworkcontrol.h"
#include "tests/doubles/tools/kycore/kycorestandin.h"
#include "tests/platform/network/testnetworknamespace.h"
#include "tests/service/xray/httpresponder.h"
#include "tests/service/xray/jsonfilecheck.h"
#include "tests/support/buildpath.h"
#include "tests/support/fixtureunavailable.h"

using corvel::InterfaceInventoryEntry;
using corvel::Xray;

namespace {

// The adapter tool's answer and the interface list both use this link; a start over the adapter is
// accepted only when they agree.
const QString kAdapterLink = QStringLiteral("kytap0003");
// Must stay equal to the address buildLab() gives kyx0, because the responder listens on it.
const QString kUplinkAddress = QStringLiteral("10.231.0.2");
const char kNoUplink[] = "[xray] no valid uplink; refusing recursive tunnel routing";
// The user a client connection's front passes.
constexpr quint32 kCaller = 1000;

// The owned adapter tool as the runner asks it: one scripted "query" answer.
class ScriptedOwnedTap : public corvel::OwnedTapAdapterControl
{
public:
    // Set by a test before it starts the core. Left empty, it stands for a tool that gave no
    // answer.
    QVariantMap answer;

    // Apart from the query, the tool refuses or returns nothing, so a start cannot succeed by
    // creating or preparing an adapter.
    bool ensureOwnedTapAdapter() override { return false; }
    QStringList ownedTapAdapterList() override { return {}; }
    QString readyOwnedTapAdapterLink() override { return {}; }
    bool releaseOwnedTapAdapterByGuid(const QString &) override { return false; }
    QVariantMap queryOwnedTapAdapter() override { return answer; }
    QVariantMap prepareOwnedTapAdapter() override { return {}; }
    bool releaseOwnedTapAdapterByLease(const QString &) override { return false; }
    bool releaseHeldOwnedTapAdapter(int) override { return false; }
};

// The link can be replaced, so a row can offer an otherwise good answer for the wrong adapter or
// one with an empty link.
QVariantMap readyAnswer(const QString &link = kAdapterLink)
{
    return { { "schema", "ky.windows.owned-tap.v1" }, { "hasOwner", true }, { "ready", true },
             { "leaseId", "0123456789abcdef0123456789abcdef" }, { "guid", "{3f2504e0-4f89-41d3-9a0c-0305e82c3301}" },
             { "link", link } };
}

// The counters run on for the whole process and init() does not reset them. Tests therefore
// compare with a value taken earlier, except where the total itself is the point.
quint64 coreCount(const char *name)
{
    return kycore_standin_count(name);
}

QJsonObject lastCoreConfig()
{
    // The first call, without a buffer, only asks for the length. The second gets one byte more
    // for the terminating zero, which is then cut off before parsing.
    const size_t size = kycore_standin_last_config(nullptr, 0);
    QByteArray text(qsizetype(size + 1), '\0');
    kycore_standin_last_config(text.data(), size + 1);
    text.chop(1);
    return QJsonDocument::fromJson(text).object();
}

// Has the shape the runner lets through: loopback, a password and one account. Tests for refused
// documents break one part of it.
QJsonObject socksInbound(quint16 port, const QString &user, const QString &password)
{
    return { { "tag", "socks" },
             { "protocol", "socks" },
             { "listen", "127.0.0.1" },
             { "port", port },
             { "settings",
               QJsonObject { { "auth", "password" },
                             { "accounts", QJsonArray { QJsonObject { { "user", user }, { "pass", password } } } } } } };
}

QJsonObject vlessOutbound(const QString &address)
{
    const QJsonObject user { { "id", "b831381d-6324-4d53-ad4f-8cda48b30811" }, { "encryption", "none" } };
    return { { "tag", "proxy" },
             { "protocol", "vless" },
             { "settings",
               QJsonObject { { "vnext", QJsonArray { QJsonObject { { "address", address }, { "port", 443 },
                                                                   { "users", QJsonArray { user } } } } } } } };
}

// The outbound as the core gets it: its sockets carry the mark that routes
// them out of the uplink.
QJsonObject markedForTheUplink(QJsonObject outbound)
{
    // Nested JSON objects come out as copies, so each level is changed and put back from the
    // inside out. A missing streamSettings or sockopt reads as an empty object and is thereby
    // created.
    QJsonObject stream = outbound.value("streamSettings").toObject();
    QJsonObject sockopt = stream.value("sockopt").toObject();
    sockopt.insert("mark", qint64(0x4b590001));
    stream.insert("sockopt", sockopt);
    outbound.insert("streamSettings", stream);
    return outbound;
}

// Names the adapter twice, by source address and by interface name; the runner has to match both
// with its interface list.
QJsonObject proxyAdapterOutbound(const QString &sendThrough, const QString &iface)
{
    return { { "tag", "ky-proxy" },
             { "protocol", "freedom" },
             { "sendThrough", sendThrough },
             { "streamSettings", QJsonObject { { "sockopt", QJsonObject { { "interface", iface } } } } } };
}

QString text(const QJsonObject &config)
{
    return QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact));
}

quint16 freeLoopbackPort()
{
    // The port is released when the server goes out of scope, so the caller can bind it.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Core reports travel to the runner as queued events. A test that looks at events, stages or
// socket bindings in the record calls this first, or they may not be there yet.
void deliverCoreReports()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

// The runner over the stand-in library. Tests that need an uplink the host
// cannot change run in a namespace of their own whose veth end carries the
// default route; the rest give the runner route tables held in memory.
class TestXray : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    QString controlFile;
    TestNetworkNamespace lab { QStringLiteral("xray") };
    // Empty when the namespace was set up. An error is kept instead of failing the run, since only
    // the traffic test needs the namespace.
    QString labError;
    int uplinkIndex = 0;
    ScriptedOwnedTap ownedTap;
    // Stays empty for the whole run, so a runner using it finds no uplink.
    corvel::InMemoryRouteTable noRoutes;
    corvel::InMemoryRouteTable loopbackUplink;

    QString logFolder() const { return folder.filePath(QStringLiteral("log")); }

    void setControl(const QJsonObject &control)
    {
        QFile file(controlFile);
        // Truncating replaces the whole script, so an empty object takes back the errors and
        // delays set before.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(control).toJson());
    }

    // The route table is the part that differs between callers: the empty one, the loopback one,
    // or null in the traffic test.
    corvel::XrayEnvironment environment(corvel::RouteTable *routes)
    {
        corvel::XrayEnvironment env;
        env.routes = routes;
        env.ownedTap = &ownedTap;
        env.logFolder = [this] { return logFolder(); };
        // The stand-in this test links and drives.
        env.coreLibrary = ky::test::buildPath("KY_CORE_STANDIN_LIBRARY");
        return env;
    }

    // The runner sees the loopback interface as the machine's hardware uplink:
    // enough for every check that sends nothing.
    void useLoopbackUplink(corvel::XrayEnvironment env = {})
    {
        // Only the three functions tested below are taken over from the argument; other members
        // set there are ignored. A test that changes another one, such as the library path, has to
        // build on environment() itself.
        corvel::XrayEnvironment base = environment(&loopbackUplink);
        if (env.interfaces)
            base.interfaces = env.interfaces;
        if (env.phaseHandlerExport)
            base.phaseHandlerExport = env.phaseHandlerExport;
        if (env.reportsExport)
            base.reportsExport = env.reportsExport;
        Xray::instance().setEnvironment(base);
    }

    QString buildLab()
    {
        // Comes first, so that the links below are created in the namespace and not on the host.
        if (const QString error = lab.enter(); !error.isEmpty())
            return error;
        QString error;
        const QByteArray commands = "link add kyx0 type veth peer name kyx1\n"
                                    "addr add 10.231.0.2/24 dev kyx0\n"
                                    "link set kyx0 up\n"
                                    "link set kyx1 up\n"
                                    "route add default via 10.231.0.1 dev kyx0\n";
        if (!lab.ipBatch(commands, &error))
            return error;
        // Looked up after entering, because interface indexes belong to a namespace.
        uplinkIndex = QNetworkInterface::interfaceIndexFromName(QStringLiteral("kyx0"));
        return uplinkIndex > 0 ? QString() : QStringLiteral("the veth link of the lab has no index");
    }

    // Returns the complete answer, or an empty array when the SOCKS connection does not come
    // about, for instance because of a wrong password.
    QByteArray fetchThroughInbound(quint16 inbound, const QString &user, const QString &password, quint16 port)
    {
        QTcpSocket socket;
        socket.setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), inbound, user, password));
        socket.connectToHost(kUplinkAddress, port);
        if (!socket.waitForConnected(20000))
            return {};
        socket.write("GET / HTTP/1.1\r\nHost: responder\r\n\r\n");
        QByteArray answer;
        // The responder closes the connection after its answer, which ends this loop; a full
        // timeout is not needed in the normal case.
        while (socket.waitForReadyRead(20000))
            answer += socket.readAll();
        return answer;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        controlFile = folder.filePath(QStringLiteral("core-control.json"));
        qputenv("KY_KYCORE_CONTROL", controlFile.toLocal8Bit());
        // The dispatcher's rows are one user's: a machine without logind,
        // where that user's first call takes the protection.
        qputenv("KY_NO_LOGIND", "1");
        setControl({});

        // The flags make loopback look like a connected hardware Ethernet link that is up, the
        // kind of interface the runner takes as an uplink.
        corvel::NetworkInterfaceRow row;
        row.index = quint32(QNetworkInterface::interfaceIndexFromName(QStringLiteral("lo")));
        row.name = QStringLiteral("lo");
        row.type = corvel::iftype::kEthernet;
        row.hardware = true;
        row.operationalUp = true;
        corvel::Ipv4InterfaceRow ipv4;
        ipv4.index = row.index;
        ipv4.connected = true;
        loopbackUplink.addInterface(row, ipv4);
        corvel::Ipv4Route route;
        route.nextHop = qToBigEndian(QHostAddress(QStringLiteral("127.0.0.2")).toIPv4Address());
        route.interfaceIndex = row.index;
        loopbackUplink.addRoute(route);

        // The outcome is stored, not checked: without the rights for a namespace the other tests
        // can still run.
        labError = buildLab();
    }

    void cleanupTestCase()
    {
        // The core is stopped before the namespace is left, so it does not run on across the
        // change.
        Xray::instance().stopXray();
        lab.leave();
    }

    void init()
    {
        // A test that needs another environment sets it in its own body, after this default.
        setControl({});
        useLoopbackUplink();
    }

    void cleanup()
    {
        // Must come before the stop: a test may leave a stopError behind, and the stop would then
        // fail.
        setControl({});
        QVERIFY(Xray::instance().stopXray());
        deliverCoreReports();
        // Each error text the core hands out has to be given back. The second comparison shows
        // that nothing was freed that the core had not returned.
        QCOMPARE(coreCount("textsFreed"), coreCount("textsReturned"));
        QCOMPARE(coreCount("unknownFrees"), quint64(0));
    }

    void noUplinkRefusesAndConfiguresNothing()
    {
        Xray::instance().setEnvironment(environment(&noRoutes));
        // Taken before the start, so an unchanged count shows that the refusal came before the
        // core was configured.
        const quint64 configures = coreCount("configure");
        QTest::ignoreMessage(QtWarningMsg, "No active default uplink found");
        QTest::ignoreMessage(QtWarningMsg, kNoUplink);
        QVERIFY(!Xray::instance().startXray(text({ { "outbounds", QJsonArray { vlessOutbound("192.0.2.10") } } })));
        QCOMPARE(coreCount("configure"), configures);
        QVERIFY(Xray::instance().isCoreStopped());
    }

    void aRunningCoreIsStoppedBeforeANewStart()
    {
        // Nothing runs at this point, so the first start adds no stop and the second adds exactly
        // one.
        const quint64 stops = coreCount("stop");
        QVERIFY(Xray::instance().startXray(QStringLiteral("{}")));
        QVERIFY(!Xray::instance().isCoreStopped());
        QVERIFY(Xray::instance().startXray(QStringLiteral("{}")));
        QCOMPARE(coreCount("stop"), stops + 1);
        QVERIFY(Xray::instance().startXray(QStringLiteral("{}")));
        // Three starts share one registration, because the callback is registered once for the
        // process and not per attempt.
        QCOMPARE(Xray::instance().registrationCalls(), 1);
        QCOMPARE(coreCount("setsockcallback"), quint64(1));
        QCOMPARE(Xray::instance().diagnosticsRecord().value("controllerRegistrationCalls").toInt(), 1);
    }

    // The record counts a registration only where the core shows its sockets
    // to the callback, and says which reports the core makes at all.
    void theRecordSaysWhatTheCoreReports_data()
    {
        QTest::addColumn<bool>("sayable");
        QTest::addColumn<int>("reports");
        QTest::addColumn<bool>("sockets");
        QTest::addColumn<bool>("phases");
        const int all = int(CORVEL_XRAY_REPORTS_SOCKETS | CORVEL_XRAY_REPORTS_PHASES);
        // Without the export the runner cannot ask, so it assumes both kinds of report.
        QTest::newRow("a core that cannot say") << false << 0 << true << true;
        QTest::newRow("every report") << true << all << true << true;
        QTest::newRow("no report") << true << 0 << false << false;
        QTest::newRow("phase lines only") << true << int(CORVEL_XRAY_REPORTS_PHASES) << false << true;
    }

    void theRecordSaysWhatTheCoreReports()
    {
        QFETCH(bool, sayable);
        QFETCH(int, reports);
        QFETCH(bool, sockets);
        QFETCH(bool, phases);
        // The export is a plain function pointer, which a lambda with captures cannot become. The
        // value therefore goes through a static that is set anew for each row.
        static int s_reports = 0;
        s_reports = reports;
        corvel::XrayEnvironment env;
        env.reportsExport = [sayable] {
            // The null pointer stands for a core library that lacks the export.
            return sayable ? corvel_xray_reports_v1_fn([]() -> uint32_t { return uint32_t(s_reports); })
                           : corvel_xray_reports_v1_fn(nullptr);
        };
        useLoopbackUplink(env);
        QVERIFY(Xray::instance().startXray(QStringLiteral("{}")));
        const QJsonObject record = Xray::instance().diagnosticsRecord();
        QCOMPARE(record.value("socketCallbacksSupported").toBool(), sockets);
        QCOMPARE(record.value("phaseLinesSupported").toBool(), phases);
        // The record counts for what this core supports, so it shows 0 for a core without socket
        // reports, although the process total checked at the end stays at 1.
        QCOMPARE(record.value("controllerRegistrationCalls").toInt(), sockets ? 1 : 0);
        // The file on disk has to agree with the record in memory right after the start.
        const QJsonObject written = readJsonObject(logFolder() + "/ky-xray-core-last-attempt.json");
        QCOMPARE(written.value("socketCallbacksSupported").toBool(), sockets);
        QCOMPARE(written.value("controllerRegistrationCalls").toInt(), sockets ? 1 : 0);
        // One registration in the process, and only with a core that shows its sockets.
        QCOMPARE(coreCount("setsockcallback"), quint64(1));
    }

    void aFailedStopRefusesTheStartAndChangesNothing()
    {
        QVERIFY(Xray::instance().startXray(QStringLiteral("{}")));
        const quint64 generation = Xray::instance().attemptGeneration();
        const quint64 configures = coreCount("configure");
        // From here on the core does not confirm a stop. A new start must stop the running core
        // first, so it has to give up before it takes a new generation or configures anything.
        setControl({ { "stopError", "the core does not stop" } });
        QTest::ignoreMessage(QtWarningMsg, "[xray] core shutdown unconfirmed");
        QVERIFY(!Xray::instance().startXray(QStringLiteral("{}")));
        QVERIFY(!Xray::instance().isCoreStopped());
        QCOMPARE(Xray::instance().attemptGeneration(), generation);
        QCOMPARE(coreCount("configure"), configures);
        // An ignored message covers a single occurrence, and stopXray() warns a second time.
        QTest::ignoreMessage(QtWarningMsg, "[xray] core shutdown unconfirmed");
        QVERIFY(!Xray::instance().stopXray());
        QVERIFY(!Xray::instance().isCoreStopped());
    }

    void everyErrorTextIsFreedOnce_data()
    {
        // The knob is the control key that makes one core call fail; the other column is the
        // message the runner then logs.
        QTest::addColumn<QString>("knob");
        QTest::addColumn<QString>("logged");
        QTest::newRow("configure") << "configureError" << "[xray] configuration failed: bad configuration";
        QTest::newRow("start") << "startError" << "[xray] failed to start: bad configuration";
    }

    void everyErrorTextIsFreedOnce()
    {
        QFETCH(QString, knob);
        QFETCH(QString, logged);
        // One failed call must add exactly one returned text. The last line then shows that the
        // runner has already freed it, before cleanup() looks.
        const quint64 returned = coreCount("textsReturned");
        setControl({ { knob, "bad configuration" } });
        QTest::ignoreMessage(QtDebugMsg, logged.toUtf8().constData());
        QVERIFY(!Xray::instance().startXray(QStringLiteral("{}")));
        // The core may be half up: the next stop or start stops it first.
        QVERIFY(!Xray::instance().isCoreStopped());
        QCOMPARE(coreCount("textsReturned"), returned + 1);
        QCOMPARE(coreCount("textsFreed"), coreCount("textsReturned"));
    }

    void theCoreAlwaysGetsDebugLogging_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QJsonObject>("expected");
        // The client's log member is replaced as a whole: "none" becomes "debug" and the access
        // path disappears. The outbound gains the mark and is otherwise left as it was.
        const QJsonObject debug { { "loglevel", "debug" } };
        const QJsonArray outbounds { vlessOutbound("192.0.2.10") };
        const QJsonArray marked { markedForTheUplink(vlessOutbound("192.0.2.10")) };
        QTest::newRow("client log settings")
                << text({ { "log", QJsonObject { { "loglevel", "none" }, { "access", "/tmp/access.log" } } },
                          { "outbounds", outbounds } })
                << QJsonObject { { "log", debug }, { "outbounds", marked } };
        QTest::newRow("no log member") << text({ { "outbounds", outbounds } })
                                       << QJsonObject { { "log", debug }, { "outbounds", marked } };
    }

    // Only a document of the client's own shape reaches the core: nothing
    // is configured, started or stopped for any other.
    void documentsTheClientDoesNotBuildAreRefused_data()
    {
        QTest::addColumn<QString>("config");
        QTest::newRow("not JSON") << "{ not json";
        QTest::newRow("an array") << "[1, 2]";
        QTest::newRow("empty") << "";
        // Starts from an inbound that would be accepted and changes only the address, so the
        // address is what causes the refusal.
        QJsonObject open = socksInbound(freeLoopbackPort(), "kyuser", "kypassword");
        open.insert("listen", "0.0.0.0");
        QTest::newRow("an inbound on every address") << text({ { "inbounds", QJsonArray { open } } });
        QJsonObject anyone = socksInbound(freeLoopbackPort(), "kyuser", "kypassword");
        // Replaces the whole settings object, so the accounts go together with the password rule.
        anyone.insert("settings", QJsonObject { { "auth", "noauth" } });
        QTest::newRow("an inbound without an account") << text({ { "inbounds", QJsonArray { anyone } } });
    }

    void documentsTheClientDoesNotBuildAreRefused()
    {
        QFETCH(QString, config);
        // A core runs beforehand, because a start normally stops it. The unchanged stop count
        // below shows that the document is checked before that happens.
        QVERIFY(Xray::instance().startXray(QStringLiteral("{}")));
        const quint64 configured = coreCount("configure");
        const quint64 stopped = coreCount("stop");
        QTest::ignoreMessage(QtWarningMsg, "[xray] refusing a configuration with a listener the client does not build");
        QVERIFY(!Xray::instance().startXray(config));
        QCOMPARE(coreCount("configure"), configured);
        QCOMPARE(coreCount("stop"), stopped);
        QVERIFY(!Xray::instance().isCoreStopped());
        QVERIFY(Xray::instance().stopXray());
    }

    void theCoreAlwaysGetsDebugLogging()
    {
        QFETCH(QString, config);
        QFETCH(QJsonObject, expected);
        QVERIFY(Xray::instance().startXray(config));
        QCOMPARE(lastCoreConfig(), expected);
    }

    // The core's marked sockets leave through the uplink while it runs, and
    // the rule goes with the core.
    void theCoresSocketsAreRoutedOutOfTheUplinkWhileItRuns()
    {
        QVERIFY(Xray::instance().startXray(text({ { "outbounds", QJsonArray { vlessOutbound("192.0.2.10") } } })));
        // A copy taken while the core runs. It must hold a single route, which leads to the
        // interface and gateway entered in initTestCase().
        const auto routes = loopbackUplink.markedSocketRoutes();
        QCOMPARE(routes.keys(), QList<quint16> { 1 });
        QCOMPARE(int(routes.value(1).first), QNetworkInterface::interfaceIndexFromName(QStringLiteral("lo")));
        QCOMPARE(routes.value(1).second, QHostAddress(QStringLiteral("127.0.0.2")));
        QVERIFY(Xray::instance().stopXray());
        // A route left behind would go on steering marked sockets after the core is gone.
        QVERIFY(loopbackUplink.markedSocketRoutes().isEmpty());
    }

    void proxyAdapterChecks_data()
    {
        QTest::addColumn<QVariantMap>("toolAnswer");
        QTest::addColumn<QString>("sendThrough");
        QTest::addColumn<int>("matchingInterfaces");
        QTest::addColumn<bool>("started");

        // The one row that passes: the tool reports the adapter ready, its link is the one in the
        // list, and exactly one interface has the address and name.
        QTest::newRow("proven adapter") << readyAnswer() << "10.8.0.2" << 1 << true;
        QTest::newRow("non-canonical sendThrough") << readyAnswer() << "10.8.0.02" << 1 << false;
        QTest::newRow("leading zeros") << readyAnswer() << "010.8.0.2" << 1 << false;
        QTest::newRow("loopback sendThrough") << readyAnswer() << "127.0.0.1" << 1 << false;
        // With two candidates the runner cannot tell which one is meant, so it refuses instead of
        // taking the first.
        QTest::newRow("two matching interfaces") << readyAnswer() << "10.8.0.2" << 2 << false;
        QTest::newRow("no matching interface") << readyAnswer() << "10.8.0.2" << 0 << false;
        QVariantMap notReady = readyAnswer();
        notReady.insert("ready", false);
        QTest::newRow("adapter not ready") << notReady << "10.8.0.2" << 1 << false;
        // The address and name fit, but the tool vouches for a link that is not the one in the
        // list.
        QTest::newRow("another adapter's link") << readyAnswer("kytap0004") << "10.8.0.2" << 1 << false;
        QTest::newRow("an answer without the link") << readyAnswer(QString()) << "10.8.0.2" << 1 << false;
        QTest::newRow("tool gave no answer") << QVariantMap() << "10.8.0.2" << 1 << false;
    }

    void proxyAdapterChecks()
    {
        QFETCH(QVariantMap, toolAnswer);
        QFETCH(QString, sendThrough);
        QFETCH(int, matchingInterfaces);
        QFETCH(bool, started);

        ownedTap.answer = toolAnswer;
        corvel::XrayEnvironment env;
        // Builds as many identical adapters as the row asks for, with indexes from 40: two give 40
        // and 41. The Ethernet entry with index 7 is there in each case and must not be chosen.
        env.interfaces = [matchingInterfaces] {
            QList<InterfaceInventoryEntry> inventory;
            for (int i = 0; i < matchingInterfaces; ++i)
                inventory.append({ 40 + i, kAdapterLink, QStringLiteral("KestrelYard TAP"), { "10.8.0.2" }, true, true });
            inventory.append({ 7, QStringLiteral("eth0"), QStringLiteral("Ethernet"),
                               { "192.168.1.5" }, true, true });
            return inventory;
        };
        useLoopbackUplink(env);
        const quint64 configures = coreCount("configure");
        const QJsonObject config { { "outbounds", QJsonArray { proxyAdapterOutbound(sendThrough, "KestrelYard TAP") } } };
        QCOMPARE(Xray::instance().startXray(text(config)), started);
        // A refused row has to leave the count alone, so the adapter is checked before the core is
        // configured.
        QCOMPARE(coreCount("configure"), configures + (started ? 1 : 0));
        // Index 40 is the adapter; the uplink's own index here would mean that sendThrough had
        // been ignored.
        if (started)
            QCOMPARE(Xray::instance().selectedInterface(), 40);
    }

    void aMissingPhaseExportRefusesQuietly()
    {
        corvel::XrayEnvironment env;
        // The null pointer stands for a core without the export that takes a phase handler. Unlike
        // the reports export, this one is required for a start.
        env.phaseHandlerExport = [] { return corvel_xray_setphasehandler_v1_fn(nullptr); };
        useLoopbackUplink(env);
        const quint64 configures = coreCount("configure");
        // The pattern matches any text, so a single warning during the refusal fails the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        QVERIFY(!Xray::instance().startXray(QStringLiteral("{}")));
        QCOMPARE(coreCount("configure"), configures);
        QVERIFY(Xray::instance().isCoreStopped());
    }

    void aCoreLibraryThatCannotBeLoadedRefusesTheStart()
    {
        // Built from environment(), because useLoopbackUplink() would not carry the library path
        // over. The folder "absent" is not created, so loading the file has to fail.
        corvel::XrayEnvironment env = environment(&loopbackUplink);
        env.coreLibrary = folder.filePath(QStringLiteral("absent/libKYCore.so"));
        Xray::instance().setEnvironment(env);
        const quint64 configures = coreCount("configure");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[xray\\] the core library .*absent/libKYCore\\.so cannot be loaded: dlopen refused: .+")));
        QVERIFY(!Xray::instance().startXray(QStringLiteral("{}")));
        QCOMPARE(coreCount("configure"), configures);
        QVERIFY(Xray::instance().isCoreStopped());

        // The library the environment names again runs the next start.
        useLoopbackUplink();
        // One failed load must not stick: the next start tries the library named by then.
        QVERIFY(Xray::instance().startXray(QStringLiteral("{}")));
        QCOMPARE(coreCount("configure"), configures + 1);
        QVERIFY(Xray::instance().stopXray());
    }

    void coreReportsOfTheAttemptAreRecorded()
    {
        // Of these five log lines only two leave a trace. The first is a dial deadline and becomes
        // the event, and the second is the stage. The null entry, the line over the length limit
        // and the broken phase line add nothing.
        setControl({ { "logLines", QJsonArray { "proxy/freedom: dial tcp 192.0.2.1:443: i/o timeout",
                                                "transport/internet/tcp: dialing TCP to tcp:192.0.2.1:443",
                                                QJsonValue(), QString(16385, u'x') + "connection refused",
                                                "KYPHASE:not-a-phase" } },
                     { "phaseLines", QJsonArray { "KYPHASE:{generation}:3:2", "KYPHASE:1:1:0" } } });
        QVERIFY(Xray::instance().startXray(QStringLiteral("{}")));
        const quint64 generation = Xray::instance().attemptGeneration();
        // The second scripted phase line names generation 1. It counts as foreign only if the
        // current attempt has a higher number.
        QVERIFY(generation > 1);
        // A line of the attempt before, arriving late.
        const QByteArray older = "KYPHASE:" + QByteArray::number(generation - 1) + ":3:5";
        Xray::onCoreLogLine(older.constData(), &Xray::instance());
        // The callback must put up with a null line and record nothing for it.
        Xray::onCoreLogLine(nullptr, &Xray::instance());
        deliverCoreReports();

        const QJsonObject record = Xray::instance().diagnosticsRecord();
        const QJsonArray events = record.value("events").toArray();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().toObject().value("category").toString(), QStringLiteral("core_dial_deadline_expired"));
        QCOMPARE(record.value("stages").toArray().size(), 1);
        const QJsonArray phases = record.value("phaseEvents").toArray();
        QCOMPARE(phases.size(), 1);
        QCOMPARE(phases.first().toObject().value("failureClass").toString(), QStringLiteral("deadline"));

        // The failure file has to carry the same generation and phase as the record, so it can be
        // read without the running service.
        const QString failureFile = QDir(logFolder()).filePath(corvel::kXrayCoreFailureFile);
        QCOMPARE(readJsonObject(failureFile).value("generation").toInt(), int(generation));
        QCOMPARE(readJsonObject(failureFile).value("phaseEvents").toArray().size(), 1);
    }

    // A start waits for the core to report its start; a stop, a newer start
    // or the service's stop, from another thread, ends that wait at once and
    // the start answers false. The core here never reports its start, and
    // would keep the start far longer than the hang guard.
    void aStartWaitingForTheCoreGivesWay_data()
    {
        QTest::addColumn<QString>("by");
        QTest::newRow("a stop") << "stop";
        QTest::newRow("a newer start") << "start";
        QTest::newRow("the service's stop") << "service stop";
    }
    void aStartWaitingForTheCoreGivesWay()
    {
        QFETCH(QString, by);
        corvel::RecordingNetworkControl network;
        corvel::IpcServerWorkers workers;
        workers.network = &network;
        workers.protectionStorage = corvel::ProtectionOwner::Storage {};
        corvel::IpcServer ipc(workers);
        // Ten minutes, against waits of 30 seconds below: a start that did not give way would fail
        // the test and could not just finish in time.
        setControl({ { "startHangMs", 600000 } });
        const quint64 starts = coreCount("start");
        // Holds -1 until the start has returned, so a start that answered false (0) can be told
        // from one that never answered. It is atomic because the other thread writes it.
        std::atomic<int> waiting { -1 };
        std::unique_ptr<QThread> starter(QThread::create([&ipc, &waiting] { waiting = ipc.xrayStart(QStringLiteral("{}"), kCaller); }));
        starter->start();
        // Waits until the start is inside the core. Without this the second call could come first,
        // and the test would not exercise a waiting start.
        QTRY_VERIFY_WITH_TIMEOUT(coreCount("start") > starts, 30000);
        // Lifted before the next call, or a newer start would be held up by the same delay.
        setControl({});
        if (by == "stop") {
            QVERIFY(ipc.xrayStop(kCaller));
        } else if (by == "start") {
            QVERIFY(ipc.xrayStart(QStringLiteral("{}"), kCaller));
            QVERIFY(!Xray::instance().isCoreStopped());
        } else {
            // The service's stop has two steps: the first closes the door to client calls and the
            // second stops the core.
            ipc.beginShutdown([] {});
            QVERIFY(ipc.shutdownStopXray());
        }
        QVERIFY(starter->wait(30000));
        // Zero is the false that the overtaken start must return, also when a newer start
        // succeeded.
        QCOMPARE(waiting.load(), 0);
        // Only the newer start leaves a core running; both kinds of stop end it.
        QCOMPARE(Xray::instance().isCoreStopped(), by != "start");
    }

    // A start whose turn comes once the service's stop began is refused
    // before anything reaches the core.
    void aStartAfterTheStopBeganReachesNothing()
    {
        const quint64 configures = coreCount("configure");
        // The second argument is asked whether a stop has begun. It says yes from the beginning,
        // so the start is refused although the configuration is good.
        QVERIFY(!Xray::instance().startXray(QStringLiteral("{}"), [] { return true; }));
        QCOMPARE(coreCount("configure"), configures);
        QVERIFY(Xray::instance().isCoreStopped());
    }

    void theDispatcherDrivesTheCoreAndTheServiceStopEndsIt()
    {
        corvel::RecordingNetworkControl network;
        corvel::IpcServerWorkers workers;
        workers.network = &network;
        workers.protectionStorage = corvel::ProtectionOwner::Storage {};
        corvel::IpcServer ipc(workers);
        QVERIFY(ipc.xrayStart(QStringLiteral("{}"), kCaller));
        QVERIFY(!Xray::instance().isCoreStopped());

        ipc.beginShutdown([] {});
        // Taken after the shutdown began, to show that the late start does not reach the core. The
        // late stop from a client is refused too, so the core runs on until the service stops it
        // itself.
        const quint64 configures = coreCount("configure");
        QVERIFY(!ipc.xrayStart(QStringLiteral("{}"), kCaller));
        QVERIFY(!ipc.xrayStop(kCaller));
        QCOMPARE(coreCount("configure"), configures);
        QVERIFY(!Xray::instance().isCoreStopped());

        // The step is repeated until the core confirms its stop.
        setControl({ { "stopError", "still running" } });
        // The failed step leaves the core marked as running, which is what allows the later call
        // to try again and succeed.
        QTest::ignoreMessage(QtWarningMsg, "[xray] core shutdown unconfirmed");
        QVERIFY(!ipc.shutdownStopXray());
        QVERIFY(!Xray::instance().isCoreStopped());
        setControl({});
        QVERIFY(ipc.shutdownStopXray());
        QVERIFY(Xray::instance().isCoreStopped());
        QCOMPARE(kycore_standin_inbound_port(), 0);
    }

    void trafficFlowsThroughTheInboundBoundToTheUplink()
    {
        if (!labError.isEmpty())
            KY_FIXTURE_UNAVAILABLE(labError);
        if (jqProgram().isEmpty())
            KY_FIXTURE_UNAVAILABLE("jq is not installed");
        // No table in memory here: the runner has to find kyx0 through the default route of the
        // namespace.
        Xray::instance().setEnvironment(environment(nullptr));
        HttpResponder responder;
        // The address exists only inside the namespace, so this also shows that the test thread is
        // in it.
        QVERIFY(responder.listen(QHostAddress(kUplinkAddress)));
        const quint16 inbound = freeLoopbackPort();
        const QJsonObject config { { "inbounds", QJsonArray { socksInbound(inbound, "kyuser", "kypassword") } },
                                   { "outbounds", QJsonArray { vlessOutbound("10.231.0.9"),
                                                               QJsonObject { { "protocol", "freedom" } } } } };
        QVERIFY(Xray::instance().startXray(text(config)));
        // The index comes from the veth link, so loopback or another interface would not pass.
        QCOMPARE(Xray::instance().selectedInterface(), uplinkIndex);
        QCOMPARE(kycore_standin_inbound_port(), int(inbound));

        const QByteArray answer = fetchThroughInbound(inbound, "kyuser", "kypassword", responder.port());
        // The start of the status line and the end of the body together show that the answer came
        // through whole.
        QVERIFY2(answer.startsWith("HTTP/1.1 200 OK") && answer.endsWith(HttpResponder::kBody), answer.constData());

        // The wrong password must be turned away at the inbound: the refusal is counted once, and
        // the responder still has just the first request.
        const quint64 refused = coreCount("connectionsRefused");
        QVERIFY(fetchThroughInbound(inbound, "kyuser", "wrong", responder.port()).isEmpty());
        QCOMPARE(coreCount("connectionsRefused"), refused + 1);
        QCOMPARE(responder.requestsServed(), 1);

        // The binding is reported by the core's callback, so the queued reports have to be handled
        // before the record is read.
        deliverCoreReports();
        const QJsonObject record = Xray::instance().diagnosticsRecord();
        QCOMPARE(record.value("socketBindingsObserved").toInt(), 1);
        const QJsonObject binding = record.value("socketBindings").toArray().first().toObject();
        QCOMPARE(binding.value("bindAttempted").toBool(), true);
        QCOMPARE(binding.value("selectedIdx").toInt(), uplinkIndex);
        // On Linux 2 is AF_INET, so the IPv4 results below are the ones that apply to this socket.
        QCOMPARE(binding.value("socketFamily").toInt(), 2);
        QCOMPARE(binding.value("ipv4SetResult").toInt(), 0);
        // A result of 0 alone says that the call succeeded; reading the option back shows that the
        // socket really is bound to the uplink.
        QCOMPARE(binding.value("ipv4ReadbackIdx").toInt(), uplinkIndex);
        QCOMPARE(binding.value("applicableBindFailed").toBool(), false);
        QCOMPARE(binding.value("selectedMatchesPeerBest").toBool(), true);
        QCOMPARE(record.value("stages").toArray().first().toObject().value("category").toString(),
                 QStringLiteral("stage_tcp_dial_started"));
        QCOMPARE(record.value("phaseEvents").toArray().size(), 2);
        const QString attemptFile = QDir(logFolder()).filePath(corvel::kXrayCoreAttemptFile);
        // With -e, jq exits with 0 only when the filter gives neither false nor null. So the file
        // must both parse and hold the uplink's index.
        QCOMPARE(jqExitCode(attemptFile, QStringLiteral(".socketBindings[0].ipv4ReadbackIdx == %1").arg(uplinkIndex)), 0);
    }
};

QTEST_GUILESS_MAIN(TestXray)
#include "tst_xray.moc"
