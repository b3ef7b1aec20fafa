#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sched.h>
#include <sys/mount.h>

#include "tests/platform/network/testnetworknamespace.h"
#include "tests/service/host/serviceinstallation.h"
#include "tests/support/buildpath.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/sandbox/ownresolverfile.h"
#include "tests/support/process/testprocess.h"

// The running service sets and gives back a link's resolvers on the machine,
// where the machine's programs read them: here the resolver file of a mount
// namespace of the test's own. The link is the client's own tunnel: the link
// the service makes for its tun2socks (a stand-in that only holds it), in a
// network namespace of the test's own.
class TestServiceResolvers : public QObject
{
    Q_OBJECT

private:
    static inline const QString kTunnel = QStringLiteral("kyres0");
    ServiceInstallation installation;
    TestNetworkNamespace space { QStringLiteral("resolvers") };
    QTemporaryDir resolverDir;
    static inline const QByteArray kUserResolvers = QByteArrayLiteral("nameserver 198.51.100.1\n");

    QString records() const { return installation.root.filePath(QStringLiteral("records")); }


    // The service gets a resolver file of the test's own: the test's mount
    // namespace, with a file of its own on /etc/resolv.conf.
    QString ownResolverFile()
    {
        const QString own = resolverDir.filePath(QStringLiteral("resolv.conf"));
        if (!resolverDir.isValid())
            return QStringLiteral("cannot make a folder for %1").arg(own);
        if (QString error = ownresolverfile::place(own, kUserResolvers); !error.isEmpty())
            return error;
        installation.extraEnvironment.insert(QStringLiteral("KY_RESOLVER_STATE_DIR"), resolverDir.filePath("state"));
        installation.extraEnvironment.insert(QStringLiteral("KY_RESOLVER_TEST_FILE"), own);
        return {};
    }

    // Each command's answer is true, from a client kept running: what its
    // tunnel set goes once it ends.
    static bool drive(QProcess &client, const QStringList &commands)
    {
        for (const QString &command : commands) {
            const QJsonObject reply = ServiceInstallation::ask(client, command);
            const QString answer = reply.contains("started") ? QStringLiteral("started") : QStringLiteral("result");
            if (!reply.value("ok").toBool() || (reply.contains(answer) && !reply.value(answer).toBool()))
                return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        if (::geteuid() != 0)
            KY_FIXTURE_UNAVAILABLE("the service makes the tunnel's link only as root");
        if (const QString error = space.enter(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        if (const QString error = ownResolverFile(); !error.isEmpty())
            KY_FIXTURE_UNAVAILABLE(error);
        if (!installation.create() || !QDir().mkpath(records())
            || !QFile::setPermissions(records(), QFile::Permissions(0x7777))
            || !installation.addProgram(ky::test::buildPath("KY_STANDIN_PROGRAM"), QStringLiteral("tun2socks")))
            KY_FIXTURE_UNAVAILABLE("cannot lay out the test installation folder");
        installation.extraEnvironment.insert(QStringLiteral("KY_STANDIN_MODE"), QStringLiteral("wait"));
        installation.extraEnvironment.insert(QStringLiteral("KY_STANDIN_RECORD_DIR"), records());
    }

    void resolversReachTheMachine()
    {
        ky::test::TestProcess service;
        QVERIFY(installation.startService(service));
        ky::test::TestProcess client;
        QVERIFY(installation.openDriver(client));
        QVERIFY(drive(client, { "connect", "tunnel " + kTunnel, "updateResolvers " + kTunnel + " 192.0.2.53 fd00::53" }));
        QVERIFY2(ownresolverfile::read().contains("nameserver 192.0.2.53\n"), ownresolverfile::read().constData());
        QVERIFY2(ownresolverfile::read().contains("nameserver fd00::53\n"), ownresolverfile::read().constData());
        QVERIFY(!ownresolverfile::read().contains("198.51.100.1"));

        QVERIFY(drive(client, { "restoreResolvers" }));
        QCOMPARE(ownresolverfile::read(), kUserResolvers);
        client.closeWriteChannel();
        QVERIFY(client.waitForFinished(ServiceInstallation::kWaitMs));

        ::kill(pid_t(service.processId()), SIGTERM);
        QVERIFY(service.waitForFinished(ServiceInstallation::kWaitMs));
        QCOMPARE(service.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestServiceResolvers)
#include "tst_serviceresolvers.moc"
