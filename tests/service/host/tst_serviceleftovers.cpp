#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <unistd.h>

#include "loopbackports.h"
#include "serviceinstallation.h"
#include "tests/platform/network/testnetworknamespace.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"
#include "tests/support/sandbox/ownresolverfile.h"

// What a client's tunnel leaves on the machine goes when nobody is left to
// take it back: the client killed (its connection closed, as SIGKILL closes
// it), the tunnel's process ended, the service stopped. The running service
// with its real proxy core (Debian's engine behind the product's library),
// the link it makes for a tun2socks of the client's (a stand-in that only
// holds it), the rule for the tunnel's address in the kernel and the
// resolver file of a mount namespace of the test's own, all in a network
// namespace of the test's own with an uplink of its own.
namespace {

const QString kLink = QStringLiteral("kyleft0");
const QString kTunnelAddress = QStringLiteral("10.255.0.2");
const QString kTunnelResolver = QStringLiteral("10.255.255.53");
const QByteArray kUserResolvers = QByteArrayLiteral("nameserver 198.51.100.1\n");
// The priority (and table) of the rule for a tunnel's address.
const QString kRulePriority = QStringLiteral("19280");
constexpr int kGoneWithinMs = 15000;

// A proxy core in the client's form: a SOCKS inbound on loopback and a VLESS
// server in the documentation range, never dialled.
QString coreDocument(int port)
{
    const QJsonObject inbound { { "tag", "ky-socks" }, { "protocol", "socks" }, { "listen", "127.0.0.1" },
                                { "port", port },
                                { "settings", QJsonObject { { "auth", "password" },
                                                            { "accounts", QJsonArray { QJsonObject {
                                                                    { "user", "kyuser01" },
                                                                    { "pass", "kypassword012345" } } } } } } };
    const QJsonObject user { { "id", "b831381d-6324-4d53-ad4f-8cda48b30811" }, { "encryption", "none" } };
    const QJsonObject server { { "address", "192.0.2.9" }, { "port", 443 }, { "users", QJsonArray { user } } };
    const QJsonObject proxy { { "tag", "proxy" },
                              { "protocol", "vless" },
                              { "settings", QJsonObject { { "vnext", QJsonArray { server } } } },
                              { "streamSettings", QJsonObject { { "network", "tcp" } } } };
    const QJsonObject document { { "inbounds", QJsonArray { inbound } }, { "outbounds", QJsonArray { proxy } } };
    return QString::fromLatin1(QJsonDocument(document).toJson(QJsonDocument::Compact).toBase64());
}

using loopbackports::freePort;
using loopbackports::listening;

// The rules of the tunnel address's priority, as `ip rule` prints them.
QString tunnelRules()
{
    ky::test::TestProcess ip;
    ip.start(QStringLiteral("ip"), { "-4", "rule", "show", "priority", kRulePriority });
    if (!ip.waitForFinished(ServiceInstallation::kWaitMs) || ip.exitCode() != 0)
        return QStringLiteral("ip rule cannot be read");
    return QString::fromLocal8Bit(ip.readAllStandardOutput()).trimmed();
}

// A child of that process running that program (its name as the kernel
// keeps it), or 0.
pid_t childRunning(qint64 parent, const QByteArray &name)
{
    QDirIterator entries(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        bool isPid = false;
        const pid_t pid = pid_t(entries.fileName().toInt(&isPid));
        if (!isPid)
            continue;
        QFile stat(entries.filePath() + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.mid(open + 1, close - open - 1) == name && rest.size() > 1 && rest.at(1).toLongLong() == parent)
            return pid;
    }
    return 0;
}

} // namespace

class TestServiceLeftovers : public QObject
{
    Q_OBJECT

    TestNetworkNamespace space { QStringLiteral("leftovers") };
    QTemporaryDir resolverDir;
    ServiceInstallation installation;
    ky::test::TestProcess service;
    QString unavailable;

    QString records() const { return installation.root.filePath(QStringLiteral("records")); }

    QString prepare()
    {
        if (::geteuid() != 0)
            return QStringLiteral("the service makes the tunnel's link and rules only as root");
        if (QString error = space.enter(); !error.isEmpty())
            return error;
        // The core's sockets leave through the uplink's gateway.
        if (!space.ipBatch("link add kyleftup type veth peer name kyleftgw\nlink set kyleftgw up\n"
                           "addr add 192.0.2.2/24 dev kyleftup\nlink set kyleftup up\n"
                           "route add default via 192.0.2.1\n"))
            return QStringLiteral("no uplink in the test's namespace");
        if (!QFile::exists(QStringLiteral("/usr/bin/v2ray")))
            return QStringLiteral("the proxy engine /usr/bin/v2ray is not installed (scripts/deps.sh test)");
        const QString own = resolverDir.filePath(QStringLiteral("resolv.conf"));
        if (!resolverDir.isValid())
            return QStringLiteral("no folder for the resolver file");
        if (QString error = ownresolverfile::place(own, kUserResolvers); !error.isEmpty())
            return error;
        installation.extraEnvironment.insert(QStringLiteral("KY_RESOLVER_STATE_DIR"), resolverDir.filePath("state"));
        installation.extraEnvironment.insert(QStringLiteral("KY_RESOLVER_TEST_FILE"), own);
        if (!installation.create() || !QDir().mkpath(records())
            || !QFile::setPermissions(records(), QFile::Permissions(0x7777))
            || !installation.addProgram(ky::test::buildPath("KY_STANDIN_PROGRAM"), QStringLiteral("tun2socks")))
            return QStringLiteral("cannot lay out the test installation folder");
        installation.extraEnvironment.insert(QStringLiteral("KY_STANDIN_MODE"), QStringLiteral("wait"));
        installation.extraEnvironment.insert(QStringLiteral("KY_STANDIN_RECORD_DIR"), records());
        return {};
    }

    bool serving()
    {
        return service.state() == QProcess::Running || installation.startService(service);
    }

    // The client program, connected.
    std::unique_ptr<ky::test::TestProcess> client() const
    {
        auto driver = std::make_unique<ky::test::TestProcess>();
        if (!installation.openDriver(*driver)
            || !ServiceInstallation::ask(*driver, QStringLiteral("connect")).value("ok").toBool())
            return nullptr;
        return driver;
    }

    static QString answer(QProcess &driver, const QString &command)
    {
        const QJsonObject reply = ServiceInstallation::ask(driver, command, 60000);
        if (reply.contains("started"))
            return reply.value("started").toBool() ? QStringLiteral("started") : QStringLiteral("refused");
        if (!reply.value("ok").toBool())
            return QStringLiteral("no answer: ") + QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
        return reply.value("result").toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }

    // The client's tunnel as the product sets it up: tun2socks on its link,
    // the link's address with its rule, the link's resolvers.
    static QString setUpTunnel(QProcess &driver)
    {
        if (const QString started = answer(driver, "tunnel " + kLink); started != "started")
            return started;
        // The link is brought up once its tun2socks runs.
        if (!QTest::qWaitFor([] { return linkShown().contains(",UP"); }, ServiceInstallation::kWaitMs))
            return QStringLiteral("the link is not up: ") + linkShown();
        const QStringList steps { "hostile-createTun " + kLink + ' ' + kTunnelAddress,
                                  "updateResolvers " + kLink + ' ' + kTunnelResolver };
        QStringList answers;
        for (const QString &step : steps)
            answers << answer(driver, step);
        return answers == QStringList { "true", "true" } ? QString() : answers.join(QStringLiteral(", "));
    }

    static QString linkShown()
    {
        ky::test::TestProcess ip;
        ip.start(QStringLiteral("ip"), { "link", "show", kLink });
        return ip.waitForFinished(ServiceInstallation::kWaitMs) ? QString::fromLocal8Bit(ip.readAllStandardOutput())
                                                                 : QString();
    }

    static void kill(std::unique_ptr<ky::test::TestProcess> &driver)
    {
        ::kill(pid_t(driver->processId()), SIGKILL);
        driver->waitForFinished(ServiceInstallation::kWaitMs);
        driver.reset();
    }

    static void quit(std::unique_ptr<ky::test::TestProcess> &driver)
    {
        driver->closeWriteChannel();
        if (!driver->waitForFinished(ServiceInstallation::kWaitMs))
            driver->kill();
        driver->waitForFinished(ServiceInstallation::kWaitMs);
        driver.reset();
    }

    static bool tunnelsSettingsInPlace()
    {
        return ownresolverfile::read().contains(("nameserver " + kTunnelResolver).toLatin1())
            && tunnelRules().contains("from " + kTunnelAddress);
    }

    // Empty once the machine's resolvers are back and no rule of the
    // tunnel's priority is left, else what is left.
    static QString whatIsLeft()
    {
        QStringList left;
        if (ownresolverfile::read() != kUserResolvers)
            left << QStringLiteral("the resolver file: ") + QString::fromLatin1(ownresolverfile::read());
        if (const QString rules = tunnelRules(); !rules.isEmpty())
            left << QStringLiteral("rules: ") + rules;
        return left.join(QStringLiteral("; "));
    }

private slots:
    void initTestCase()
    {
        unavailable = prepare();
    }

    void init()
    {
        if (!unavailable.isEmpty())
            KY_FIXTURE_UNAVAILABLE(unavailable);
        QVERIFY(serving());
    }

    void cleanupTestCase()
    {
        if (service.state() == QProcess::Running)
            ServiceInstallation::stop(service);
    }

    // The proxy core a client connection asked for ends once that
    // connection is closed; a core another connection started in its place
    // is that one's, and ends only with it.
    void aCoreEndsWithTheConnectionThatAskedForIt()
    {
        const int port = freePort();
        std::unique_ptr<ky::test::TestProcess> first = client();
        QVERIFY(first);
        QCOMPARE(answer(*first, "hostile-xray " + coreDocument(port)), "true");
        QVERIFY(listening(port));
        QVERIFY(childRunning(service.processId(), "v2ray") != 0);
        kill(first);
        QTRY_VERIFY_WITH_TIMEOUT(childRunning(service.processId(), "v2ray") == 0, kGoneWithinMs);
        QVERIFY(!listening(port));

        first = client();
        std::unique_ptr<ky::test::TestProcess> second = client();
        QVERIFY(first && second);
        QCOMPARE(answer(*first, "hostile-xray " + coreDocument(port)), "true");
        const int secondPort = freePort();
        QCOMPARE(answer(*second, "hostile-xray " + coreDocument(secondPort)), "true");
        kill(first);
        // Nothing tells when the service has handled an end that changes
        // nothing: the core is looked at for as long as an end takes.
        QTest::qWait(3000);
        QVERIFY2(listening(secondPort), "the core of the connection that started it last went with another's end");
        kill(second);
        QTRY_VERIFY_WITH_TIMEOUT(!listening(secondPort), kGoneWithinMs);
    }

    // What the client's tunnel set on its link (the link's resolvers, the
    // rule for the tunnel's address) goes once nobody can take it back.
    void theTunnelsSettingsGoWhenItEnds_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("the client killed") << "client killed";
        QTest::newRow("the client killed, a new client's disconnect") << "new client disconnects";
        QTest::newRow("the tunnel's process killed") << "tun2socks killed";
        QTest::newRow("the service stopped") << "service stopped";
    }

    void theTunnelsSettingsGoWhenItEnds()
    {
        QFETCH(QString, end);
        std::unique_ptr<ky::test::TestProcess> driver = client();
        QVERIFY(driver);
        auto ended = qScopeGuard([&driver] {
            if (driver)
                quit(driver);
        });
        QCOMPARE(setUpTunnel(*driver), QString());
        QVERIFY2(tunnelsSettingsInPlace(), qPrintable(whatIsLeft()));

        if (end == "client killed") {
            kill(driver);
        } else if (end == "new client disconnects") {
            kill(driver);
            driver = client();
            QVERIFY(driver);
            QCOMPARE(answer(*driver, "releaseKillSwitch"), "true");
        } else if (end == "tun2socks killed") {
            const pid_t tunnel = childRunning(service.processId(), "tun2socks");
            QVERIFY(tunnel != 0);
            QCOMPARE(::kill(tunnel, SIGKILL), 0);
        } else {
            ServiceInstallation::stop(service);
            QCOMPARE(service.exitStatus(), QProcess::NormalExit);
            QCOMPARE(service.exitCode(), 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(whatIsLeft(), QString(), kGoneWithinMs);
    }

    // A client started again after its killed run makes its tunnel's link
    // again under the same name: its resolvers are set at the first try.
    void aClientStartedAgainSetsItsTunnelAtOnce()
    {
        std::unique_ptr<ky::test::TestProcess> killed = client();
        QVERIFY(killed);
        QCOMPARE(setUpTunnel(*killed), QString());
        kill(killed);
        std::unique_ptr<ky::test::TestProcess> again = client();
        QVERIFY(again);
        const auto ended = qScopeGuard([&again] { quit(again); });
        QCOMPARE(setUpTunnel(*again), QString());
        QVERIFY2(tunnelsSettingsInPlace(), qPrintable(whatIsLeft()));
        QCOMPARE(answer(*again, "restoreResolvers"), "true");
        QCOMPARE(answer(*again, "hostile-deleteTun " + kLink), "true");
        QCOMPARE(whatIsLeft(), QString());
    }

    // A rule of the tunnel address's priority that a run which died left
    // goes when the service starts.
    void aStartRemovesTheRulesADeadRunLeft()
    {
        ServiceInstallation::stop(service);
        QVERIFY(space.run("rule add from 10.255.0.9 lookup 19280 priority 19280"));
        QVERIFY(!tunnelRules().isEmpty());
        QVERIFY(installation.startService(service));
        QCOMPARE(tunnelRules(), QString());
    }
};

QTEST_GUILESS_MAIN(TestServiceLeftovers)
#include "tst_serviceleftovers.moc"
