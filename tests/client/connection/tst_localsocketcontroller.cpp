/*
 * Tests the client's pipe controller from connecting to losing the pipe, against the real service
 * server in one test and against a scripted pipe in most others. Controller and pipe share one
 * thread, so a line written by one side reaches the other only while the event loop runs, in a
 * wait, in processEvents or inside deactivateAndConfirm. Tests that need a ready controller first
 * let the pipe answer its status request, then send single lines and look at signals, state and
 * captured log lines. The log list is shared by the whole class and emptied before each test,
 * while every pipe gets a new name.
 */
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <utility>

#include "client/connection/localsocketcontroller.h"
#include "service/daemon/daemonlocalserver.h"
#include "service/daemon/linuxdaemon.h"
#include "tests/service/daemon/daemontestrig.h"

using namespace corvel;

namespace {

// An upper limit, not a delay: each wait ends as soon as its signal or condition arrives, so only
// a failing test takes this long.
constexpr int kWaitMs = 5000;
// The schema field is what makes confirmedShutdownSupported() true. The same status without it
// still brings the controller to ready, but confirmed deactivation is then refused.
const QByteArray kStatusWithSchema = "{\"connected\":false,\"kyConfirmedShutdownSchema\":1,\"type\":\"status\"}";

// A line that is not a JSON object gives an empty object, so later lookups find nothing instead of
// failing.
QJsonObject parsed(const QByteArray &line)
{
    return QJsonDocument::fromJson(line).object();
}

// A daemon pipe whose replies the test writes; it records every line it got
// and answers the first status request with the status it was given.
class ScriptedPipe : public QObject
{
public:
    explicit ScriptedPipe(const QString &name, QByteArray status = kStatusWithSchema)
        : status(std::move(status))
    {
        // On Unix a socket file left by a crashed run would make listen() fail, so it is removed
        // first. The result is kept in listening for makeReady to check.
        QLocalServer::removeServer(name);
        listening = server.listen(name);
        connect(&server, &QLocalServer::newConnection, this, [this] {
            // The socket is a child of the server and is destroyed with it, so destroying the pipe
            // also closes the connection. Until this has run, client is null and reply() must not
            // be called.
            client = server.nextPendingConnection();
            connect(client, &QLocalSocket::readyRead, this, [this] { read(); });
        });
    }

    void reply(const QByteArray &line)
    {
        // The newline ends a message in this protocol, so callers pass the line without it.
        client->write(line + '\n');
        client->flush();
    }

    QByteArrayList received(const QString &type) const
    {
        QByteArrayList lines;
        for (const QByteArray &line : receivedLines) {
            if (parsed(line).value("type").toString() == type)
                lines.append(line);
        }
        return lines;
    }

    bool listening = false;
    QLocalServer server;
    QLocalSocket *client = nullptr;
    QByteArrayList receivedLines;
    // Sent when a deactivation with an id arrives, with "%1" for the id.
    QByteArray deactivationReply;

private:
    // Splits the incoming bytes into lines, records each one and then answers it if a scripted
    // reply applies. Recording comes first, so a test that sees the answer can also find the
    // request.
    void read()
    {
        // One readyRead can bring half a line or several lines. If "{a}\n{b" arrives, "{a}" is
        // handled now and "{b" stays in the buffer until its newline comes.
        buffer.append(client->readAll());
        for (qsizetype end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n')) {
            const QByteArray line = buffer.left(end);
            buffer.remove(0, end + 1);
            receivedLines.append(line);
            const QJsonObject request = parsed(line);
            // The exchange empties status, so just the first request is answered and later ones
            // stay without a reply. A pipe built with an empty status answers none, which keeps
            // the controller waiting before the ready state.
            if (request.value("type") == QLatin1String("status") && !status.isEmpty())
                reply(std::exchange(status, QByteArray()));
            // The id is copied from the request into "%1". A reply without that marker goes out
            // unchanged, which lets a test answer with an id the controller never sent.
            if (request.contains("kyRequestId") && !deactivationReply.isEmpty())
                reply(QString::fromLatin1(deactivationReply).arg(request.value("kyRequestId").toString()).toUtf8());
        }
    }

    QByteArray status;
    QByteArray buffer;
};

// Every signal the controller gives its owner.
struct ControllerSignals
{
    // Records from construction onwards. Built before initialize() it sees the handshake signals,
    // built after makeReady() it starts at zero. connected has two overloads, so each needs its
    // own spy.
    explicit ControllerSignals(LocalSocketController &controller)
        : initialized(&controller, &ControllerImpl::initialized)
        , connected(&controller, qOverload<const QString &>(&ControllerImpl::connected))
        , connectedAt(&controller, qOverload<const QString &, const QDateTime &>(&ControllerImpl::connected))
        , disconnected(&controller, &ControllerImpl::disconnected)
        , deactivationConfirmed(&controller, &ControllerImpl::deactivationConfirmed)
        , statusUpdated(&controller, &ControllerImpl::statusUpdated)
    {
    }

    // Lets a test state that nothing at all was emitted. A spy added to this struct must be added
    // to the sum too, or its signal goes unnoticed.
    qsizetype total() const
    {
        return initialized.size() + connected.size() + connectedAt.size() + disconnected.size()
            + deactivationConfirmed.size() + statusUpdated.size();
    }

    QSignalSpy initialized, connected, connectedAt, disconnected, deactivationConfirmed, statusUpdated;
};

} // namespace

class TestLocalSocketController : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    std::shared_ptr<QStringList> logged;
    int serial = 0;

    // Every call gives another name, pipe-1, then pipe-2, so a test calls it once and hands the
    // same string to both ends.
    QString pipeName() { return dir.filePath(QStringLiteral("pipe-%1").arg(++serial)); }

    // Compares whole log entries, not parts of them, so the message must be the complete text
    // after the prefix.
    bool wasLogged(const QString &message) const
    {
        return logged->contains(QStringLiteral("LocalSocketController: ") + message);
    }

    // A controller that the scripted pipe brought to the ready state.
    bool makeReady(LocalSocketController &controller, ScriptedPipe &pipe, const QString &name)
    {
        // The spy has to exist before initialize(), or an early signal could be missed.
        QSignalSpy initialized(&controller, &ControllerImpl::initialized);
        controller.setPipeName(name);
        controller.initialize();
        // The order matters: if the pipe does not listen, the test fails at once instead of
        // waiting for a signal. The pipe must also have a status to send, or the wait runs to its
        // limit and gives false.
        return pipe.listening && initialized.wait(kWaitMs) && controller.state() == LocalSocketController::StateReady;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        logged = prepareDaemonTest();
    }

    // Replaces the observer with an empty one, so lines logged after the last test no longer go to
    // this class's list.
    void cleanupTestCase() { setLogObserver({}); }

    // Empties the list in place. Putting a new list into the pointer would part the tests from the
    // one that receives the log lines.
    void init() { logged->clear(); }

    void absentPipeGivesTenRetries()
    {
        LocalSocketController controller;
        ControllerSignals spies(controller);
        controller.setPipeName(pipeName());
        // Ten pauses lie between the attempts, so a pause of 1 ms keeps the test short.
        controller.setRetryPauseMs(1);
        controller.initialize();
        QVERIFY(spies.disconnected.wait(kWaitMs));
        const qsizetype attempts = std::count_if(logged->cbegin(), logged->cend(), [](const QString &line) {
            return line.startsWith(QStringLiteral("LocalSocketController: Connecting to:"));
        });
        // The first attempt plus ten retries. The failed attempts together give a single
        // initialized signal, with both flags false and no valid date, and a single disconnected.
        QCOMPARE(attempts, 11);
        QCOMPARE(spies.initialized.size(), 1);
        QCOMPARE(spies.initialized.first().at(0).toBool(), false);
        QCOMPARE(spies.initialized.first().at(1).toBool(), false);
        QVERIFY(!spies.initialized.first().at(2).toDateTime().isValid());
        QCOMPARE(spies.disconnected.size(), 1);
        QCOMPARE(controller.state(), LocalSocketController::StateError);
    }

    void againstTheServicePipe()
    {
        const QString name = pipeName();
        DaemonLocalServer server(name);
        LinuxDaemon daemon(kNoKillSwitch);
        QVERIFY(server.initialize(QCoreApplication::applicationFilePath()));

        LocalSocketController controller;
        ControllerSignals spies(controller);
        controller.setPipeName(name);
        controller.initialize();
        QVERIFY(spies.initialized.wait(kWaitMs));
        QCOMPARE(spies.initialized.first().at(0).toBool(), true);
        QCOMPARE(spies.initialized.first().at(1).toBool(), false);
        QVERIFY(controller.confirmedShutdownSupported());

        // The service's status while ready carries only "connected".
        controller.checkStatus();
        // A status without the gateway is dropped without a signal, so the log entry is the only
        // thing to wait for.
        QVERIFY(QTest::qWaitFor([&] { return wasLogged("Unexpected serverIpv4Gateway value"); }, kWaitMs));
        QCOMPARE(spies.statusUpdated.size(), 0);
        QCOMPARE(controller.state(), LocalSocketController::StateReady);

        // "activate" is refused with "disconnected"; the controller stays ready.
        controller.activate(QJsonObject{ { "protocol", "cwg" } });
        QVERIFY(spies.disconnected.wait(kWaitMs));
        QCOMPARE(controller.state(), LocalSocketController::StateReady);

        // 0 and 5001 lie just outside the accepted time-outs and are refused even though the
        // service supports confirmation.
        QVERIFY(!controller.deactivateAndConfirm(0));
        QVERIFY(!controller.deactivateAndConfirm(5001));
        QVERIFY(controller.deactivateAndConfirm(1000));
        // No wait is needed, since the confirmation arrives while deactivateAndConfirm is still
        // running.
        QCOMPARE(spies.deactivationConfirmed.size(), 1);
        QVERIFY(controller.deactivateAndConfirm(1000));

        bool called = false;
        // Starts with a text the service would not send, so the empty answer checked below must
        // have come through the callback.
        QString logs = QStringLiteral("unset");
        controller.getBackendLogs([&](const QString &text) { called = true; logs = text; });
        QVERIFY(QTest::qWaitFor([&] { return called; }, kWaitMs));
        QCOMPARE(logs, QString());
    }

    void timeOutsOfBounds_data()
    {
        QTest::addColumn<int>("timeoutMs");
        QTest::newRow("0") << 0;
        QTest::newRow("5001") << 5001;
        QTest::newRow("negative") << -1;
    }

    void timeOutsOfBounds()
    {
        QFETCH(int, timeoutMs);
        const QString name = pipeName();
        ScriptedPipe pipe(name);
        LocalSocketController controller;
        QVERIFY(makeReady(controller, pipe, name));
        QVERIFY(!controller.deactivateAndConfirm(timeoutMs));
        // Gives a line that was sent by mistake the chance to reach the pipe before the count is
        // checked.
        QCoreApplication::processEvents();
        // The one line is the status request of the handshake, so the refused call sent nothing
        // and left no request pending.
        QCOMPARE(pipe.receivedLines.size(), 1);
        QVERIFY(controller.pendingRequestId().isEmpty());
    }

    void statusWithoutSchemaRefusesAtOnce()
    {
        const QString name = pipeName();
        ScriptedPipe pipe(name, "{\"connected\":false,\"type\":\"status\"}");
        LocalSocketController controller;
        QVERIFY(makeReady(controller, pipe, name));
        QVERIFY(!controller.confirmedShutdownSupported());
        // The controller is ready and connected, but without the schema field it must neither send
        // a request nor report success.
        QVERIFY(!controller.deactivateAndConfirm(5000));
        QCoreApplication::processEvents();
        QCOMPARE(pipe.received("deactivate").size(), 0);
    }

    void repeatedCallAfterTimeOutReusesTheRequest()
    {
        const QString name = pipeName();
        ScriptedPipe pipe(name);
        LocalSocketController controller;
        ControllerSignals spies(controller);
        QVERIFY(makeReady(controller, pipe, name));
        // The pipe has no deactivationReply, so the call runs out of time. The request stays
        // pending with its id, and the second call waits for that same request instead of sending
        // another.
        QVERIFY(!controller.deactivateAndConfirm(20));
        const QString id = controller.pendingRequestId();
        // The length of a UUID with hyphens and without braces: 32 digits and 4 hyphens.
        QCOMPARE(id.size(), 36);
        QVERIFY(!controller.deactivateAndConfirm(20));
        QCOMPARE(controller.pendingRequestId(), id);
        const QByteArrayList sent = pipe.received("deactivate");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(parsed(sent.first()).value("kyRequestId").toString(), id);

        // The late answer still confirms; from then on the answer is true at once.
        pipe.reply(QStringLiteral("{\"complete\":true,\"kyRequestId\":\"%1\",\"type\":\"ky_deactivated\"}").arg(id).toUtf8());
        QVERIFY(spies.deactivationConfirmed.wait(kWaitMs));
        QVERIFY(controller.deactivateAndConfirm(20));
        QCOMPARE(pipe.received("deactivate").size(), 1);
    }

    void replyWithAnotherIdIsIgnored()
    {
        const QString name = pipeName();
        ScriptedPipe pipe(name);
        // A well-formed, complete answer whose only flaw is the id. It must not count, so the call
        // below waits its full 100 ms and returns false.
        pipe.deactivationReply = "{\"complete\":true,\"kyRequestId\":\"0b5c6a4e-2d3f-4a1b-9c8d-7e6f5a4b3c2d\","
                                 "\"type\":\"ky_deactivated\"}";
        LocalSocketController controller;
        ControllerSignals spies(controller);
        QVERIFY(makeReady(controller, pipe, name));
        QVERIFY(!controller.deactivateAndConfirm(100));
        QCOMPARE(spies.deactivationConfirmed.size(), 0);
        QCOMPARE(pipe.received("deactivate").size(), 1);
    }

    void incompleteDeactivationAsksAgainUnderANewId()
    {
        const QString name = pipeName();
        ScriptedPipe pipe(name);
        pipe.deactivationReply = "{\"complete\":false,\"kyRequestId\":\"%1\",\"type\":\"ky_deactivated\"}";
        LocalSocketController controller;
        QVERIFY(makeReady(controller, pipe, name));
        QVERIFY(!controller.deactivateAndConfirm(1000));
        // An answer with complete set to false ends the request, unlike a time-out, which leaves
        // it pending. The next call therefore sends a second line with a new id, so the service is
        // really asked again.
        QVERIFY(controller.pendingRequestId().isEmpty());
        QVERIFY(!controller.deactivateAndConfirm(1000));
        const QByteArrayList sent = pipe.received("deactivate");
        QCOMPARE(sent.size(), 2);
        QVERIFY(parsed(sent[0]).value("kyRequestId") != parsed(sent[1]).value("kyRequestId"));
    }

    void activateRequest_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QJsonObject>("tunnel");
        QTest::addColumn<QJsonArray>("ranges");
        QTest::addColumn<QJsonArray>("excluded");
        QTest::addColumn<bool>("hasSecondaryDns");

        const auto range = [](const char *address, int length, bool ipv6) {
            return QJsonObject{ { "address", address }, { "range", length }, { "isIpv6", ipv6 } };
        };
        // What the request must hold when the tunnel takes all traffic, whether allowed_ips names
        // the whole space or is absent.
        const QJsonArray whole{ range("0.0.0.0", 0, false), range("::", 0, true) };
        const QJsonArray sites{ "10.0.0.0/8", "192.168.1.7" };

        QTest::newRow("whole space, full tunnel")
            << QJsonObject{ { "splitTunnelType", 0 } } << QJsonObject{ { "allowed_ips", QJsonArray{ "0.0.0.0/0", "::/0" } } }
            << whole << QJsonArray{ "203.0.113.7" } << true;
        // With type 2 the tunnel still takes the whole space and the sites follow the server's own
        // address in the excluded list, as plain text in their given order.
        QTest::newRow("no allowed_ips, sites excluded")
            << QJsonObject{ { "splitTunnelType", 2 }, { "splitTunnelSites", sites } } << QJsonObject{}
            << whole << QJsonArray{ "203.0.113.7", "10.0.0.0/8", "192.168.1.7" } << true;
        QTest::newRow("sites only")
            << QJsonObject{ { "splitTunnelType", 1 }, { "splitTunnelSites", sites } }
            << QJsonObject{ { "allowed_ips", QJsonArray{ "0.0.0.0/0", "::/0" } } }
            << QJsonArray{ range("10.0.0.0", 8, false), range("192.168.1.7", 32, false) } << QJsonArray{ "203.0.113.7" }
            << true;
        // An allowed_ips list that is not the whole space is used as it is. The sites then appear
        // in neither list, although the type is 1.
        QTest::newRow("partial allowed_ips win over the type")
            << QJsonObject{ { "splitTunnelType", 1 }, { "splitTunnelSites", sites } }
            << QJsonObject{ { "allowed_ips", QJsonArray{ "10.8.0.0/24", "172.16.0.1" } } }
            << QJsonArray{ range("10.8.0.0", 24, false), range("172.16.0.1", 32, false) } << QJsonArray{ "203.0.113.7" }
            << true;
        QTest::newRow("whole space in another order is partial")
            << QJsonObject{ { "splitTunnelType", 0 } } << QJsonObject{ { "allowed_ips", QJsonArray{ "::/0", "0.0.0.0/0" } } }
            << QJsonArray{ range("::", 0, false), range("0.0.0.0", 0, false) } << QJsonArray{ "203.0.113.7" } << true;
        QTest::newRow("the client's resolver drops the second")
            << QJsonObject{ { "splitTunnelType", 0 }, { "dns1", "172.29.172.254" } } << QJsonObject{}
            << whole << QJsonArray{ "203.0.113.7" } << false;
    }

    void activateRequest()
    {
        QFETCH(QJsonObject, settings);
        QFETCH(QJsonObject, tunnel);
        QFETCH(QJsonArray, ranges);
        QFETCH(QJsonArray, excluded);
        QFETCH(bool, hasSecondaryDns);

        // The mixed value forms are deliberate. The port "51820" must come out as the number
        // 51820, while the MTU stays text. Of the extra parameters, Jc and DisableCookies are
        // passed on, but Jmin, which is empty, and H1, which is a number, must be left out.
        QJsonObject parameters{ { "client_priv_key", "priv" }, { "client_ip", "10.8.1.2" }, { "server_pub_key", "pub" },
                                { "psk_key", "psk" }, { "hostName", "203.0.113.7" }, { "mtu", "1280" },
                                { "port", "51820" }, { "Jc", "4" }, { "Jmin", "" }, { "H1", 5 }, { "DisableCookies", "on" } };
        for (auto it = tunnel.begin(); it != tunnel.end(); ++it)
            parameters.insert(it.key(), it.value());
        QJsonObject configuration{ { "protocol", "cwg" }, { "cwg_config_data", parameters }, { "dns1", "1.1.1.1" },
                                   { "dns2", "8.8.8.8" }, { "splitTunnelApps", QJsonArray{ "C:/a.exe" } },
                                   { "allowedDnsServers", QJsonArray{ "9.9.9.9" } }, { "killSwitchOption", "true" } };
        for (auto it = settings.begin(); it != settings.end(); ++it)
            configuration.insert(it.key(), it.value());

        const QJsonObject request = LocalSocketController::activateRequest(configuration);
        QCOMPARE(request.value("allowedIPAddressRanges").toArray(), ranges);
        QCOMPARE(request.value("excludedAddresses").toArray(), excluded);
        QCOMPARE(request.contains("secondaryDnsServer"), hasSecondaryDns);

        // hostName serves three times: as the server address, as the gateway and as the first
        // excluded address. The IPv6 device address has no counterpart in the configuration, so
        // the request adds it by itself.
        QJsonObject expected{
            { "type", "activate" }, { "privateKey", "priv" }, { "deviceIpv4Address", "10.8.1.2" },
            { "deviceIpv6Address", "fd58:baa6:dead::1" }, { "serverPublicKey", "pub" }, { "serverPskKey", "psk" },
            { "serverIpv4AddrIn", "203.0.113.7" }, { "deviceMTU", "1280" }, { "serverPort", 51820 },
            { "serverIpv4Gateway", "203.0.113.7" }, { "primaryDnsServer", configuration.value("dns1") },
            { "allowedIPAddressRanges", ranges }, { "excludedAddresses", excluded },
            { "vpnDisabledApps", QJsonArray{ "C:/a.exe" } }, { "allowedDnsServers", QJsonArray{ "9.9.9.9" } },
            { "killSwitchOption", "true" }, { "Jc", "4" }, { "DisableCookies", "on" },
        };
        if (hasSecondaryDns)
            expected.insert("secondaryDnsServer", "8.8.8.8");
        // Compares the whole object, so a key too many fails as well as a missing one. The
        // separate checks above only make it easier to see which part went wrong.
        QCOMPARE(request, expected);
    }

    void keepaliveTravelsAsText()
    {
        // The protocol name selects the block that is read: "wireguard" leads to
        // wireguard_config_data, as "cwg" leads to cwg_config_data above. The number 25 must
        // arrive as the text "25".
        const QJsonObject request = LocalSocketController::activateRequest(
            { { "protocol", "wireguard" }, { "wireguard_config_data", QJsonObject{ { "persistent_keep_alive", 25 } } } });
        QCOMPARE(request.value("persistentKeepalive"), QJsonValue("25"));
    }

    // Lines that must be logged and otherwise have no effect. With ready set to false the line
    // arrives while the controller still waits for its first status.
    void badReplies_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("message");

        QTest::newRow("not JSON") << false << QByteArray("status please") << "Invalid JSON - object expected";
        QTest::newRow("array") << true << QByteArray("[{\"type\":\"status\"}]") << "Invalid JSON - object expected";
        QTest::newRow("no type") << true << QByteArray("{\"connected\":true}") << "Invalid JSON - no type";
        QTest::newRow("numeric type") << false << QByteArray("{\"type\":2}") << "Invalid JSON - no type";
        QTest::newRow("disconnected while connecting") << false << QByteArray("{\"type\":\"disconnected\"}")
                                                       << "Unexpected command";
        QTest::newRow("status with only connected") << true << QByteArray("{\"connected\":false,\"type\":\"status\"}")
                                                    << "Unexpected serverIpv4Gateway value";
        // The status rows get further one by one. The gateway is checked before the device
        // address, so this row supplies the gateway, and the next one supplies both and fails at a
        // counter.
        QTest::newRow("status without device")
            << true << QByteArray("{\"serverIpv4Gateway\":\"10.8.0.1\",\"type\":\"status\"}")
            << "Unexpected deviceIpv4Address value";
        QTest::newRow("counter as text")
            << true
            << QByteArray("{\"deviceIpv4Address\":\"10.8.0.2\",\"rxBytes\":1,\"serverIpv4Gateway\":\"10.8.0.1\","
                          "\"txBytes\":\"1\",\"type\":\"status\"}")
            << "Unexpected txBytes value";
        QTest::newRow("connected without key") << true << QByteArray("{\"type\":\"connected\"}") << "Unexpected pubkey value";
        QTest::newRow("unknown type") << true << QByteArray("{\"type\":\"reboot\"}")
                                      << "Invalid command received: {\"type\":\"reboot\"}";
        QTest::newRow("failure without code") << true << QByteArray("{\"type\":\"backendFailure\"}")
                                              << "generic backend failure error";
        // Codes 2 to 4 belong to split tunnelling, 0 and 1 are generic, 5 and 255 are invalid. 258
        // must give the same message as 2, which is its remainder after division by 256.
        const QList<QPair<int, QString>> codes{
            { 0, "generic backend failure error (fatal or error none)" },
            { 1, "generic backend failure error (fatal or error none)" },
            { 2, "split tunnel backend failure error" },
            { 3, "split tunnel backend failure error" },
            { 4, "split tunnel backend failure error" },
            { 5, "invalid backend failure error code" },
            { 255, "invalid backend failure error code" },
            { 258, "split tunnel backend failure error" },
        };
        for (const auto &[code, message] : codes) {
            QTest::addRow("failure code %d", code)
                << true << QStringLiteral("{\"errorCode\":%1,\"type\":\"backendFailure\"}").arg(code).toUtf8() << message;
        }
    }

    void badReplies()
    {
        QFETCH(bool, ready);
        QFETCH(QByteArray, line);
        QFETCH(QString, message);
        const QString name = pipeName();
        ScriptedPipe pipe(name, ready ? kStatusWithSchema : QByteArray());
        LocalSocketController controller;
        if (ready) {
            QVERIFY(makeReady(controller, pipe, name));
        } else {
            controller.setPipeName(name);
            controller.initialize();
            // Once the pipe has the status request, it also has a client to write to, and the
            // controller is waiting for the answer.
            QVERIFY(QTest::qWaitFor([&] { return !pipe.received("status").isEmpty(); }, kWaitMs));
        }
        const LocalSocketController::State state = controller.state();
        // Created only now, so the initialized signal of the handshake does not count in the
        // total.
        ControllerSignals spies(controller);
        pipe.reply(line);
        // The log entry proves that the line was handled. Without this wait the checks below would
        // pass before the controller had read anything.
        QVERIFY2(QTest::qWaitFor([&] { return wasLogged(message); }, kWaitMs), qPrintable(logged->join('\n')));
        QCOMPARE(spies.total(), 0);
        QCOMPARE(controller.state(), state);
        // A bad line must not change what the first status settled: supported after a handshake
        // with the schema, unsupported before one.
        QCOMPARE(controller.confirmedShutdownSupported(), ready);
    }

    void logsReplies()
    {
        const QString name = pipeName();
        ScriptedPipe pipe(name);
        LocalSocketController controller;
        QVERIFY(makeReady(controller, pipe, name));
        QStringList answers;
        // Only one log request can be open. The second call answers the first callback at once
        // with an empty text, before any reply has arrived, and takes its place.
        controller.getBackendLogs([&](const QString &text) { answers.append(QStringLiteral("first:") + text); });
        controller.getBackendLogs([&](const QString &text) { answers.append(QStringLiteral("second:") + text); });
        QCOMPARE(answers, QStringList{ "first:" });
        // The service joins log lines with "|", which the controller turns back into line breaks:
        // "a|b" becomes two lines.
        pipe.reply("{\"logs\":\"a|b\",\"type\":\"logs\"}");
        // No callback is open any more, so this text must be dropped and not reach the second
        // callback again.
        pipe.reply("{\"logs\":\"late\",\"type\":\"logs\"}");
        // Serves as an end marker. Lines are handled in order, so when its signal arrives both log
        // replies have been dealt with.
        pipe.reply("{\"type\":\"disconnected\"}");
        // Early enough, although the replies are already written: the controller reads them only
        // when the wait below runs the event loop.
        QSignalSpy disconnected(&controller, &ControllerImpl::disconnected);
        QVERIFY(disconnected.wait(kWaitMs));
        QCOMPARE(answers, (QStringList{ "first:", "second:a\nb" }));
    }

    void lostPipeWhileReadyEndsAtOnce()
    {
        const QString name = pipeName();
        // Held by pointer so that the test can destroy the pipe while the controller is still
        // connected.
        auto pipe = std::make_unique<ScriptedPipe>(name);
        LocalSocketController controller;
        QVERIFY(makeReady(controller, *pipe, name));
        ControllerSignals spies(controller);
        pipe.reset();
        QVERIFY(spies.disconnected.wait(kWaitMs));
        // One more pass through the event loop brings out a second disconnected, if there is one,
        // before the count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(spies.disconnected.size(), 1);
        QCOMPARE(spies.initialized.size(), 0);
        // A pipe lost after the ready state leads straight to the error state, with no new
        // initialized signal. Support for confirmed shutdown is forgotten too, since it belonged
        // to the lost connection.
        QCOMPARE(controller.state(), LocalSocketController::StateError);
        QVERIFY(!controller.confirmedShutdownSupported());
    }
};

// Creates a QCoreApplication, whose event loop the sockets and waits need, without requiring a
// display.
QTEST_GUILESS_MAIN(TestLocalSocketController)
#include "tst_localsocketcontroller.moc"
