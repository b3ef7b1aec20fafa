/*
 * Feeds fixed listing text to the container parser and fixed server records to the install
 * controller, then checks what comes back. Parser results are flattened to strings by describe()
 * so that table rows can state them as text. The tests that need a controller fill a local
 * SettingsFixture and pass pointers to its two repositories into InstallController, so the fixture
 * has to be declared before the controller and outlive it. Outcomes are read from return codes,
 * out parameters, the stored list and signal spies.
 */
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

#include "client/servers/controllers/installcontroller.h"
#include "client/servers/controllers/runningcontainers.h"
#include "common/core/containerprops.h"
#include "serverrecords.h"
#include "settingsfixture.h"

using namespace corvel;

namespace {

using Found = runningcontainers::Found;

// "name port transport" of each container found.
QStringList describe(const QList<Found> &found)
{
    // The order of the input is kept, so the comparisons made with this list also check the order
    // in which the parser returns containers. A transport other than Tcp is printed as udp.
    QStringList lines;
    for (const Found &one : found)
        lines << QStringLiteral("%1 %2 %3")
                     .arg(ContainerProps::containerToString(one.container))
                     .arg(one.port)
                     .arg(one.transportProto == TransportProto::Tcp ? "tcp" : "udp");
    return lines;
}

// An empty secret still writes the password key, with an empty string as its value. The tests use
// that for a server that cannot be logged in to.
QJsonObject selfHostedAt(const QString &host, int port, const QString &user, const QString &secret)
{
    return QJsonObject{{"hostName", host}, {"userName", user}, {"password", secret}, {"port", port}};
}

} // namespace

// What the install controller decides without a server: which running
// containers a server's list shows, which stored server a new one would
// repeat, the empty server it stores, and what it refuses before sending
// anything. The work against a server is in tst_installcontrollerlab.
class TestInstallController : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs runningContainers() once for each row added here. An input line is a container
    // name, a space and then comma-separated port entries such as host:port->port/protocol.
    void runningContainers_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("found");
        // Both address families publish the same port, and one entry is expected, not two.
        QTest::newRow("IPv4 and IPv6")
            << "corvel-xray 0.0.0.0:443->443/tcp, [::]:443->443/tcp\n" << QStringList{"corvel-xray 443 tcp"};
        // The host side of the mapping counts: 8443 is expected, not the container's 443, and the
        // later 8080->80 mapping adds nothing.
        QTest::newRow("another host port")
            << "corvel-tproxy 0.0.0.0:8443->443/tcp, [::]:8443->443/tcp, 0.0.0.0:8080->80/tcp\n"
            << QStringList{"corvel-tproxy 8443 tcp"};
        QTest::newRow("udp") << "corvel-openvpn 0.0.0.0:1194->1194/udp\n" << QStringList{"corvel-openvpn 1194 udp"};
        // With no arrow in the entry, the container's own port, 80, is the one reported.
        QTest::newRow("Tor site without a published port")
            << "corvel-torwebsite 80/tcp\n" << QStringList{"corvel-torwebsite 80 tcp"};
        // Both transports are exposed on 53, yet a single udp entry is expected.
        QTest::newRow("DNS without a published port")
            << "corvel-dns 53/udp, 53/tcp\n" << QStringList{"corvel-dns 53 udp"};
        // A recognised name alone is not enough: corvel-xray is found in other rows, but without a
        // port entry it is left out.
        QTest::newRow("no ports at all") << "corvel-torwebsite \ncorvel-xray \n" << QStringList{};
        // The name has to match as a whole. Accepting a prefix would report this container as
        // corvel-xray.
        QTest::newRow("unknown name") << "corvel-xray-old 0.0.0.0:443->443/tcp\n" << QStringList{};
        QTest::newRow("a user's container") << "mycorvelblog 0.0.0.0:8081->80/tcp\n" << QStringList{};
        QTest::newRow("unsupported kinds")
            << "corvel-openvpn-cloak 0.0.0.0:443->443/tcp\ncorvel-shadowsocks 0.0.0.0:6789->6789/tcp\n"
            << QStringList{};
        QTest::newRow("WireGuard family")
            << "corvel-wireguard 0.0.0.0:51820->51820/udp\ncorvel-cwg 0.0.0.0:55424->55424/udp\n"
               "corvel-cwg2 0.0.0.0:55425->55425/udp\n"
            << QStringList{};
        // An unmanaged first name hides the rest of its line.
        QTest::newRow("unsupported line with a Tor name")
            << "corvel-openvpn-cloak 0.0.0.0:443->443/tcp corvel-torwebsite 80/tcp\n" << QStringList{};
        // 70000 is above 65535. The container stays in the list with port 0; it is neither dropped
        // nor given the wrapped value 4464.
        QTest::newRow("port out of range")
            << "corvel-sftp 0.0.0.0:70000->22/tcp\n" << QStringList{"corvel-sftp 0 tcp"};
        QTest::newRow("port without digits") << "corvel-sftp 0.0.0.0:->22/tcp\n" << QStringList{"corvel-sftp 0 tcp"};
        // Forty nines overflow every built-in integer type, and the result has to be the same port
        // 0 as for a missing number.
        QTest::newRow("port of many digits")
            << "corvel-sftp 0.0.0.0:" + QString(40, '9') + "->22/tcp\n" << QStringList{"corvel-sftp 0 tcp"};
        // The later line wins in both value and place: port 2223 replaces 2222, and corvel-sftp
        // now comes after corvel-xray.
        QTest::newRow("listed twice: the last line")
            << "corvel-sftp 0.0.0.0:2222->22/tcp\ncorvel-xray 0.0.0.0:443->443/tcp\ncorvel-sftp 0.0.0.0:2223->22/tcp\n"
            << QStringList{"corvel-xray 443 tcp", "corvel-sftp 2223 tcp"};
        // The last line holds a known name, but not as its first word, so it must not count.
        QTest::newRow("garbage and errors")
            << "sudo: docker: command not found\n\n\x01\x02 ->/tcp\n:::->\ncorvel\n-> corvel-xray\n"
            << QStringList{};
        // The carriage return must not end up as part of the protocol or hide the entry.
        QTest::newRow("carriage returns")
            << "corvel-xray 0.0.0.0:443->443/tcp\r\n" << QStringList{"corvel-xray 443 tcp"};
    }

    void runningContainers()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, found);
        QCOMPARE(describe(runningcontainers::parse(output)), found);
    }

    void runningContainersInAHugeList()
    {
        // A MiB of lines: garbage, unknown names, one container listed many
        // times and one line far longer than Docker prints.
        QString output;
        // The remainder keeps the corvel-sftp ports between 1000 and 60999, so those lines are
        // valid. In the junk lines one arg() call fills both %1 places, so i = 1 gives junk-1 and
        // port 1.
        for (int i = 0; output.size() < 1024 * 1024; ++i)
            output += i % 3 == 0 ? QStringLiteral("corvel-sftp 0.0.0.0:%1->22/tcp\n").arg(1000 + i % 60000)
                                 : QStringLiteral("junk-%1 0.0.0.0:%1->80/tcp corvel corvel-\n").arg(i);
        // A word of 65536 characters separates the name from its port. The count of two below
        // expects no entry from this line.
        output += "corvel-socks5proxy " + QString(64 * 1024, 'x') + " 0.0.0.0:1080->1080/tcp\n";
        output += "corvel-xray 0.0.0.0:443->443/tcp\n";
        const QList<Found> found = runningcontainers::parse(output);
        // Thousands of corvel-sftp lines collapse into one entry. It comes first because its last
        // line stands before the corvel-xray line.
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.at(0).container, DockerContainer::Sftp);
        QCOMPARE(found.at(1).container, DockerContainer::Xray);
    }

    void existingServer_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("index");
        // Stored: a gateway, a self-hosted server without a password, then
        // 203.0.113.5:22 (root) and box.example:2222 (admin).
        QTest::newRow("same host and port, another user") << "203.0.113.5" << 22 << true << 2;
        QTest::newRow("the second server") << "box.example" << 2222 << true << 3;
        QTest::newRow("another port") << "203.0.113.5" << 2222 << false << -1;
        // The host is compared exactly, letter case included, so this spelling does not match
        // box.example.
        QTest::newRow("host case differs") << "BOX.example" << 2222 << false << -1;
        // Host and port equal those of a stored record, so only the empty password keeps it from
        // matching.
        QTest::newRow("a record without a password") << "host.example" << 22 << false << -1;
        QTest::newRow("no match") << "198.51.100.1" << 22 << false << -1;
    }

    void existingServer()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, exists);
        QFETCH(int, index);
        SettingsFixture settings;
        QVERIFY(!settings.add(records::gateway()).isEmpty());
        // Without a password it is no server the client can log in to.
        QVERIFY(!settings.add(selfHostedAt("host.example", 22, "root", QString())).isEmpty());
        QVERIFY(!settings.add(selfHostedAt("203.0.113.5", 22, "root", "pw")).isEmpty());
        QVERIFY(!settings.add(selfHostedAt("box.example", 2222, "admin", "pw")).isEmpty());
        QCOMPARE(settings.servers.serversCount(), 4);
        InstallController installer(&settings.servers, &settings.settings);

        // Starting from 7, which is no valid index here, shows that the call writes -1 itself when
        // nothing matches.
        int serverIndex = 7;
        // Neither the user nor the password equals a stored one, so a match can rest only on host
        // and port.
        QCOMPARE(installer.isServerAlreadyExists({host, "someone-else", "secret", port}, serverIndex), exists);
        QCOMPARE(serverIndex, index);
    }

    void emptyServer()
    {
        SettingsFixture settings;
        InstallController installer(&settings.servers, &settings.settings);
        QSignalSpy appended(&installer, &InstallController::clientAppendRequested);
        const ServerCredentials credentials{"203.0.113.8", "admin", "pw", 2200};
        installer.addEmptyServer(credentials);
        // Adding the same credentials again is not refused here; a second record with its own
        // number is expected. Finding repeats is left to isServerAlreadyExists().
        installer.addEmptyServer(credentials);

        QCOMPARE(settings.servers.serversCount(), 2);
        const auto first = settings.servers.selfHostedServer(settings.servers.serverIdAt(0));
        const auto second = settings.servers.selfHostedServer(settings.servers.serverIdAt(1));
        // Both lookups must have succeeded before they are dereferenced below; QVERIFY leaves the
        // test if one did not.
        QVERIFY(first && second);
        QCOMPARE(first->description, "Server 1");
        QCOMPARE(second->description, "Server 2");
        QCOMPARE(first->credentials(), credentials);
        QVERIFY(first->containers.isEmpty());
        QCOMPARE(first->defaultContainer, DockerContainer::None);
        // The first server added stays the default after the second one is stored.
        QCOMPARE(settings.servers.defaultServerId(), settings.servers.serverIdAt(0));
        QCOMPARE(appended.count(), 0);
    }

    // Refused before any connection: a test address that nothing answers
    // would otherwise end in an SSH error, not in these codes.
    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("operation");
        // The container kind travels through the table as an int and is cast back in the test.
        QTest::addColumn<int>("container");
        QTest::addColumn<ErrorCode>("expected");
        const int xray = int(DockerContainer::Xray);
        // Two operations times three families give six rows, each expecting the refusal by
        // container kind.
        for (const char *operation : {"install server", "install container"})
            for (DockerContainer family : {DockerContainer::Cwg, DockerContainer::Cwg2, DockerContainer::WireGuard})
                QTest::addRow("%s, %s", operation, qPrintable(ContainerProps::containerToString(family)))
                    << operation << int(family) << ErrorCode::NotSupportedOnThisPlatform;
        // Xray is not one of the refused families above, so from here on the error has to come
        // from the server data. The scan rows carry it only to fill the column.
        QTest::newRow("install server without a user") << "install server, no user" << xray << ErrorCode::InternalError;
        QTest::newRow("install server on port 0") << "install server, port 0" << xray << ErrorCode::InternalError;
        QTest::newRow("install container, unknown id")
            << "install container, unknown" << xray << ErrorCode::InternalError;
        QTest::newRow("install container, gateway") << "install container, gateway" << xray << ErrorCode::InternalError;
        QTest::newRow("scan, unknown id") << "scan, unknown" << xray << ErrorCode::InternalError;
        QTest::newRow("scan, gateway") << "scan, gateway" << xray << ErrorCode::InternalError;
        QTest::newRow("scan, no password") << "scan, no password" << xray << ErrorCode::InternalError;
    }

    void refusedBeforeSending()
    {
        QFETCH(QString, operation);
        QFETCH(int, container);
        QFETCH(ErrorCode, expected);
        SettingsFixture settings;
        const QString gateway = settings.add(records::gateway());
        const QString stored = settings.add(selfHostedAt("192.0.2.1", 22, "root", "pw"));
        const QString noPassword = settings.add(selfHostedAt("192.0.2.2", 22, "root", QString()));
        QVERIFY(!gateway.isEmpty() && !stored.isEmpty() && !noPassword.isEmpty());
        // Taken after the three servers are stored, so the comparison at the end shows only what
        // the refused operation changed.
        const QByteArray before = settings.store.value(SecureServersRepository::kServersListKey).toByteArray();
        InstallController installer(&settings.servers, &settings.settings);
        QSignalSpy appended(&installer, &InstallController::clientAppendRequested);

        const auto c = DockerContainer(container);
        // Starts as true so that the later check for false proves the controller reset it on
        // refusal.
        bool installed = true;
        ErrorCode error = ErrorCode::NoError;
        // The names must match the table rows exactly; one without a branch ends in QFAIL instead
        // of passing unnoticed.
        if (operation == "install server")
            error = installer.installServer({"192.0.2.1", "root", "pw", 22}, c, 443, TransportProto::Tcp, installed);
        else if (operation == "install server, no user")
            error = installer.installServer({"192.0.2.1", "", "pw", 22}, c, 443, TransportProto::Tcp, installed);
        else if (operation == "install server, port 0")
            error = installer.installServer({"192.0.2.1", "root", "pw", 0}, c, 443, TransportProto::Tcp, installed);
        else if (operation == "install container")
            error = installer.installContainer(stored, c, 443, TransportProto::Tcp, installed);
        else if (operation == "install container, unknown")
            error = installer.installContainer("unknown", c, 443, TransportProto::Tcp, installed);
        else if (operation == "install container, gateway")
            error = installer.installContainer(gateway, c, 443, TransportProto::Tcp, installed);
        else if (operation == "scan, unknown")
            error = installer.scanServerForInstalledContainers("unknown");
        else if (operation == "scan, gateway")
            error = installer.scanServerForInstalledContainers(gateway);
        else if (operation == "scan, no password")
            error = installer.scanServerForInstalledContainers(noPassword);
        else
            QFAIL("unknown operation");

        QCOMPARE(error, expected);
        // Scans don't receive this flag, so it would still be true for them.
        if (operation.startsWith("install"))
            QCOMPARE(installed, false);
        QCOMPARE(settings.store.value(SecureServersRepository::kServersListKey).toByteArray(), before);
        QCOMPARE(appended.count(), 0);
    }

    void adminClientName()
    {
        // The product name depends on the machine running the test, so the expected text is built
        // at run time.
        QCOMPARE(InstallController::adminClientName(), "Admin [" + QSysInfo::prettyProductName() + "]");
    }
};

// Runs on QCoreApplication, so no display is needed. The moc include below is required because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestInstallController)
#include "tst_installcontroller.moc"
