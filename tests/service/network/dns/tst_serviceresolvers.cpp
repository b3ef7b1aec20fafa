#include <QProcess>
#include <QTest>

#include <csignal>

#include "platform/network/interfacednsstore.h"
#include "platform/network/linuxroutetable.h"
#include "tests/platform/network/testnetworknamespace.h"
#include "tests/service/host/serviceinstallation.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

// The running service sets and gives back an interface's resolvers on the
// machine, through the settings function over the DNS store. The interface is
// the client's own tunnel: the link the service makes for its tun2socks (a
// stand-in that only holds it), in a network namespace of the test's own.
class TestServiceResolvers : public QObject
{
    Q_OBJECT

private:
    static inline const QString kTunnel = QStringLiteral("kyres0");
    ServiceInstallation installation;
    TestNetworkNamespace space { QStringLiteral("resolvers") };

    QString records() const { return installation.root.filePath(QStringLiteral("records")); }
    QString dnsStore() const { return installation.root.filePath(QStringLiteral("interface-dns")); }

    bool drive(const QStringList &commands)
    {
        const QList<QJsonObject> replies = installation.drive(installation.driverPath(), QStringList { "connect" } + commands);
        return replies.size() == commands.size() + 1 && replies.last().value("ok").toBool()
            && replies.last().value("result").toBool();
    }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            KY_FIXTURE_UNAVAILABLE("the service makes the tunnel's link only as root");
        if (const QString error = space.enter(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        if (!installation.create() || !QDir().mkpath(records())
            || !QFile::setPermissions(records(), QFile::Permissions(0x7777))
            || !installation.addProgram(QStringLiteral(KY_STANDIN_PROGRAM), QStringLiteral("tun2socks")))
            KY_FIXTURE_UNAVAILABLE("cannot lay out the test installation folder");
        installation.extraEnvironment.insert(QStringLiteral("KY_STANDIN_MODE"), QStringLiteral("wait"));
        installation.extraEnvironment.insert(QStringLiteral("KY_STANDIN_RECORD_DIR"), records());
        // The service's DNS store finds its folder through the environment
        // the service inherits.
        qputenv("KY_INTERFACE_DNS_DIR", dnsStore().toUtf8());
    }

    void resolversReachTheMachine()
    {
        const QUuid guid = corvel::LinuxRouteTable::guidForLinkName(kTunnel);
        const corvel::InterfaceDnsStore store(dnsStore());

        ky::test::TestProcess service;
        QVERIFY(installation.startService(service));
        QVERIFY(drive({ "tunnel " + kTunnel, "updateResolvers " + kTunnel + " 192.0.2.53 fd00::53" }));
        QCOMPARE(store.servers(guid), QList<QHostAddress>{ QHostAddress("192.0.2.53") });
        QCOMPARE(store.ipv6Servers(guid), QList<QHostAddress>{ QHostAddress("fd00::53") });

        QVERIFY(drive({ "restoreResolvers" }));
        QVERIFY(store.servers(guid).isEmpty());
        QVERIFY(store.ipv6Servers(guid).isEmpty());

        ::kill(pid_t(service.processId()), SIGTERM);
        QVERIFY(service.waitForFinished(ServiceInstallation::kWaitMs));
        QCOMPARE(service.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestServiceResolvers)
#include "tst_serviceresolvers.moc"
