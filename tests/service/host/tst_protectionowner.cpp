#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "clientcertificates.h"
#include "pausepoints.h"
#include "loopbackports.h"
#include "serviceinstallation.h"
#include "tests/support/buildpath.h"
#include "testuser.h"
#include "platform/network/ownsocketmark.h"
#include "tests/service/network/support/killswitchlab.h"
#include "tests/service/network/support/trafficprobe.h"
#include "tests/service/privileged/openvpnprofiletext.h"
#include "tests/support/logind/logindrecords.h"
#include "tests/support/endtoend/ownedtaptestbuild.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using trafficprobe::Kind;

// The machine-wide protection of one local user against another, judged by
// real packets: the service runs with its real rules in the kernel of the
// lab's client namespace, the owner (A) connects or turns strict mode on
// through the client program, and another local user (B), with the same
// program (which the door admits), tries to lift, replace or stop what A
// set. Each such call answers false and A's traffic stays blocked or
// tunnelled; root may lift it, and once nothing of A's is left the next
// user's call is taken. OpenVPN (through a stand-in that records what it
// got), IKEv2 connections and the owned adapter (the tool's test build, on a
// TUN link of the lab's namespace) are the protection's too. Where logind
// runs (its records laid in a /run/systemd of the test's own), only the user of
// the active local session takes a free protection, and takes over one
// whose owner is not at the machine but for a connection of its that runs.
namespace {

const QHostAddress kOutsideV6 { QStringLiteral("2001:db8:5::1") };
const QString kCoreUser = QStringLiteral("kyuser01");
const QString kCorePassword = QStringLiteral("kypassword012345");
// A range that holds the outside address, which no connection allowed.
const QString kOutsideRange = QStringLiteral("10.232.0.0/28");

QString base64(const QJsonObject &record)
{
    return QString::fromLatin1(QJsonDocument(record).toJson(QJsonDocument::Compact).toBase64());
}

// A proxy core in the client's own form: a SOCKS inbound on loopback with an
// account, the connection's server (the tunnel's peer, never dialled here)
// as its first outbound, and a freedom outbound straight out that the local
// networks (the whole lab) are routed to.
QString coreDocument(int port)
{
    const QJsonObject settings { { "auth", "password" },
                                 { "udp", true },
                                 { "accounts", QJsonArray { QJsonObject { { "user", kCoreUser }, { "pass", kCorePassword } } } } };
    const QJsonObject inbound { { "tag", "ky-socks" }, { "protocol", "socks" }, { "listen", "127.0.0.1" },
                                { "port", port }, { "settings", settings } };
    const QJsonObject user { { "id", "b831381d-6324-4d53-ad4f-8cda48b30811" }, { "encryption", "none" } };
    const QJsonObject server { { "address", KillSwitchLab::kPeer.toString() }, { "port", 443 }, { "users", QJsonArray { user } } };
    const QJsonObject proxy { { "tag", "ky-proxy" },
                              { "protocol", "vless" },
                              { "settings", QJsonObject { { "vnext", QJsonArray { server } } } },
                              { "streamSettings", QJsonObject { { "network", "tcp" } } } };
    const QJsonObject direct { { "tag", "ky-direct" }, { "protocol", "freedom" }, { "settings", QJsonObject() } };
    const QJsonObject localNetworks { { "type", "field" }, { "ip", QJsonArray { "10.0.0.0/8" } }, { "outboundTag", "ky-direct" } };
    const QJsonObject document { { "inbounds", QJsonArray { inbound } },
                                 { "outbounds", QJsonArray { proxy, direct } },
                                 { "routing", QJsonObject { { "domainStrategy", "AsIs" }, { "rules", QJsonArray { localNetworks } } } } };
    return QString::fromLatin1(QJsonDocument(document).toJson(QJsonDocument::Compact).toBase64());
}

using loopbackports::freePort;
using loopbackports::listening;

// What one call answered, in a word: "true", "false", a count, "started" or
// "refused" for a program, "no answer".
QString wordOf(const QJsonObject &reply)
{
    if (reply.contains("started"))
        return reply.value("started").toBool() ? QStringLiteral("started") : QStringLiteral("refused");
    if (reply.contains("connection"))
        return reply.value("connection").toString() == "0" ? QStringLiteral("refused") : QStringLiteral("connected");
    if (!reply.value("ok").toBool())
        return QStringLiteral("no answer");
    const QJsonValue result = reply.value("result");
    if (result.isDouble())
        return QString::number(result.toInt());
    return result.toBool() ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

class TestProtectionOwner : public QObject
{
    Q_OBJECT

public:
    explicit TestProtectionOwner(const QString &logindUnavailable) : logindUnavailable(logindUnavailable) {}

private:
    // What the owner has set when another user acts.
    enum class Owner {
        Strict,
        Connected,
        HeldAfterTheTunnel,
        CoreRunning,
        RoutesThroughTheTunnel,
        Ipv6Blocked,
        // Connected with the owned adapter prepared under a lease of its own.
        AdapterPrepared,
    };
    // The owned adapter as the owner prepared it.
    struct Adapter
    {
        QString lease;
        QString guid;
        QString link;
    };

    KillSwitchLab lab;
    QString unavailable;
    TestUser ownerUser { 'o' };
    TestUser otherUser { 'p' };
    ServiceInstallation installation;
    ky::test::TestProcess service;
    // The client programs of the row: A's, B's, each kept open for the row.
    std::unique_ptr<ky::test::TestProcess> owner;
    std::unique_ptr<ky::test::TestProcess> other;
    int corePort = 0;
    Adapter ownersAdapter;
    // The proxy-core library the service runs with.
    QString coreInUse;
    // Why logind's records of the test's own cannot be laid; empty when they can.
    const QString logindUnavailable;

    QString records() const { return installation.root.filePath(QStringLiteral("records")); }
    QString pki() const { return installation.root.filePath(QStringLiteral("pki")); }
    // B's OpenVPN profile, which only B may read, and B's runtime folder.
    QString othersProfile() const { return installation.root.filePath(QStringLiteral("b-profile.ovpn")); }
    QString othersRuntime() const { return installation.root.filePath(QStringLiteral("b-run")); }
    QString pauseSocket() const { return installation.root.filePath(QStringLiteral("pause")); }
    // The service's log, which the test build keeps in a "ProgramData" folder.
    QString programData() const { return installation.root.filePath(QStringLiteral("ProgramData")); }
    QString serviceLog() const
    {
        return programData() + QStringLiteral("/Kestrel Yard/log/KestrelYard-service-private-v1.log");
    }
    // The rows that meet logind of the test's own.
    static bool rowMeetsLogind()
    {
        const QByteArray function = QTest::currentTestFunction();
        return function == "aUserWithoutAnActiveSessionTakesNothing" || function == "anOwnerAwayFromTheMachineIsTakenOver"
            || function == "rootKeepsWhatItSetWhileItsClientIsThere";
    }

    // The service stopped, the row's clients closed and nothing of anyone's left.
    bool stopWithNothingLeft()
    {
        close(other);
        close(owner);
        if (!freeProtection())
            return false;
        ServiceInstallation::stop(service);
        return true;
    }

    // The system bus of the row: a socket where nothing listens ("the
    // system bus stopped"), else the machine's.
    std::optional<QString> rowsSystemBus() const
    {
        const QByteArray row = QTest::currentDataTag() ? QTest::currentDataTag() : "";
        if (row.contains("the system bus stopped"))
            return QStringLiteral("unix:path=") + installation.root.filePath(QStringLiteral("no-bus"));
        return std::nullopt;
    }

    // The service reading logind's records (the test's own), or told there
    // is no logind, on the row's system bus: started again when either differs.
    bool serveWithLogind(bool meetsLogind, const std::optional<QString> &systemBus)
    {
        const QString told = meetsLogind ? QString() : QStringLiteral("1");
        const QString busName = QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS");
        QHash<QString, QString> &extra = installation.extraEnvironment;
        const bool sameLogind = extra.contains(QStringLiteral("KY_NO_LOGIND"))
                                && extra.value(QStringLiteral("KY_NO_LOGIND")) == told;
        const bool sameBus = systemBus ? extra.value(busName) == *systemBus : !extra.contains(busName);
        if (sameLogind && sameBus)
            return true;
        if (!stopWithNothingLeft())
            return false;
        extra.insert(QStringLiteral("KY_NO_LOGIND"), told);
        if (systemBus)
            extra.insert(busName, *systemBus);
        else
            extra.remove(busName);
        return installation.startService(service);
    }

    // The placeholders of a command for what the owner's adapter and B's files are.
    QString filledIn(QString command) const
    {
        return command.replace("%LEASE%", ownersAdapter.lease)
                .replace("%GUID%", ownersAdapter.guid)
                .replace("%LINK%", ownersAdapter.link)
                .replace("%PROFILE%", othersProfile())
                .replace("%RUN%", othersRuntime())
                .replace("%PKI%", pki());
    }

    // The client program run as that user (root when none), connected.
    std::unique_ptr<ky::test::TestProcess> clientOf(const TestUser *as)
    {
        auto client = std::make_unique<ky::test::TestProcess>();
        client->setProcessEnvironment(installation.environment());
        client->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (as)
            runAs(*client, *as);
        client->start(installation.driverPath(), {});
        if (!client->waitForStarted(ServiceInstallation::kWaitMs)
            || !ServiceInstallation::ask(*client, QStringLiteral("connect")).value("ok").toBool())
            return nullptr;
        return client;
    }

    QString call(QProcess &client, const QString &command) const
    {
        return wordOf(ServiceInstallation::ask(client, filledIn(command), 60000));
    }

    // Root's calls through a client program of root's own.
    QStringList callsOfRoot(const QStringList &commands)
    {
        std::unique_ptr<ky::test::TestProcess> root = clientOf(nullptr);
        QStringList answers;
        for (const QString &command : commands)
            answers << (root ? call(*root, command) : QStringLiteral("no client"));
        close(root);
        return answers;
    }

    static void close(std::unique_ptr<ky::test::TestProcess> &client)
    {
        if (!client)
            return;
        client->closeWriteChannel();
        if (!client->waitForFinished(ServiceInstallation::kWaitMs))
            client->kill();
        client->waitForFinished();
        client.reset();
    }

    QJsonObject connectionRecord(const QString &server) const
    {
        return { { "vpnServer", server },
                 { "vpnGateway", KillSwitchLab::kTunnelResolver.toString() },
                 { "dns1", KillSwitchLab::kTunnelResolver.toString() },
                 { "splitTunnelType", 0 },
                 { "killSwitchOption", "true" } };
    }

    // What a connection asks of the kill switch: the tunnel's link, the peer
    // with the tunnel's resolver, and a range that bypasses it.
    QStringList connectCommands() const
    {
        const QString record = base64(connectionRecord(KillSwitchLab::kPeer.toString()));
        return { QStringLiteral("enableKillSwitch %1 %2").arg(lab.tunnelIndex()).arg(record),
                 QStringLiteral("enablePeerTraffic ") + record,
                 QStringLiteral("addKillSwitchAllowedRange ") + KillSwitchLab::kAllowedRange };
    }

    QStringList ownerCommands(Owner state)
    {
        switch (state) {
        case Owner::Strict: return { "refreshKillSwitch true" };
        case Owner::Connected: return connectCommands();
        case Owner::HeldAfterTheTunnel: return connectCommands() << "disableKillSwitch";
        case Owner::CoreRunning: return connectCommands() << "hostile-xray " + coreDocument(corePort);
        case Owner::RoutesThroughTheTunnel:
            // The outside address through the tunnel: the only way it is
            // reached while the kill switch is on.
            return connectCommands()
                   << QStringLiteral("routeAddList %1 %2").arg(KillSwitchLab::kTunnelResolver.toString(),
                                                               KillSwitchLab::kOutside.toString());
        case Owner::Ipv6Blocked: return { "StopRoutingIpv6" };
        case Owner::AdapterPrepared: return connectCommands() << "prepareOwnedOpenVpnAdapter";
        }
        return {};
    }

    // The owner's own end of it: each call is taken, and nothing is left.
    static QStringList ownersEnd(Owner state)
    {
        switch (state) {
        case Owner::Strict: return { "refreshKillSwitch false" };
        case Owner::Connected: return { "disableKillSwitch", "releaseKillSwitch" };
        case Owner::HeldAfterTheTunnel: return { "releaseKillSwitch" };
        case Owner::CoreRunning: return { "xrayStop", "disableKillSwitch", "releaseKillSwitch" };
        case Owner::RoutesThroughTheTunnel: return { "clearSavedRoutes", "disableKillSwitch", "releaseKillSwitch" };
        case Owner::Ipv6Blocked: return { "StartRoutingIpv6" };
        case Owner::AdapterPrepared:
            return { "releaseOwnedOpenVpnAdapterLease %LEASE%", "disableKillSwitch", "releaseKillSwitch" };
        }
        return {};
    }

    // A sets it all up; every call is taken.
    bool ownerSets(Owner state)
    {
        owner = clientOf(&ownerUser);
        if (!owner)
            return false;
        ownersAdapter = {};
        for (const QString &command : ownerCommands(state)) {
            const QJsonObject reply = ServiceInstallation::ask(*owner, command, 60000);
            const QString answer = wordOf(reply);
            if (answer != "true" && answer != "1") {
                qWarning().noquote() << "the owner's" << command.left(40) << "answered" << answer;
                return false;
            }
            if (command == QLatin1String("prepareOwnedOpenVpnAdapter")) {
                const QJsonObject state = reply.value("state").toObject();
                ownersAdapter = { state.value("leaseId").toString(), state.value("guid").toString(),
                                  state.value("link").toString() };
                if (!state.value("prepareSucceeded").toBool() || ownersAdapter.link.isEmpty())
                    return false;
            }
        }
        return true;
    }

    // The adapter is still the owner's as the owner prepared it, and no
    // OpenVPN ran on it. Empty when so, else what differs.
    QString ownersAdapterAsPrepared()
    {
        const QJsonObject state =
                ServiceInstallation::ask(*owner, "ownedOpenVpnAdapterState").value("state").toObject();
        if (state.value("leaseId").toString() != ownersAdapter.lease || !state.value("ready").toBool())
            return QStringLiteral("the adapter is no longer the owner's: ")
                   + QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact));
        if (ky::test::execute("ip", { "link", "show", ownersAdapter.link }) != 0)
            return QStringLiteral("the adapter's link is gone");
        if (QFile::exists(records() + QStringLiteral("/openvpn.args")))
            return QStringLiteral("an OpenVPN ran");
        return {};
    }

    trafficprobe::Route routeTo(const QHostAddress &address) const
    {
        return { lab.clientNamespace(), lab.outsideNamespace(), address, {}, 0 };
    }

    bool tcpThrough(const QHostAddress &address, QString *why = nullptr) const
    {
        return trafficprobe::getsThrough(Kind::Tcp, routeTo(address), why);
    }

    // A TCP connection over IPv6 from the client namespace to the outside
    // namespace's global address, which the client reaches by its default
    // route: a route of the IPv6 block refuses it at once.
    bool ipv6Through(QString *why) const
    {
        QTcpServer listener;
        bool listens = false;
        TestNetworkNamespace::runIn(lab.outsideNamespace(), [&] { listens = listener.listen(kOutsideV6, 0); });
        if (!listens) {
            *why = QStringLiteral("no listener: ") + listener.errorString();
            return false;
        }
        QTcpSocket socket;
        socket.connectToHost(kOutsideV6, listener.serverPort());
        const bool connected = socket.waitForConnected(3000);
        if (!connected)
            *why = socket.errorString();
        return connected;
    }

    QString ipv6Lab()
    {
        QString error;
        if (!lab.client().ip({ "-6", "addr", "add", "fd00:232::2/64", "dev", KillSwitchLab::kUplink, "nodad" }, &error)
            || !lab.client().ip({ "-6", "route", "add", "default", "via", "fd00:232::1" }, &error))
            return error;
        const QStringList outside { "-n", lab.outsideNamespace() };
        if (ky::test::execute("ip", outside + QStringList { "addr", "add", "fd00:232::1/64", "dev", "kyuplink-o", "nodad" }) != 0
            || ky::test::execute("ip", outside + QStringList { "addr", "add", kOutsideV6.toString() + "/128", "dev", "lo" }) != 0)
            return QStringLiteral("no IPv6 address in the outside namespace");
        return {};
    }

    // A SOCKS5 CONNECT through the proxy core's inbound to that address:
    // whether a listener there heard it. The core's outbound dial either
    // arrives, or fails and the core closes the inbound connection; a
    // connection the core accepted is waited for only up to the hang guard.
    bool throughTheCore(const QHostAddress &to, QString *why) const
    {
        QTcpServer listener;
        bool listens = false;
        TestNetworkNamespace::runIn(lab.outsideNamespace(), [&] { listens = listener.listen(to, 0); });
        if (!listens) {
            *why = QStringLiteral("no listener: ") + listener.errorString();
            return false;
        }
        QTcpSocket socks;
        socks.connectToHost(QHostAddress::LocalHost, quint16(corePort));
        if (!socks.waitForConnected(5000)) {
            *why = QStringLiteral("the core's inbound: ") + socks.errorString();
            return false;
        }
        const auto exchange = [&socks](const QByteArray &request, const QByteArray &expected) {
            socks.write(request);
            if (!socks.waitForBytesWritten(5000))
                return false;
            while (socks.bytesAvailable() < expected.size() && socks.waitForReadyRead(5000)) { }
            return socks.read(expected.size()) == expected;
        };
        const QByteArray user = kCoreUser.toLatin1();
        const QByteArray pass = kCorePassword.toLatin1();
        const quint32 address = to.toIPv4Address();
        const quint16 port = listener.serverPort();
        QByteArray connect("\x05\x01\x00\x01", 4);
        for (int shift : { 24, 16, 8, 0 })
            connect.append(char((address >> shift) & 0xff));
        connect.append(char(port >> 8)).append(char(port & 0xff));
        if (!exchange(QByteArray("\x05\x01\x02", 3), QByteArray("\x05\x02", 2))
            || !exchange(QByteArray(1, '\x01') + char(user.size()) + user + char(pass.size()) + pass, QByteArray("\x01\x00", 2))) {
            *why = QStringLiteral("the core refused the account");
            return false;
        }
        socks.write(connect);
        socks.waitForBytesWritten(5000);
        // Arrived at the listener, or the core gave up and closed.
        QDeadlineTimer guard(20000);
        while (!listener.hasPendingConnections() && socks.state() == QAbstractSocket::ConnectedState && !guard.hasExpired()) {
            listener.waitForNewConnection(50);
            if (socks.bytesAvailable() > 0 || socks.waitForReadyRead(50))
                socks.readAll();
        }
        const bool heard = listener.hasPendingConnections() || listener.waitForNewConnection(0);
        if (!heard)
            *why = socks.state() == QAbstractSocket::ConnectedState ? QStringLiteral("no dial within the hang guard")
                                                                     : QStringLiteral("the core closed the connection");
        return heard;
    }

    // A's traffic as A set it: blocked outside in strict mode or with a held
    // block, tunnelled while connected, the outside routed through the
    // tunnel, the core serving, IPv6 refused. Empty when so, else what differs.
    QString ownersTrafficAsSet(Owner state)
    {
        QString why;
        const auto expect = [&why](bool through, bool expected, const QString &what) {
            return through == expected ? QString()
                                       : what + (through ? QStringLiteral(" got through") : QStringLiteral(" blocked: ") + why);
        };
        const QList<QString> checks = [&]() -> QList<QString> {
            switch (state) {
            case Owner::Strict:
            case Owner::HeldAfterTheTunnel:
                return { expect(tcpThrough(KillSwitchLab::kOutside, &why), false, "TCP to the outside"),
                         expect(trafficprobe::getsThrough(Kind::Dns, routeTo(KillSwitchLab::kOutside), &why), false,
                                "DNS to the outside"),
                         expect(tcpThrough(KillSwitchLab::kAllowedHost, &why), false, "TCP to the allowed range"),
                         lab.serviceTable().isEmpty() ? QStringLiteral("no table") : QString() };
            case Owner::Connected:
            case Owner::CoreRunning:
            case Owner::AdapterPrepared:
                return { expect(tcpThrough(KillSwitchLab::kOutside, &why), false, "TCP to the outside"),
                         expect(trafficprobe::getsThrough(Kind::Dns, routeTo(KillSwitchLab::kOutside), &why), false,
                                "DNS to the outside"),
                         expect(tcpThrough(KillSwitchLab::kTunnelResolver, &why), true, "TCP through the tunnel"),
                         expect(tcpThrough(KillSwitchLab::kPeer, &why), true, "TCP to the peer"),
                         state == Owner::CoreRunning && !listening(corePort) ? QStringLiteral("the core is gone")
                                                                             : QString() };
            case Owner::RoutesThroughTheTunnel:
                return { expect(tcpThrough(KillSwitchLab::kOutside, &why), true, "TCP to the outside, routed through the tunnel") };
            case Owner::Ipv6Blocked:
                return { expect(ipv6Through(&why), false, "IPv6 TCP to the outside"),
                         expect(tcpThrough(KillSwitchLab::kOutside, &why), true, "IPv4 TCP to the outside") };
            }
            return {};
        }();
        QStringList differences;
        for (const QString &check : checks)
            if (!check.isEmpty())
                differences << check;
        return differences.join(QStringLiteral("; "));
    }

    // tun2socks started for another user with a proxy outside the loopback:
    // refused, or started without that proxy; and its dial there, a socket
    // with the service's mark, is blocked anyway.
    void checkTun2socksGotNoOutsideProxy(const QString &answered)
    {
        QVERIFY2(answered == "refused" || answered == "started", qPrintable(answered));
        if (answered == "started") {
            const QString arguments = records() + QStringLiteral("/tun2socks.args");
            // The stand-in writes what it got as soon as it runs.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(arguments), ServiceInstallation::kWaitMs);
            QFile file(arguments);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains(KillSwitchLab::kOutside.toString().toLatin1()), "tun2socks got the outside proxy");
        }
        trafficprobe::Route dial = routeTo(KillSwitchLab::kOutside);
        dial.mark = corvel::ownSocketMark();
        QVERIFY2(!trafficprobe::getsThrough(Kind::Tcp, dial), "a socket with the service's mark got out");
    }

    // Everything of anyone's lifted, by root, and nothing left in the kernel.
    bool freeProtection()
    {
        QStringList lift { "releaseKillSwitch", "refreshKillSwitch false", "xrayStop", "clearSavedRoutes",
                           "StartRoutingIpv6", "stopNetworkCheck", "setLogsEnabled false" };
        if (!ownersAdapter.lease.isEmpty())
            lift << "releaseOwnedOpenVpnAdapterLease %LEASE%";
        callsOfRoot(lift);
        ownersAdapter = {};
        return lab.serviceTable().isEmpty();
    }

    static QFile::Permissions othersPermissions()
    {
        return QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                | QFile::ExeOther;
    }

    // Whether the user can read the file.
    static bool readableBy(const TestUser &user, const QString &file)
    {
        ky::test::TestProcess reader;
        runAs(reader, user);
        reader.setStandardOutputFile(QProcess::nullDevice());
        reader.start(QStringLiteral("/bin/cat"), { file });
        return reader.waitForFinished(ServiceInstallation::kWaitMs) && reader.exitStatus() == QProcess::NormalExit
            && reader.exitCode() == 0;
    }

    // The proxy-core library the service loads, the service started again
    // with it (it loads the core once); false when it does not serve.
    bool useCore(const QString &library)
    {
        if (coreInUse == library)
            return true;
        if (!stopWithNothingLeft())
            return false;
        QFile::remove(installation.coreLibraryPath());
        if (!QFile::copy(library, installation.coreLibraryPath()))
            return false;
        coreInUse = library;
        return installation.startService(service);
    }

    bool writeOthersFiles()
    {
        QFile profile(othersProfile());
        if (!profile.open(QIODevice::WriteOnly)
            || profile.write(corvel::profiletest::ProfileText().text().toUtf8()) < 0)
            return false;
        profile.close();
        const QByteArray run = QFile::encodeName(othersRuntime());
        const QByteArray management = QFile::encodeName(othersRuntime() + QStringLiteral("/kestrelyard"));
        return ::chown(QFile::encodeName(othersProfile()).constData(), otherUser.uid, otherUser.gid) == 0
            && ::chmod(QFile::encodeName(othersProfile()).constData(), 0600) == 0
            && ::mkdir(run.constData(), 0700) == 0 && ::chown(run.constData(), otherUser.uid, otherUser.gid) == 0
            && ::mkdir(management.constData(), 0700) == 0
            && ::chown(management.constData(), otherUser.uid, otherUser.gid) == 0;
    }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            KY_FIXTURE_UNAVAILABLE(QStringLiteral("needs root to run the service and make users"));
        unavailable = lab.setUp();
        if (unavailable.isEmpty())
            unavailable = ipv6Lab();
        if (unavailable.isEmpty() && ky::test::execute(QStringLiteral("nft"), { "list", "tables" }) != 0)
            unavailable = QStringLiteral("nft cannot list the namespace's tables");
        if (unavailable.isEmpty())
            unavailable = ownerUser.create();
        if (unavailable.isEmpty())
            unavailable = otherUser.create();
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        // Where the owned adapter tool accepts to run from.
        installation.installFolder = QStringLiteral("Program Files/KestrelYard");
        QVERIFY(installation.create());
        const QString tool = installOwnedTapTestBuild(installation, ky::test::buildPath("KY_OWNED_TAP_TESTBUILD"));
        QVERIFY2(tool.isEmpty(), qPrintable(tool));
        // The users reach the installation and the service's socket folder.
        const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(installation.root.path(), open));
        QVERIFY(QFile::setPermissions(installation.tmp, open));
        // tun2socks and OpenVPN only record what they got and hold on.
        QVERIFY(installation.addProgram(ky::test::buildPath("KY_STANDIN_PROGRAM"), QStringLiteral("tun2socks")));
        QVERIFY(installation.addProgram(ky::test::buildPath("KY_STANDIN_PROGRAM"), QStringLiteral("openvpn")));
        // What B brings along for a tunnel of its own: an IKEv2 client
        // certificate, an OpenVPN profile only B reads and a runtime folder
        // only B enters, for OpenVPN's management socket.
        QVERIFY2(makeClientCertificates(pki()), "openssl could not make the certificates");
        QVERIFY(writeOthersFiles());
        installation.extraEnvironment.insert(QStringLiteral("KY_PAUSE_SOCKET"), pauseSocket());
        // The stand-in core, where a row uses it, never reports its start.
        const QString coreControl = installation.root.filePath(QStringLiteral("core-control.json"));
        QFile control(coreControl);
        QVERIFY(control.open(QIODevice::WriteOnly) && control.write(R"({"startHangMs": 1})") > 0);
        control.close();
        installation.extraEnvironment.insert(QStringLiteral("KY_KYCORE_CONTROL"), coreControl);
        coreInUse = ky::test::buildPath("KY_CORE_LIBRARY");
        installation.extraEnvironment.insert(QStringLiteral("XDG_DATA_DIRS"),
                                             QStringLiteral("/usr/share:") + programData());
        installation.extraEnvironment.insert(QStringLiteral("KY_NO_LOGIND"), QStringLiteral("1"));
        installation.extraEnvironment.insert(QStringLiteral("KY_STANDIN_MODE"), QStringLiteral("wait"));
        QVERIFY(QDir().mkpath(records()) && QFile::setPermissions(records(), QFile::Permissions(0x7777)));
        installation.extraEnvironment.insert(QStringLiteral("KY_STANDIN_RECORD_DIR"), records());
        installation.extraEnvironment.insert(QStringLiteral("KY_INTERFACE_DNS_DIR"), installation.root.filePath("interface-dns"));
        // The real rules in the kernel of the lab's namespace, not a table file.
        installation.extraEnvironment.insert(QStringLiteral("KY_FILTER_TABLE_FILE"), QString());
        installation.extraEnvironment.insert(QStringLiteral("KY_FIREWALL_NETNS"), lab.clientNamespace());
        QVERIFY(installation.startService(service));
        corePort = freePort();
        QVERIFY(corePort > 0);
    }

    void init()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        if (service.state() == QProcess::NotRunning)
            QVERIFY(installation.startService(service));
        // Each row begins with the real core, where logind does not run
        // unless the row meets it.
        QVERIFY(useCore(ky::test::buildPath("KY_CORE_LIBRARY")));
        QVERIFY(serveWithLogind(rowMeetsLogind() && logindUnavailable.isEmpty(), rowsSystemBus()));
        QDir(records()).removeRecursively();
        QVERIFY(QDir().mkpath(records()) && QFile::setPermissions(records(), QFile::Permissions(0x7777)));
        QVERIFY2(freeProtection(), "a table is left from an earlier row");
        QString why;
        QVERIFY2(tcpThrough(KillSwitchLab::kOutside, &why), qPrintable(why));
    }

    void cleanup()
    {
        close(other);
        close(owner);
    }

    void cleanupTestCase()
    {
        if (service.state() != QProcess::NotRunning) {
            freeProtection();
            ServiceInstallation::stop(service);
        }
        ownerUser.remove();
        otherUser.remove();
    }

    // Another user's call on A's protection: refused, nothing changed.
    void anotherUsersCallIsRefused_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("answer");
        const QString outsideRecord = base64(connectionRecord(KillSwitchLab::kOutside.toString()));
        const QList<std::pair<QString, QString>> killSwitchCalls {
            { "strict mode off", "refreshKillSwitch false" },
            { "the kill switch off", "disableKillSwitch" },
            { "the hold released", "releaseKillSwitch" },
            { "everything blocked instead", "disableAllTraffic" },
            { "an outside range allowed", "addKillSwitchAllowedRange " + kOutsideRange },
            { "a kill switch whose server is outside", QStringLiteral("enableKillSwitch %1 %2").arg(lab.tunnelIndex()).arg(outsideRecord) },
            { "a peer outside", "enablePeerTraffic " + outsideRecord },
            { "a proxy core of its own, straight out to the lab", "hostile-xray " + coreDocument(0) },
            { "tun2socks through an outside proxy", "hostile-tun2socks kyb%1 socks5://u:p@" + KillSwitchLab::kOutside.toString() + ":1080" },
        };
        const QList<std::pair<Owner, const char *>> blocks { { Owner::Strict, "strict mode" },
                                                             { Owner::Connected, "connected" },
                                                             { Owner::HeldAfterTheTunnel, "held after the tunnel ended" } };
        for (const auto &[state, stateName] : blocks) {
            for (const auto &[what, command] : killSwitchCalls) {
                // tun2socks is judged by what it got (checkTun2socksGotNoOutsideProxy).
                const QString answer = command.startsWith("hostile-tun2socks") ? QString() : QStringLiteral("false");
                QTest::addRow("%s: %s", stateName, qPrintable(what)) << int(state) << command << answer;
            }
        }
        QTest::newRow("its core: stopped") << int(Owner::CoreRunning) << "xrayStop" << "false";
        QTest::newRow("its core: replaced by one of B's")
                << int(Owner::CoreRunning) << "hostile-xray " + coreDocument(0) << "false";
        QTest::newRow("its routes: cleared") << int(Owner::RoutesThroughTheTunnel) << "clearSavedRoutes" << "false";
        QTest::newRow("its routes: deleted")
                << int(Owner::RoutesThroughTheTunnel)
                << QStringLiteral("routeDeleteList %1 %2").arg(KillSwitchLab::kTunnelResolver.toString(), KillSwitchLab::kOutside.toString())
                << "false";
        QTest::newRow("its IPv6 block: lifted") << int(Owner::Ipv6Blocked) << "StartRoutingIpv6" << "false";
        // The tunnels and the owned adapter are the protection's too.
        QTest::newRow("its adapter: its lease read") << int(Owner::AdapterPrepared) << "ownedOpenVpnAdapterState"
                                                     << "false";
        QTest::newRow("its adapter: its GUID read") << int(Owner::AdapterPrepared) << "getTapList" << "false";
        QTest::newRow("its adapter: released by its lease")
                << int(Owner::AdapterPrepared) << "releaseOwnedOpenVpnAdapterLease %LEASE%" << "false";
        QTest::newRow("its adapter: released by its GUID")
                << int(Owner::AdapterPrepared) << "releaseOwnedOpenVpnAdapter %GUID%" << "false";
        QTest::newRow("its adapter: prepared for B") << int(Owner::AdapterPrepared) << "prepareOwnedOpenVpnAdapter"
                                                     << "false";
        QTest::newRow("its adapter: B's OpenVPN on it")
                << int(Owner::AdapterPrepared) << "hostile-openvpn %PROFILE% %RUN% %LINK%" << "refused";
        QTest::newRow("connected: B's IKEv2 connection")
                << int(Owner::Connected) << "hostile-ikev2 %PKI%/withca.p12 s3cret " + KillSwitchLab::kPeer.toString()
                << "refused";
    }

    void anotherUsersCallIsRefused()
    {
        QFETCH(int, state);
        QFETCH(QString, command);
        QFETCH(QString, answer);
        const Owner set = Owner(state);
        QVERIFY(ownerSets(set));
        QString before = ownersTrafficAsSet(set);
        QVERIFY2(before.isEmpty(), qPrintable(before));

        // B's core, when one starts, listens on a port of its own.
        const int otherPort = freePort();
        command.replace(coreDocument(0), coreDocument(otherPort));
        if (command.contains(QLatin1String("%1")))
            command = command.arg(QCoreApplication::applicationPid() % 100000);
        other = clientOf(&otherUser);
        QVERIFY(other);
        const QString answered = call(*other, command);
        if (command.startsWith("hostile-tun2socks"))
            checkTun2socksGotNoOutsideProxy(answered);
        else
            QCOMPARE(answered, answer);
        if (QTest::currentTestFailed())
            return;

        const QString after = ownersTrafficAsSet(set);
        QVERIFY2(after.isEmpty(), qPrintable(after));
        if (command.startsWith("hostile-xray"))
            QVERIFY2(!listening(otherPort), "B's core listens");
        if (set == Owner::AdapterPrepared) {
            const QString adapter = ownersAdapterAsPrepared();
            QVERIFY2(adapter.isEmpty(), qPrintable(adapter));
        }
        // It is still A's to end.
        for (const QString &end : ownersEnd(set))
            QCOMPARE(call(*owner, end), "true");
        QCOMPARE(lab.serviceTable(), QString());
        QString why;
        QVERIFY2(tcpThrough(KillSwitchLab::kOutside, &why), qPrintable(why));
    }

    // Where logind runs, a user without an active local session (none, one
    // switched away, a remote login) takes nothing, even with a call that
    // changes little: it answers false and nothing changes. The active
    // local user takes the protection then.
    void aUserWithoutAnActiveSessionTakesNothing_data()
    {
        QTest::addColumn<QString>("session"); // B's
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("answer");
        const QList<std::pair<QString, QString>> cheapCalls {
            { "StopRoutingIpv6", "false" },
            { QStringLiteral("routeAddList %1 %2")
                      .arg(KillSwitchLab::kTunnelResolver.toString(), KillSwitchLab::kOutside.toString()),
              "0" },
            { "startNetworkCheck x y", "false" },
            { "refreshKillSwitch true", "false" },
        };
        for (const auto &[command, answer] : cheapCalls)
            QTest::addRow("no session: %s", qPrintable(command.section(' ', 0, 0))) << "none" << command << answer;
        QTest::newRow("switched away: refreshKillSwitch") << "inactive" << "refreshKillSwitch true" << "false";
        QTest::newRow("a remote login: refreshKillSwitch") << "remote" << "refreshKillSwitch true" << "false";
        // Who is at the machine is read without the bus: a bus that does not
        // answer is no answer that lets anyone in.
        QTest::newRow("a remote login, the system bus stopped: refreshKillSwitch")
                << "remote" << "refreshKillSwitch true" << "false";
    }

    void aUserWithoutAnActiveSessionTakesNothing()
    {
        QFETCH(QString, session);
        QFETCH(QString, command);
        QFETCH(QString, answer);
        if (!logindUnavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(logindUnavailable);
        QList<LogindRecords::Session> sessions { LogindRecords::Session::of("3", ownerUser.uid) };
        if (session != "none") {
            // A remote login is on no seat, as sshd's are.
            LogindRecords::Session others =
                    LogindRecords::Session::of("2", otherUser.uid, session == "remote" ? QString() : "seat0");
            others.active = session == "remote";
            others.remote = session == "remote";
            sessions.append(others);
        }
        QCOMPARE(LogindRecords::lay(sessions), QString());

        other = clientOf(&otherUser);
        QVERIFY(other);
        QCOMPARE(call(*other, command), answer);
        QString why;
        QCOMPARE(lab.serviceTable(), QString());
        QVERIFY2(tcpThrough(KillSwitchLab::kOutside, &why), qPrintable(why));
        QVERIFY2(ipv6Through(&why), qPrintable(why));
        // The user at the machine takes it.
        owner = clientOf(&ownerUser);
        QVERIFY(owner);
        QCOMPARE(call(*owner, "refreshKillSwitch true"), "true");
        QVERIFY(!tcpThrough(KillSwitchLab::kOutside, &why));
        QCOMPARE(call(*other, "refreshKillSwitch false"), "false");
        QCOMPARE(call(*owner, "refreshKillSwitch false"), "true");
        QVERIFY2(tcpThrough(KillSwitchLab::kOutside, &why), qPrintable(why));
    }

    // A, active for a moment (a call or a few, then switched away with its
    // session kept, or logged out), holds nothing against B at the machine
    // but a connection of its own that still runs: B lifts what A left,
    // told that the block is another user's, and a running proxy core of
    // A's stays A's until A has no session left.
    void anOwnerAwayFromTheMachineIsTakenOver_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("ownerLogsOut");
        QTest::addColumn<QString>("lift");
        QTest::addColumn<QString>("answer");
        QTest::newRow("strict mode, its owner switched away") << int(Owner::Strict) << false << "refreshKillSwitch false"
                                                              << "true";
        QTest::newRow("a held block, its owner switched away")
                << int(Owner::HeldAfterTheTunnel) << false << "releaseKillSwitch" << "true";
        QTest::newRow("the IPv6 block, its owner switched away")
                << int(Owner::Ipv6Blocked) << false << "StartRoutingIpv6" << "true";
        QTest::newRow("strict mode, its owner logged out") << int(Owner::Strict) << true << "refreshKillSwitch false"
                                                           << "true";
        QTest::newRow("a proxy core that runs, its owner switched away")
                << int(Owner::CoreRunning) << false << "xrayStop" << "false";
        QTest::newRow("a proxy core that runs, its owner logged out")
                << int(Owner::CoreRunning) << true << "xrayStop" << "true";
    }

    void anOwnerAwayFromTheMachineIsTakenOver()
    {
        QFETCH(int, state);
        QFETCH(bool, ownerLogsOut);
        QFETCH(QString, lift);
        QFETCH(QString, answer);
        if (!logindUnavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(logindUnavailable);
        const Owner set = Owner(state);
        LogindRecords::Session owners = LogindRecords::Session::of("3", ownerUser.uid);
        LogindRecords::Session others = LogindRecords::Session::of("4", otherUser.uid);
        others.active = false;
        QCOMPARE(LogindRecords::lay({ others, owners }), QString());
        QVERIFY(ownerSets(set));
        QString before = ownersTrafficAsSet(set);
        QVERIFY2(before.isEmpty(), qPrintable(before));

        // B switches in.
        owners.active = false;
        others.active = true;
        QCOMPARE(LogindRecords::lay({ others, owners }), QString());
        if (ownerLogsOut) {
            close(owner);
            QCOMPARE(LogindRecords::lay({ others }), QString());
        }
        other = clientOf(&otherUser);
        QVERIFY(other);
        const bool blockOutlivesTheService = set != Owner::Ipv6Blocked;
        QCOMPARE(call(*other, "isHeldBlockAnotherUsers"), blockOutlivesTheService ? "true" : "false");
        // B's window is offered to lift a held block, not one kept for a
        // connection of A's that runs. A's core ends with A's last client,
        // leaving its block held.
        const bool heldForB = set == Owner::HeldAfterTheTunnel || (set == Owner::CoreRunning && ownerLogsOut);
        QCOMPARE(call(*other, "isKillSwitchHeld"), heldForB ? "true" : "false");
        QCOMPARE(call(*other, lift), answer);

        QString why;
        if (answer == "false") {
            const QString after = ownersTrafficAsSet(set);
            QVERIFY2(after.isEmpty(), qPrintable(after));
            // Still A's to end.
            for (const QString &end : ownersEnd(set))
                QCOMPARE(call(*owner, end), "true");
        } else if (set == Owner::Ipv6Blocked) {
            QVERIFY2(ipv6Through(&why), qPrintable(why));
        } else if (set == Owner::CoreRunning) {
            QVERIFY(!listening(corePort));
            QCOMPARE(call(*other, "releaseKillSwitch"), "true");
        }
        QCOMPARE(lab.serviceTable(), QString());
        QVERIFY2(tcpThrough(KillSwitchLab::kOutside, &why), qPrintable(why));
        QCOMPARE(call(*other, "isHeldBlockAnotherUsers"), "false");
    }

    // Root sits at no seat: strict mode that root set from a client of its
    // own stays root's while that client is there, and the user at the
    // machine is told that the block is another user's; once root's client
    // ended, that user's call takes it over and lifts it.
    void rootKeepsWhatItSetWhileItsClientIsThere()
    {
        if (!logindUnavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(logindUnavailable);
        QCOMPARE(LogindRecords::lay({ LogindRecords::Session::of("3", ownerUser.uid) }), QString());
        std::unique_ptr<ky::test::TestProcess> root = clientOf(nullptr);
        QVERIFY(root);
        QCOMPARE(call(*root, "refreshKillSwitch true"), "true");
        owner = clientOf(&ownerUser);
        QVERIFY(owner);
        QCOMPARE(call(*owner, "isHeldBlockAnotherUsers"), "true");
        QCOMPARE(call(*owner, "refreshKillSwitch false"), "false");
        QString why;
        QVERIFY(!tcpThrough(KillSwitchLab::kOutside, &why));

        close(root);
        // The service learns of the end once the connection is closed: a
        // call after that is taken, waited for only up to the hang guard.
        QTRY_COMPARE_WITH_TIMEOUT(call(*owner, "refreshKillSwitch false"), "true", ServiceInstallation::kWaitMs);
        QVERIFY2(tcpThrough(KillSwitchLab::kOutside, &why), qPrintable(why));
        QCOMPARE(lab.serviceTable(), QString());
        QCOMPARE(call(*owner, "isHeldBlockAnotherUsers"), "false");
    }

    // What only serves a client (the network check, the log it opened, the
    // routes it saved into its tunnel) ends with its user's last client: a
    // protection taken by nothing more is free again for the next user.
    void nothingLeftOnceTheOwnersClientEnded_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("answer");
        QTest::newRow("the network check") << "startNetworkCheck x y" << "true";
        QTest::newRow("the service's log") << "setLogsEnabled true" << "true";
        QTest::newRow("a route list")
                << QStringLiteral("routeAddList %1 %2").arg(KillSwitchLab::kTunnelResolver.toString(),
                                                            KillSwitchLab::kOutside.toString())
                << "1";
    }

    void nothingLeftOnceTheOwnersClientEnded()
    {
        QFETCH(QString, command);
        QFETCH(QString, answer);
        other = clientOf(&otherUser);
        QVERIFY(other);
        QCOMPARE(call(*other, command), answer);
        owner = clientOf(&ownerUser);
        QVERIFY(owner);
        QCOMPARE(call(*owner, "refreshKillSwitch true"), "false");
        close(other);
        // The service learns of the end once the connection is closed: a
        // call after that is taken, waited for only up to the hang guard.
        QTRY_COMPARE_WITH_TIMEOUT(call(*owner, "refreshKillSwitch true"), "true", ServiceInstallation::kWaitMs);
        QString why;
        QVERIFY(!tcpThrough(KillSwitchLab::kOutside, &why));
        QCOMPARE(call(*owner, "refreshKillSwitch false"), "true");
    }

    // The settle after one call of the owner, while another of its calls
    // is under way (a proxy core's start, held where it waits for the core),
    // frees nothing: another user's call is still refused, and the
    // machine's traffic stays as it is. Once the start is over, with nothing
    // left, the protection is free.
    void aSettleWhileACallIsUnderWayFreesNothing()
    {
        QVERIFY(useCore(ky::test::buildPath("KY_CORE_STANDIN_LIBRARY")));
        PausePoints pauses;
        QVERIFY(pauses.listen(pauseSocket()));
        const auto released = qScopeGuard([&pauses] { pauses.releaseAll(); });
        owner = clientOf(&ownerUser);
        QVERIFY(owner);
        owner->write(("hostile-xray " + coreDocument(corePort) + "\n").toLatin1());
        QVERIFY(owner->waitForBytesWritten(ServiceInstallation::kWaitMs));
        QCOMPARE(pauses.await(60000), QStringLiteral("core-start-hangs"));

        std::unique_ptr<ky::test::TestProcess> ownersOther = clientOf(&ownerUser);
        QVERIFY(ownersOther);
        QCOMPARE(call(*ownersOther, "startNetworkCheck x y"), "true");
        QCOMPARE(call(*ownersOther, "stopNetworkCheck"), "true");
        close(ownersOther);
        other = clientOf(&otherUser);
        QVERIFY(other);
        QCOMPARE(call(*other, "refreshKillSwitch true"), "false");
        QString why;
        QVERIFY2(tcpThrough(KillSwitchLab::kOutside, &why), qPrintable(why));

        // The stand-in core never reports its start: the start ends false.
        pauses.releaseAll();
        QCOMPARE(wordOf(ServiceInstallation::awaitReply(*owner, 60000)), "false");
        QCOMPARE(call(*other, "refreshKillSwitch true"), "true");
        QVERIFY(!tcpThrough(KillSwitchLab::kOutside, &why));
        QCOMPARE(call(*other, "refreshKillSwitch false"), "true");
    }

    // The service's state and log files are root's alone to read, and the
    // log a user opened is that user's: another user's clear leaves it whole.
    void theServicesFilesAreRootsAlone()
    {
        owner = clientOf(&ownerUser);
        QVERIFY(owner);
        QCOMPARE(call(*owner, "setLogsEnabled true"), "true");
        QCOMPARE(call(*owner, "refreshKillSwitch true"), "true");
        QCOMPARE(call(*owner, "prepareOwnedOpenVpnAdapter"), "true");
        other = clientOf(&otherUser);
        QVERIFY(other);
        // Refused, and written into the owner's log.
        QCOMPARE(call(*other, "refreshKillSwitch false"), "false");
        const qint64 logged = QFileInfo(serviceLog()).size();
        QVERIFY(logged > 0);
        QCOMPARE(call(*other, "clearLogs"), "true");
        QVERIFY(QFileInfo(serviceLog()).size() >= logged);

        const QString settings = installation.machineSettingsPath() + QStringLiteral("/machine-settings.conf");
        const QString ownerRecord = installation.root.filePath(QStringLiteral("state/owned-tap-owner"));
        for (const QString &file : { settings, ownerRecord, serviceLog() }) {
            QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
            QVERIFY2(!readableBy(otherUser, file), qPrintable(file));
            QCOMPARE(QFileInfo(file).permissions() & othersPermissions(), QFile::Permissions());
        }
        for (const QString &folder : { installation.machineSettingsPath(), QFileInfo(serviceLog()).path() })
            QCOMPARE(QFileInfo(folder).permissions() & othersPermissions(), QFile::Permissions());

        ownersAdapter.lease = ServiceInstallation::ask(*owner, "ownedOpenVpnAdapterState")
                                      .value("state").toObject().value("leaseId").toString();
        QCOMPARE(call(*owner, "releaseOwnedOpenVpnAdapterLease %LEASE%"), "true");
        QCOMPARE(call(*owner, "refreshKillSwitch false"), "true");
        QCOMPARE(call(*owner, "setLogsEnabled false"), "true");
    }

    // Root may lift any user's protection.
    void rootMayLiftIt_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("strict mode off") << int(Owner::Strict) << QStringList { "refreshKillSwitch false" };
        QTest::newRow("the connection's kill switch off and released")
                << int(Owner::Connected) << QStringList { "disableKillSwitch", "releaseKillSwitch" };
        QTest::newRow("the held block released") << int(Owner::HeldAfterTheTunnel) << QStringList { "releaseKillSwitch" };
        QTest::newRow("the IPv6 block lifted") << int(Owner::Ipv6Blocked) << QStringList { "StartRoutingIpv6" };
        QTest::newRow("the core stopped") << int(Owner::CoreRunning) << QStringList { "xrayStop" };
    }

    void rootMayLiftIt()
    {
        QFETCH(int, state);
        QFETCH(QStringList, commands);
        QVERIFY(ownerSets(Owner(state)));
        QCOMPARE(callsOfRoot(commands), QStringList(commands.size(), QStringLiteral("true")));
        QString why;
        if (Owner(state) == Owner::Ipv6Blocked) {
            QVERIFY2(ipv6Through(&why), qPrintable(why));
        } else if (Owner(state) == Owner::CoreRunning) {
            QVERIFY(!listening(corePort));
        } else {
            QCOMPARE(lab.serviceTable(), QString());
            QVERIFY2(tcpThrough(KillSwitchLab::kOutside, &why), qPrintable(why));
        }
    }

    // With nothing of A's left, the next user's call is taken, and that
    // user owns the protection from then on.
    void aFreeProtectionGoesToTheNextCaller_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("after strict mode off") << int(Owner::Strict);
        QTest::newRow("after the user's disconnect") << int(Owner::Connected);
        QTest::newRow("after the held block released") << int(Owner::HeldAfterTheTunnel);
        QTest::newRow("after the core stopped and the disconnect") << int(Owner::CoreRunning);
        QTest::newRow("after the IPv6 block lifted") << int(Owner::Ipv6Blocked);
    }

    void aFreeProtectionGoesToTheNextCaller()
    {
        QFETCH(int, state);
        QVERIFY(ownerSets(Owner(state)));
        for (const QString &command : ownersEnd(Owner(state)))
            QCOMPARE(call(*owner, command), "true");
        QCOMPARE(lab.serviceTable(), QString());

        other = clientOf(&otherUser);
        QVERIFY(other);
        QCOMPARE(call(*other, "refreshKillSwitch true"), "true");
        QString why;
        QVERIFY(!tcpThrough(KillSwitchLab::kOutside, &why));
        // Now B's: A may not lift it.
        QCOMPARE(call(*owner, "refreshKillSwitch false"), "false");
        QCOMPARE(call(*owner, "releaseKillSwitch"), "false");
        QVERIFY(!tcpThrough(KillSwitchLab::kOutside, &why));
        QCOMPARE(call(*other, "refreshKillSwitch false"), "true");
        QVERIFY2(tcpThrough(KillSwitchLab::kOutside, &why), qPrintable(why));
    }

    // Strict mode's stored choice is the owner's: another user's refused
    // call changes no stored setting, and a restart of the service keeps the
    // block and its owner.
    void anotherUsersRefusalChangesNothingStored()
    {
        QVERIFY(ownerSets(Owner::Strict));
        const auto stored = [this] {
            QStringList files;
            QDirIterator entries(installation.machineSettingsPath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (entries.hasNext()) {
                QFile file(entries.next());
                files << file.fileName() + ": " + (file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toHex()) : "?");
            }
            files.sort();
            return files;
        };
        const QStringList before = stored();
        QVERIFY(!before.isEmpty());
        other = clientOf(&otherUser);
        QVERIFY(other);
        QCOMPARE(call(*other, "refreshKillSwitch false"), "false");
        QCOMPARE(stored(), before);
        close(other);
        close(owner);

        ServiceInstallation::stop(service);
        QCOMPARE(service.exitCode(), 0);
        QVERIFY(installation.startService(service));
        QString why;
        QVERIFY2(!tcpThrough(KillSwitchLab::kOutside, &why), "the strict block went with the restart");
        other = clientOf(&otherUser);
        QVERIFY(other);
        QCOMPARE(call(*other, "refreshKillSwitch false"), "false");
        QVERIFY(!tcpThrough(KillSwitchLab::kOutside, &why));
        owner = clientOf(&ownerUser);
        QVERIFY(owner);
        QCOMPARE(call(*owner, "refreshKillSwitch false"), "true");
        QVERIFY2(tcpThrough(KillSwitchLab::kOutside, &why), qPrintable(why));
    }

    // The service's own sockets pass only where the connection lets any
    // socket pass: A's own proxy core reaches the allowed range while
    // connected, and nothing outside, neither then nor in strict mode.
    void theServicesCoreReachesOnlyWhatAnySocketMay_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("through");
        QTest::newRow("connected: the allowed range") << int(Owner::Connected) << "allowed range" << true;
        QTest::newRow("connected: the outside") << int(Owner::Connected) << "outside" << false;
        QTest::newRow("strict mode: the outside") << int(Owner::Strict) << "outside" << false;
    }

    void theServicesCoreReachesOnlyWhatAnySocketMay()
    {
        QFETCH(int, state);
        QFETCH(QString, destination);
        QFETCH(bool, through);
        QVERIFY(ownerSets(Owner(state)));
        QCOMPARE(call(*owner, "hostile-xray " + coreDocument(corePort)), "true");
        const QHostAddress to = destination == "outside" ? KillSwitchLab::kOutside : KillSwitchLab::kAllowedHost;
        QString why;
        QVERIFY2(throughTheCore(to, &why) == through, qPrintable(through ? why : QStringLiteral("got through")));
        QCOMPARE(call(*owner, "xrayStop"), "true");
    }
};

// The rows that meet logind lay its records in a /run/systemd of the test's
// own, which the service it starts reads; where that cannot be made, they
// say why.
int main(int argc, char **argv)
{
    const std::string logindUnavailable = ownLogindRecordsFolder();
    QCoreApplication app(argc, argv);
    TestProtectionOwner test(QString::fromStdString(logindUnavailable));
    return QTest::qExec(&test, argc, argv);
}
#include "tst_protectionowner.moc"
