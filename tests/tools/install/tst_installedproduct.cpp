#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/client/connection/openvpn/support/openvpnendtoendrig.h"
#include "tests/service/host/serviceinstallation.h"
#include "tests/support/endtoend/endtoendnetwork.h"
#include "tests/support/fixtureunavailable.h"
#include "productinstallation.h"

// The product as "cmake --install" lays it out, running for real: installed
// into a root of the run's own (a mount namespace with fresh /opt, /run and
// /var, and a pid namespace that ends every process with the test), the
// installed service started in its console form from the program folder,
// and the client's connection path (the client driver in the client
// program's place) connecting over OpenVPN to Debian's server in a network
// namespace of the run's own. The driver meets the service only at the
// product's socket in /run/kestrelyard and only after the real peer check
// against the installed service.

namespace {

constexpr int kConnectWaitMs = 60000;
constexpr int kDisconnectWaitMs = 30000;
using productinstallation::kProgramFolder;
using productinstallation::kRuntimeFolder;
using productinstallation::runProgram;

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The Unix sockets bound under the folder in the network namespace, from the kernel's table.
QStringList boundSocketsUnder(const QString &nameSpace, const QString &folder)
{
    QString table;
    if (!TestNetworkNamespace::runIn(nameSpace, [&table] { table = readText(QStringLiteral("/proc/thread-self/net/unix")); }))
        return { QStringLiteral("cannot read the sockets of ") + nameSpace };
    QStringList paths;
    for (const QString &line : table.split(u'\n')) {
        const QString path = line.section(u' ', 7, 7, QString::SectionSkipEmpty);
        if (path.startsWith(folder + u'/'))
            paths << path;
    }
    return paths;
}

} // namespace

class TestInstalledProduct : public QObject
{
    Q_OBJECT

public:
    explicit TestInstalledProduct(QString unavailable) : unavailable(std::move(unavailable)) { }

private:
    QString unavailable;
    std::unique_ptr<OpenVpnEndToEndRig> rig;
    std::unique_ptr<ServiceInstallation> installation;

    QString caFile() const { return installation->root.filePath(QStringLiteral("web-ca.pem")); }
    QString recordsFolder() const { return installation->root.filePath(QStringLiteral("records")); }
    QString clientNamespace() const { return rig->network.clientNamespace(); }

    // The nftables tables of the client namespace, as "family name".
    QStringList firewallTables() const
    {
        QString output;
        const QStringList inClientNamespace = installation->launcher;
        if (!runProgram(inClientNamespace.value(0), inClientNamespace.mid(1) + QStringList { "nft", "list", "tables" },
                        &output))
            return { QStringLiteral("nft failed: ") + output };
        QStringList tables;
        for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts))
            tables << line.section(u' ', 1);
        return tables;
    }

    QStringList socketsInRunFolder() const { return boundSocketsUnder(clientNamespace(), kRuntimeFolder); }

    // Everything of the client namespace and of the machine a connection may
    // change: links, addresses, routes of every table, rules, the resolver file.
    QStringList machineState() const
    {
        QStringList state = rig->network.clientSnapshot();
        for (const char *family : { "-4", "-6" }) {
            for (const QJsonValue &rule : namespaceIpJson(clientNamespace(), { family, "rule", "show" }))
                state << QStringLiteral("rule%1 %2").arg(family, compactJson(rule.toObject()));
        }
        state << "resolv.conf " + rig->resolverText();
        return state;
    }

    QString startFixture()
    {
        if (QString error = productinstallation::layOutVar(); !error.isEmpty())
            return error;
        if (QString error = productinstallation::installProduct(); !error.isEmpty())
            return error;
        rig = std::make_unique<OpenVpnEndToEndRig>();
        if (QString error = rig->start(); !error.isEmpty())
            return error;
        installation = std::make_unique<ServiceInstallation>();
        if (!installation->useInstalled(kProgramFolder))
            return QStringLiteral("no folder for the run's files");
        if (QString error = rig->writeCaFile(caFile()); !error.isEmpty())
            return error;
        rig->placeInClientNamespace(*installation, installation->root.filePath(QStringLiteral("resolver-state")));
        // A test build filters only the network namespace a test names.
        installation->extraEnvironment.insert(QStringLiteral("KY_FIREWALL_NETNS"), clientNamespace());
        // What the programs keep in their user's folders stays in the run's own.
        const QString home = installation->root.filePath(QStringLiteral("home"));
        const QString userRuntime = installation->root.filePath(QStringLiteral("user-runtime"));
        if (!QDir().mkpath(home) || !QDir().mkpath(userRuntime) || ::chmod(QFile::encodeName(userRuntime).constData(), 0700) != 0)
            return QStringLiteral("cannot make the run's home folders");
        installation->extraEnvironment.insert(QStringLiteral("HOME"), home);
        installation->extraEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), userRuntime);
        return {};
    }

private slots:
    void initTestCase()
    {
        if (unavailable.isEmpty())
            unavailable = OpenVpnEndToEndRig::unavailableReason();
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
        rig.reset();
    }

    // The installed service, started from the program folder, makes the
    // product's run-time folder itself and listens only there; the driver
    // in the client's place reaches it through the real peer check.
    void installedServiceListensInTheRunFolder()
    {
        EndToEndRun run;
        QVERIFY(installation->startService(run.service));
        QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(run.service.processId())).symLinkTarget(),
                 installation->servicePath());

        struct stat folder {};
        QCOMPARE(::lstat(QFile::encodeName(kRuntimeFolder).constData(), &folder), 0);
        QVERIFY(S_ISDIR(folder.st_mode));
        QCOMPARE(folder.st_uid, 0u);
        QCOMPARE(folder.st_mode & 07777, 0755u);
        struct stat socket {};
        QCOMPARE(::lstat(QFile::encodeName(installation->socketPath()).constData(), &socket), 0);
        QVERIFY(S_ISSOCK(socket.st_mode));
        QCOMPARE(socket.st_uid, 0u);
        // Nothing of the service in the temporary folder a test build would use.
        QCOMPARE(boundSocketsUnder(clientNamespace(), QDir::tempPath()), QStringList());
        // The kernel names a listener by the path it was bound at, in the
        // folder (the server moves it into place under its name).
        QVERIFY(!socketsInRunFolder().isEmpty());

        // The driver asks through the client's connection layer, which
        // refuses any peer but the installed service.
        const QList<QJsonObject> replies = installation->drive(installation->driverPath(), { "connect" });
        QCOMPARE(replies.size(), 1);
        QVERIFY2(replies.first().value("ok").toBool(), qPrintable(compactJson(replies.first())));

        run.stopService();
        QCOMPARE(socketsInRunFolder(), QStringList());
    }

    // The book an earlier version's filter engine kept in /var/lib/kestrelyard
    // (or in its user's data folder) goes at the installed service's start:
    // the kill switch keeps nothing of it.
    void earlierFilterBookIsRemoved()
    {
        const QString home = installation->extraEnvironment.value(QStringLiteral("HOME"));
        const QString earlierFolder = home + QStringLiteral("/.local/share/KestrelYard-service");
        const QString book = QStringLiteral("/filter-engine-sublayers.json");
        for (const QString &folder : { QStringLiteral("/var/lib/kestrelyard"), earlierFolder }) {
            QVERIFY(QDir().mkpath(folder));
            QFile file(folder + book);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("{\"sublayers\":[]}") > 0);
        }
        EndToEndRun run;
        QVERIFY(installation->startService(run.service));
        run.stopService();
        QVERIFY(!QFileInfo::exists(QStringLiteral("/var/lib/kestrelyard") + book));
        QVERIFY(!QFileInfo::exists(earlierFolder));
    }

    // Connected over OpenVPN with the probe's requests through the tunnel,
    // disconnected, the service stopped: nothing of it is left on the machine.
    void connectsThroughTheTunnelAndLeavesNothingBehind()
    {
        EndToEndRun run;
        run.begin(*installation, [this] { return machineState(); },
                  OpenVpnEndToEndRig::driverCommands(
                      OpenVpnEndToEndRig::driverOptions(0, caFile(), recordsFolder()),
                      OpenVpnEndToEndRig::storedServer(rig->server.clientProfile(OpenVpnEndToEndRig::kResolver))));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(firewallTables(), QStringList());

        const QJsonObject connected = run.connect(kConnectWaitMs);
        QVERIFY2(connected.value("ok").toBool(), qPrintable(compactJson(connected)));
        QCOMPARE(connected.value("state").toString(), QStringLiteral("Connected"));

        // The probe's requests reached the web behind the server from the tunnel's address.
        const QString log = rig->web->accessLog();
        QVERIFY2(log.contains(ManagementSessionLab::firstTunnelClient() + " \"KestrelYard/Windows-System-Tunnel\""),
                 qPrintable(log));
        // The owned adapter made by the installed tool, OpenVPN started
        // through the installed wrapper.
        const QStringList tunLinks = namespaceTunLinks(clientNamespace()).keys();
        QCOMPARE(tunLinks.size(), 1);
        QList<qint64> tunnelProcesses = rig->network.clientProcesses();
        tunnelProcesses.removeAll(run.service.processId());
        tunnelProcesses.removeAll(run.driver.processId());
        QCOMPARE(tunnelProcesses.size(), 1);
        const QString openvpn = QStringLiteral("/proc/%1/exe").arg(tunnelProcesses.first());
        QVERIFY2(QFileInfo(openvpn).symLinkTarget().startsWith(QStringLiteral("/usr/sbin/openvpn")),
                 qPrintable(QFileInfo(openvpn).symLinkTarget()));
        // The service's filters stand in the namespace's firewall while connected.
        QCOMPARE(firewallTables(), QStringList { QStringLiteral("inet kestrelyard") });
        QVERIFY(machineState() != run.before);

        const QJsonObject disconnected = run.disconnect(kDisconnectWaitMs);
        QVERIFY2(disconnected.value("ok").toBool(), qPrintable(compactJson(disconnected)));
        QCOMPARE(disconnected.value("state").toString(), QStringLiteral("Disconnected"));
        run.driver.closeWriteChannel();
        QVERIFY(run.driver.waitForFinished(ServiceInstallation::kWaitMs));
        QVERIFY(QTest::qWaitFor([&] { return processGone(tunnelProcesses.first()); }, ServiceInstallation::kWaitMs));

        run.stopService();

        // Nothing left: no table, link, address, route or rule of the tunnel,
        // the resolver file as it was, no process in the client namespace
        // and no socket of the service.
        QCOMPARE(firewallTables(), QStringList());
        QCOMPARE(namespaceTunLinks(clientNamespace()), (QMap<QString, int>()));
        QCOMPARE(machineState(), run.before);
        QCOMPARE(rig->network.clientProcesses(), QList<qint64>());
        QCOMPARE(socketsInRunFolder(), QStringList());
        QStringList socketFiles;
        for (const QFileInfo &entry : QDir(kRuntimeFolder).entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
            struct stat status {};
            if (::lstat(QFile::encodeName(entry.filePath()).constData(), &status) == 0 && S_ISSOCK(status.st_mode))
                socketFiles << entry.fileName();
        }
        QCOMPARE(socketFiles, QStringList());
    }
};

int main(int argc, char **argv)
{
    return productinstallation::runInProductRoot<TestInstalledProduct>("ky-installed", argc, argv);
}

#include "tst_installedproduct.moc"
