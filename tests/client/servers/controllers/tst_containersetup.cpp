#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>

#include "client/servers/controllers/installcontroller.h"
#include "client/servers/installers/installerbase.h"
#include "client/servers/installers/installerfactory.h"
#include "client/servers/scriptlib/scriptkinds.h"
#include "client/servers/ssh/client.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"
#include "labcontainerprograms.h"
#include "serverlab.h"
#include "tests/client/servers/scripts/support/containerfixtures.h"

using namespace corvel;

namespace {

const QString kOnion = QStringLiteral("abcdefghijklmnopqrstuvwxyz234567abcdefghijklmnopqrstuvwx.onion");
// What the build answers where a test stops after the steps it looks at.
const QByteArray kPullLimit = "toomanyrequests: You have reached your pull rate limit. You may increase the limit "
                              "by authenticating and upgrading: https://www.docker.com/increase-rate-limit\n";

QString nameOf(DockerContainer container)
{
    return ContainerProps::containerToString(container);
}

bool isSshError(ErrorCode error)
{
    return (int(error) >= 300 && int(error) <= 305) || error == ErrorCode::SshScpFailureError;
}

// The kind's defaults as a first installation makes them, with `fields`
// put over its protocol part.
ContainerConfig configOf(DockerContainer container, const QJsonObject &fields = {})
{
    const Proto proto = ContainerProps::defaultProtocol(container);
    std::unique_ptr<InstallerBase> installer(createInstaller(container, nullptr));
    if (!installer) { // the WireGuard family has none here
        ContainerConfig config;
        config.container = container;
        return config;
    }
    ContainerConfig config = installer->createDefaultConfig(container, ProtocolProps::defaultPort(proto),
                                                            ProtocolProps::defaultTransportProto(proto));
    QJsonObject protocol = config.protocolConfig.toJson();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        protocol.insert(it.key(), it.value());
    config.protocolConfig = ProtocolConfig::fromJson(protocol, proto);
    return config;
}

// The settings each kind needs from the user before it can be installed.
QJsonObject userSettings(DockerContainer container)
{
    switch (container) {
    case DockerContainer::MtProxy: return {{"mtproxy_public_host", "proxy.example.net"}};
    case DockerContainer::Telemt: return {{"telemt_public_host", "proxy.example.net"}};
    case DockerContainer::TProxy:
        return {{"tproxy_hostname", "proxy.example.net"}, {"tproxy_acme_email", "admin@example.net"}};
    default: return {};
    }
}

// One step of the set-up, told by a text of the command it sends.
struct Step
{
    QString name;
    QString marker;
};

QList<Step> stepsOf(DockerContainer container)
{
    const QString name = nameOf(container);
    return {{"sudo check", "PROBE='uname'"},
            {"package-manager wait", "TOOL='fuser'"},
            {"Docker installation", "Dist: $DIST"},
            {"conntrack", "conntrack already installed"},
            {"port check", "sudo lsof -i -P -n"},
            {"host preparation", "sudo mkdir -p '/opt/corvel/" + name + "'"},
            {"removal", "sudo docker stop '" + name + "'"},
            {"data volume removal", "sudo docker volume rm -f " + name + "-data"},
            {"old Dockerfile removal", "sudo rm /opt/corvel/" + name + "/Dockerfile"},
            {"Dockerfile upload", "scp -t '/opt/corvel/" + name + "/Dockerfile'"},
            {"build", "sudo docker build --no-cache --pull -t '" + name + "'"},
            {"run", "--name '" + name + "'"},
            {"configure", "sudo docker exec -i " + name + " " + containerScriptShell(container) + " /opt/corvel/"},
            {"Xray server configuration", "/opt/corvel/xray/xray_uuid.key"},
            {"firewall", "sudo sysctl -w net.ipv4.ip_forward=1"},
            {"start", "sudo docker exec -d " + name + " sh -c"}};
}

// Where each step's first command stands in `commands`; -1 when absent.
QMap<QString, int> stepPositions(DockerContainer container, const QStringList &commands)
{
    QMap<QString, int> positions;
    for (const Step &step : stepsOf(container)) {
        int at = -1;
        for (int i = 0; i < commands.size() && at < 0; ++i)
            if (commands.at(i).contains(step.marker))
                at = i;
        positions.insert(step.name, at);
    }
    return positions;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Host copies of uploads ("/tmp/<16 letters>.tmp") still lying about.
QStringList hostUploadCopies()
{
    static const QRegularExpression copy(QStringLiteral("^[A-Za-z0-9]{16}\\.tmp$"));
    return QDir("/tmp").entryList(QDir::Files | QDir::Hidden).filter(copy);
}

} // namespace

// The container set-up run for real in the server lab: real sudo, fuser
// and lsof, the project's scripts against the lab's Docker and package
// managers, containers that run, and the lab's log of every SSH command.
class TestContainerSetup : public QObject
{
    Q_OBJECT

    ServerLab m_lab;
    QString m_labError;
    QByteArray m_dhParameters;
    std::unique_ptr<InstallController> m_controller;

    // The programs the kind's scripts call that the lab's containers lack or
    // that would wait for the world.
    void prepareContainer(DockerContainer container)
    {
        const QString name = nameOf(container);
        labcontainerprograms::addIdleTail(m_lab, name);
        m_lab.addContainerProgram(name, "curl", containerfixtures::curl().toUtf8());
        m_lab.addContainerProgram(name, "hostname", containerfixtures::hostname().toUtf8());
        switch (container) {
        case DockerContainer::OpenVpn:
            labcontainerprograms::addQuickEasyRsa(m_lab, name, m_dhParameters);
            break;
        case DockerContainer::Xray:
            labcontainerprograms::addXrayTool(m_lab, name);
            m_lab.addContainerProgram(name, "x25519.txt",
                                      "Private key: aGVsbG8tcHJpdmF0ZS1rZXktb2YtdGhlLXNlcnZlcjA\n"
                                      "Public key: cHVibGljLWtleS1vZi10aGUtc2VydmVyLWZvci1hbGw\n");
            break;
        case DockerContainer::Ipsec:
            for (const char *daemon : {"ipsec", "xl2tpd"})
                m_lab.addContainerProgram(name, daemon, "#!/bin/sh\nexit 0\n");
            break;
        case DockerContainer::TorWebSite:
            // Tor writes the site's name while the script waits for it.
            m_lab.addContainerProgram(name, "sleep",
                                      "#!/bin/sh\nmkdir -p /var/lib/tor/hidden_service && echo " + kOnion.toUtf8()
                                          + " > /var/lib/tor/hidden_service/hostname\n");
            break;
        default:
            m_lab.addContainerProgram(name, "sleep", containerfixtures::sleep().toUtf8());
            break;
        }
    }

    ErrorCode setUp(DockerContainer container, ContainerConfig &config, bool isUpdate = false,
                    const QString &user = QString::fromLatin1(ServerLab::kAdmin))
    {
        prepareContainer(container);
        return m_controller->runContainerSetup(m_lab.credentials(user), container, config, isUpdate);
    }

    QStringList commandsSince(qsizetype before) const { return m_lab.sshCommands().mid(before); }

    // Holds the lab's dpkg front-end lock until the returned process ends.
    std::unique_ptr<QProcess> holdPackageLock()
    {
        auto holder = std::make_unique<QProcess>();
        holder->start("sh", {"-c", "exec 9>>/var/lib/dpkg/lock-frontend && flock 9 && echo locked && exec cat"});
        if (!holder->waitForReadyRead(30000) || !holder->readAll().contains("locked"))
            return {};
        return holder;
    }

private slots:
    void initTestCase()
    {
        m_labError = m_lab.start();
        if (!m_labError.isEmpty())
            return;
        for (const char *tool : {"lsof", "fuser", "flock", "openssl", "easyrsa"})
            if (QStandardPaths::findExecutable(tool, {"/usr/sbin", "/usr/bin", "/usr/share/easy-rsa"}).isEmpty())
                m_labError = QString("%1 is not installed").arg(tool);
        m_dhParameters = labcontainerprograms::makeDhParameters();
        if (m_dhParameters.isEmpty())
            m_labError = QStringLiteral("openssl made no DH parameters");
    }

    void init()
    {
        m_controller = std::make_unique<InstallController>(nullptr, nullptr);
        m_controller->setPackageManagerWait(std::chrono::milliseconds(1), 30);
        if (m_labError.isEmpty()) {
            m_lab.clearConnectionCut();
            m_lab.clearAnswers();
        }
    }

    void cleanup() { m_controller.reset(); }

    void pipelinePerKind_data()
    {
        QTest::addColumn<DockerContainer>("container");
        for (DockerContainer container :
             {DockerContainer::OpenVpn, DockerContainer::Ipsec, DockerContainer::Xray, DockerContainer::TorWebSite,
              DockerContainer::Dns, DockerContainer::Sftp, DockerContainer::Socks5Proxy, DockerContainer::MtProxy,
              DockerContainer::Telemt, DockerContainer::TProxy})
            QTest::newRow(qPrintable(nameOf(container))) << container;
    }

    void pipelinePerKind()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(DockerContainer, container);
        const QString name = nameOf(container);
        ContainerConfig config = configOf(container, userSettings(container));
        const qsizetype before = m_lab.sshCommands().size();
        const qsizetype callsBefore = m_lab.calls().size();
        QCOMPARE(setUp(container, config), ErrorCode::NoError);

        const QStringList commands = commandsSince(before);
        const QMap<QString, int> at = stepPositions(container, commands);
        const bool messenger = container == DockerContainer::MtProxy || container == DockerContainer::Telemt
            || container == DockerContainer::TProxy;
        const bool configures = !scriptData(ContainerScriptKind::ConfigureContainer, container).isEmpty();
        const bool starts = !scriptData(ContainerScriptKind::ContainerStartup, container).isEmpty();
        QCOMPARE(at.value("conntrack") >= 0, messenger);
        QCOMPARE(at.value("data volume removal") >= 0, messenger);
        // The DNS resolver publishes no port, nor has the Tor site one.
        QCOMPARE(at.value("port check") >= 0,
                 container != DockerContainer::Dns && container != DockerContainer::TorWebSite);
        QCOMPARE(at.value("configure") >= 0, configures);
        QCOMPARE(at.value("Xray server configuration") >= 0, container == DockerContainer::Xray);
        QCOMPARE(at.value("start") >= 0, starts);
        // The steps that ran came in their order.
        int last = -1;
        for (const Step &step : stepsOf(container)) {
            const int position = at.value(step.name);
            if (position < 0)
                continue;
            QVERIFY2(position > last, qPrintable(step.name + " out of order"));
            last = position;
        }
        if (!starts)
            QCOMPARE(last, at.value("firewall"));

        QCOMPARE(readFile("/opt/corvel/" + name + "/Dockerfile"),
                 scriptData(ContainerScriptKind::Dockerfile, container).toUtf8());
        QVERIFY(m_lab.containers().contains(name));
        const QString root = m_lab.containerRoot(name);
        if (container == DockerContainer::Xray) {
            const QJsonObject server = QJsonDocument::fromJson(readFile(root + "/opt/corvel/xray/server.json")).object();
            QVERIFY2(!server.value("inbounds").toArray().isEmpty(), "no server.json");
        }
        if (starts) {
            QCOMPARE(readFile(root + "/opt/corvel/start.sh").isEmpty(), false);
            QVERIFY(m_lab.calls().mid(callsBefore).contains(
                "docker exec -d " + name + " sh -c chmod a+x /opt/corvel/start.sh && /opt/corvel/start.sh"));
        }
        // What the configure script printed is in the configuration.
        if (container == DockerContainer::TorWebSite)
            QCOMPARE(config.getTorProtocolConfig()->site, kOnion);
        if (container == DockerContainer::MtProxy)
            QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(config.getMtProxyProtocolConfig()->secret).hasMatch());
        QCOMPARE(hostUploadCopies(), QStringList());
    }

    // A rebuild after a change: no port check (the old copy holds the
    // port), and the messenger proxy's data stays.
    void rebuildKeepsTheVolume()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        const DockerContainer mtProxy = DockerContainer::MtProxy;
        ContainerConfig config = configOf(mtProxy, userSettings(mtProxy));
        QCOMPARE(setUp(mtProxy, config), ErrorCode::NoError);
        QVERIFY(m_lab.volumes().contains("corvel-mtproxy-data"));

        const qsizetype before = m_lab.sshCommands().size();
        QCOMPARE(setUp(mtProxy, config, true), ErrorCode::NoError);
        const QMap<QString, int> at = stepPositions(mtProxy, commandsSince(before));
        QCOMPARE(at.value("port check"), -1);
        QCOMPARE(at.value("data volume removal"), -1);
        QVERIFY(at.value("removal") >= 0);
        QVERIFY(at.value("start") >= 0);
        QVERIFY(m_lab.volumes().contains("corvel-mtproxy-data"));
    }

    void wireGuardFamilySendsNothing_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::newRow("Cwg") << DockerContainer::Cwg;
        QTest::newRow("Cwg2") << DockerContainer::Cwg2;
        QTest::newRow("WireGuard") << DockerContainer::WireGuard;
    }

    void wireGuardFamilySendsNothing()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(DockerContainer, container);
        ContainerConfig config = configOf(container);
        const qsizetype before = m_lab.sshCommands().size();
        QCOMPARE(m_controller->runContainerSetup(m_lab.credentials(), container, config, false),
                 ErrorCode::NotSupportedOnThisPlatform);
        QCOMPARE(m_lab.sshCommands().size(), before);
    }

    void sudoCheck_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("sudoInstalled");
        QTest::addColumn<ErrorCode>("expected");
        // Past the check the set-up goes on to the build, which answers
        // with the pull limit here.
        QTest::newRow("root") << ServerLab::kRoot << true << ErrorCode::DockerPullRateLimit;
        QTest::newRow("NOPASSWD rule") << ServerLab::kAdmin << true << ErrorCode::DockerPullRateLimit;
        QTest::newRow("password required") << ServerLab::kAskPass << true << ErrorCode::ServerUserPasswordRequired;
        QTest::newRow("in group sudo, no rule") << ServerLab::kNoRule << true
                                                << ErrorCode::ServerUserNotAllowedInSudoers;
        QTest::newRow("outside sudo and wheel") << ServerLab::kPlain << true << ErrorCode::ServerUserNotInSudo;
        QTest::newRow("home missing") << ServerLab::kNoHome << true << ErrorCode::ServerUserDirectoryNotAccessible;
        QTest::newRow("sudo hidden from the login") << ServerLab::kAdmin << false
                                                    << ErrorCode::ServerSudoPackageIsNotPreinstalled;
    }

    void sudoCheck()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QString, user);
        QFETCH(bool, sudoInstalled);
        QFETCH(ErrorCode, expected);
        m_lab.answer("docker", "build", kPullLimit, 1);
        QVERIFY(m_lab.setInstalled("sudo", sudoInstalled));
        const auto restore = qScopeGuard([this] { m_lab.setInstalled("sudo", true); });
        ContainerConfig config = configOf(DockerContainer::Sftp);
        const qsizetype before = m_lab.sshCommands().size();
        QCOMPARE(setUp(DockerContainer::Sftp, config, false, user), expected);
        if (expected != ErrorCode::DockerPullRateLimit)
            QCOMPARE(stepPositions(DockerContainer::Sftp, commandsSince(before)).value("package-manager wait"), -1);
    }

    void dockerInstallation_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("status");
        QTest::addColumn<ServerLab::AnswerManner>("manner");
        QTest::addColumn<ErrorCode>("expected");
        using M = ServerLab::AnswerManner;
        const QString install = "install --install-recommends docker.io";
        QTest::newRow("apt's lock") << "apt-get" << install
                                    << QByteArray("E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by "
                                                  "process 4242 (apt-get)\n")
                                    << 100 << M::OnStandardError << ErrorCode::ServerPacketManagerError;
        QTest::newRow("dpkg's front-end lock")
            << "apt-get" << install
            << QByteArray("E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another "
                          "process using it?\n")
            << 100 << M::OnStandardError << ErrorCode::ServerPacketManagerError;
        QTest::newRow("block and clock in a success")
            << "apt-get" << install
            << QByteArray("Setting up docker.io: block device mapper ok\nSynchronising the clock... done\n") << 0
            << M::ThenAct << ErrorCode::DockerPullRateLimit;
        QTest::newRow("podman") << "apt-get" << "-s install docker.io"
                                << QByteArray("Inst podman-docker (4.3.1+ds1-8 Debian:12)\n") << 0 << M::Instead
                                << ErrorCode::ServerContainerRuntimeNotSupported;
        QTest::newRow("docker not found") << "apt-get" << install << QByteArray() << 0 << M::Instead
                                          << ErrorCode::ServerDockerFailedError;
        QTest::newRow("service not running") << "systemctl" << "docker" << QByteArray() << 0 << M::Instead
                                             << ErrorCode::ContainerRuntimeServiceNotRunning;
        QTest::newRow("restart prompt answered")
            << "apt-get" << install << QByteArray("Automatically restart Docker daemon? [yes/no] ") << 0
            << M::ThenReadReply << ErrorCode::DockerPullRateLimit;
    }

    void dockerInstallation()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QString, program);
        QFETCH(QString, call);
        QFETCH(QByteArray, output);
        QFETCH(int, status);
        QFETCH(ServerLab::AnswerManner, manner);
        QFETCH(ErrorCode, expected);
        m_lab.reset(); // a host without Docker
        m_lab.answer(program, call, output, status, manner);
        m_lab.answer("docker", "build", kPullLimit, 1);
        ContainerConfig config = configOf(DockerContainer::Sftp);
        QCOMPARE(setUp(DockerContainer::Sftp, config), expected);
        if (manner == ServerLab::AnswerManner::ThenReadReply)
            QCOMPARE(m_lab.replies(), QStringList{"apt-get: yes"});
    }

    void imageBuild_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<ErrorCode>("expected");
        QTest::newRow("cgroups v2") << QByteArray("Error: this image doesn't work on cgroups v2\n")
                                    << ErrorCode::ServerDockerOnCgroupsV2;
        QTest::newRow("cgroup mountpoint")
            << QByteArray("docker: Error response from daemon: cgroups: cgroup mountpoint does not exist: unknown.\n")
            << ErrorCode::ServerCgroupMountpoint;
        QTest::newRow("pull rate limit") << kPullLimit << ErrorCode::DockerPullRateLimit;
        QTest::newRow("failed step")
            << QByteArray("The command '/bin/sh -c apk add --no-cache 3proxy' returned a non-zero code: 1\n")
            << ErrorCode::ServerDockerFailedError;
        QTest::newRow("failed to solve") << QByteArray("ERROR: failed to solve: alpine:3.19: not found\n")
                                         << ErrorCode::ServerDockerFailedError;
    }

    void imageBuild()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QByteArray, output);
        QFETCH(ErrorCode, expected);
        m_lab.answer("docker", "build", output, 1, ServerLab::AnswerManner::OnStandardError);
        ContainerConfig config = configOf(DockerContainer::Socks5Proxy);
        const qsizetype before = m_lab.sshCommands().size();
        QCOMPARE(setUp(DockerContainer::Socks5Proxy, config), expected);
        QCOMPARE(stepPositions(DockerContainer::Socks5Proxy, commandsSince(before)).value("run"), -1);
    }

    void containerRun_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<ServerLab::AnswerManner>("manner");
        QTest::addColumn<ErrorCode>("expected");
        using M = ServerLab::AnswerManner;
        const QByteArray inUse = "docker: Error response from daemon: driver failed programming external "
                                 "connectivity: Error starting userland proxy: listen tcp4 0.0.0.0:1080: bind: "
                                 "address already in use.\n";
        QTest::newRow("address in use") << inUse << M::Instead << ErrorCode::ServerPortAlreadyAllocatedError;
        QTest::newRow("name in use")
            << QByteArray("docker: Error response from daemon: Conflict. The container name \"/corvel-socks5proxy\" "
                          "is already in use by container \"3f2a\".\n")
            << M::Instead << ErrorCode::ServerPortAlreadyAllocatedError;
        QTest::newRow("invalid publish") << QByteArray("docker: invalid publish opts format (should be "
                                                       "name=value but got '1080:1080/tcpx').\n")
                                         << M::Instead << ErrorCode::ServerDockerFailedError;
        QTest::newRow("no such image") << QByteArray("Unable to find image 'corvel-socks5proxy:latest' locally\n")
                                       << M::Instead << ErrorCode::ServerDockerFailedError;
        // Standard error is not read: the run seems fine, and the next step
        // finds no container.
        QTest::newRow("standard error ignored") << inUse << M::OnStandardError
                                                << ErrorCode::ServerContainerMissingError;
    }

    void containerRun()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QByteArray, output);
        QFETCH(ServerLab::AnswerManner, manner);
        QFETCH(ErrorCode, expected);
        const DockerContainer socks = DockerContainer::Socks5Proxy;
        m_lab.answer("docker", "run -d", output, 125, manner);
        ContainerConfig config = configOf(socks);
        const qsizetype before = m_lab.sshCommands().size();
        QCOMPARE(setUp(socks, config), expected);
        QCOMPARE(stepPositions(socks, commandsSince(before)).value("start"), -1);
    }

    void configure_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<ErrorCode>("expected");
        const QByteArray stopped = "Error response from daemon: Container 3f2a9c is not running\n";
        const QByteArray name = nameOf(DockerContainer::Socks5Proxy).toUtf8();
        QTest::newRow("no such container") << "Error response from daemon: No such container: " + name + "\n"
                                           << ErrorCode::ServerContainerMissingError;
        QTest::newRow("any case") << "ERROR RESPONSE FROM DAEMON: no such container: " + name.toUpper() + "\n"
                                  << ErrorCode::ServerContainerMissingError;
        QTest::newRow("another container") << QByteArray("Error response from daemon: No such container: corvel-dns\n")
                                           << ErrorCode::NoError;
        QTest::newRow("stopped, 699 characters")
            << stopped + QByteArray(699 - 1 - stopped.size(), 'x') << ErrorCode::ServerContainerMissingError;
        QTest::newRow("stopped, 700 characters") << stopped + QByteArray(700 - 1 - stopped.size(), 'x')
                                                 << ErrorCode::NoError;
    }

    void configure()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QByteArray, output);
        QFETCH(ErrorCode, expected);
        const DockerContainer socks = DockerContainer::Socks5Proxy;
        m_lab.answer("docker", "exec -i " + nameOf(socks) + " sh /opt/corvel/", output, 1);
        ContainerConfig config = configOf(socks);
        const qsizetype before = m_lab.sshCommands().size();
        QCOMPARE(setUp(socks, config), expected);
        QCOMPARE(stepPositions(socks, commandsSince(before)).value("start") >= 0, expected == ErrorCode::NoError);
    }

    void packageManagerHeld()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        const std::unique_ptr<QProcess> lock = holdPackageLock();
        QVERIFY(lock);
        QSignalSpy busy(m_controller.get(), &InstallController::serverIsBusy);
        ContainerConfig config = configOf(DockerContainer::Sftp);
        const qsizetype before = m_lab.sshCommands().size();
        QCOMPARE(setUp(DockerContainer::Sftp, config), ErrorCode::ServerPacketManagerError);
        QCOMPARE(busy.size(), 31);
        for (int i = 0; i < 30; ++i)
            QCOMPARE(busy.at(i).at(0).toBool(), true);
        QCOMPARE(busy.last().at(0).toBool(), false);
        const QStringList commands = commandsSince(before);
        QCOMPARE(commands.filter("TOOL='fuser'").size(), 30);
        QCOMPARE(stepPositions(DockerContainer::Sftp, commands).value("Docker installation"), -1);
    }

    void packageManagerWait_data()
    {
        QTest::addColumn<QString>("during");
        QTest::addColumn<ErrorCode>("expected");
        QTest::addColumn<int>("checks");
        QTest::addColumn<int>("intervalMs");
        QTest::newRow("lock released meanwhile") << "release" << ErrorCode::DockerPullRateLimit << 2 << 1;
        // Checks ten minutes apart: the cancel must not wait for the next.
        QTest::newRow("cancelled") << "cancel" << ErrorCode::ServerCancelInstallation << 1 << 600000;
    }

    // Something happens when the first check found the lock held.
    void packageManagerWait()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QString, during);
        QFETCH(ErrorCode, expected);
        QFETCH(int, checks);
        QFETCH(int, intervalMs);
        m_lab.answer("docker", "build", kPullLimit, 1);
        std::unique_ptr<QProcess> lock = holdPackageLock();
        QVERIFY(lock);
        const qint64 holder = lock->processId();
        m_controller->setPackageManagerWait(std::chrono::milliseconds(intervalMs), 30);
        QSignalSpy busy(m_controller.get(), &InstallController::serverIsBusy);
        InstallController *controller = m_controller.get();
        connect(controller, &InstallController::serverIsBusy, controller, [&, controller](bool isBusy) {
            if (!isBusy)
                return;
            if (during == "release")
                ::kill(pid_t(holder), SIGKILL); // by its pid, from the waiting thread
            else
                controller->requestCancel();
        }, Qt::DirectConnection);

        ContainerConfig config = configOf(DockerContainer::Sftp);
        const qsizetype before = m_lab.sshCommands().size();
        QCOMPARE(setUp(DockerContainer::Sftp, config), expected);
        QCOMPARE(commandsSince(before).filter("TOOL='fuser'").size(), checks);
        QCOMPARE(busy.size(), 2);
        QCOMPARE(busy.at(0).at(0).toBool(), true);
        QCOMPARE(busy.at(1).at(0).toBool(), false);
        lock->waitForFinished(30000);
    }

    void packageManagerWithoutFuser()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        const std::unique_ptr<QProcess> lock = holdPackageLock();
        QVERIFY(lock);
        QVERIFY(m_lab.setInstalled("fuser", false));
        const auto restore = qScopeGuard([this] { m_lab.setInstalled("fuser", true); });
        m_lab.answer("docker", "build", kPullLimit, 1);
        QSignalSpy busy(m_controller.get(), &InstallController::serverIsBusy);
        ContainerConfig config = configOf(DockerContainer::Sftp);
        QCOMPARE(setUp(DockerContainer::Sftp, config), ErrorCode::DockerPullRateLimit);
        QCOMPARE(busy.size(), 1);
        QCOMPARE(busy.at(0).at(0).toBool(), false);
    }

    void packageManagerCheckDropped()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QSignalSpy busy(m_controller.get(), &InstallController::serverIsBusy);
        m_lab.cutConnectionAt(ServerLab::Cut::Drop, "TOOL='fuser'");
        ContainerConfig config = configOf(DockerContainer::Sftp);
        const qsizetype before = m_lab.sshCommands().size();
        const ErrorCode error = setUp(DockerContainer::Sftp, config);
        QVERIFY2(isSshError(error), qPrintable(QString::number(int(error))));
        QCOMPARE(stepPositions(DockerContainer::Sftp, commandsSince(before)).value("Docker installation"), -1);
        QCOMPARE(busy.size(), 1);
        QCOMPARE(busy.at(0).at(0).toBool(), false);
    }

    void portCheck_data()
    {
        QTest::addColumn<QString>("listener");
        QTest::addColumn<int>("listenPort");
        QTest::addColumn<QString>("transport");
        QTest::addColumn<ErrorCode>("expected");
        const ErrorCode free = ErrorCode::DockerPullRateLimit; // went on to the build
        const ErrorCode taken = ErrorCode::ServerPortAlreadyAllocatedError;
        QTest::newRow("TCP listener on the port") << "listen" << 443 << "tcp" << taken;
        QTest::newRow("TCP listener on 4430") << "listen" << 4430 << "tcp" << free;
        QTest::newRow("TCP connection, no listener") << "connection" << 443 << "tcp" << free;
        QTest::newRow("UDP only, tcp") << "udp" << 443 << "tcp" << free;
        QTest::newRow("UDP only, tcpandudp") << "udp" << 443 << "tcpandudp" << taken;
        QTest::newRow("TCP listener, tcpandudp") << "listen" << 443 << "tcpandudp" << taken;
        QTest::newRow("UDP only, udp") << "udp" << 443 << "udp" << taken;
        QTest::newRow("TCP listener, udp") << "listen" << 443 << "udp" << free;
    }

    void portCheck()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QString, listener);
        QFETCH(int, listenPort);
        QFETCH(QString, transport);
        QFETCH(ErrorCode, expected);
        // The test's own sockets, in the lab's network.
        QTcpServer server;
        QTcpSocket client;
        std::unique_ptr<QTcpSocket> accepted;
        QUdpSocket udp;
        if (listener == "udp") {
            QVERIFY(udp.bind(QHostAddress::Any, quint16(listenPort)));
        } else {
            QVERIFY(server.listen(QHostAddress::Any, quint16(listenPort)));
            if (listener == "connection") {
                client.connectToHost(QHostAddress::LocalHost, quint16(listenPort));
                QVERIFY(client.waitForConnected(10000));
                QVERIFY(server.waitForNewConnection(10000));
                accepted.reset(server.nextPendingConnection());
                server.close();
            }
        }
        m_lab.answer("docker", "build", kPullLimit, 1);
        ContainerConfig config = configOf(DockerContainer::Xray, {{"port", "443"}, {"transport_proto", transport}});
        QCOMPARE(setUp(DockerContainer::Xray, config), expected);
    }

    void portsCheckedOnce_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QStringList>("ports");
        QTest::newRow("Ipsec") << DockerContainer::Ipsec << QJsonObject{} << QStringList{"500", "4500"};
        QTest::newRow("TProxy") << DockerContainer::TProxy << QJsonObject{{"port", "443"}, {"tproxy_http_port", "8080"}}
                                << QStringList{"443", "8080"};
        QTest::newRow("TProxy, HTTP port as the port")
            << DockerContainer::TProxy << QJsonObject{{"port", "8080"}, {"tproxy_http_port", "8080"}}
            << QStringList{"8080"};
    }

    void portsCheckedOnce()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(DockerContainer, container);
        QFETCH(QJsonObject, fields);
        QFETCH(QStringList, ports);
        m_lab.answer("docker", "build", kPullLimit, 1);
        QJsonObject settings = userSettings(container);
        for (auto it = fields.begin(); it != fields.end(); ++it)
            settings.insert(it.key(), it.value());
        ContainerConfig config = configOf(container, settings);
        const qsizetype before = m_lab.sshCommands().size();
        QCOMPARE(setUp(container, config), ErrorCode::DockerPullRateLimit);
        const QStringList checks = commandsSince(before).filter("sudo lsof -i -P -n");
        QVERIFY(!checks.isEmpty());
        static const QRegularExpression checked(QStringLiteral(":([0-9]+)\\(\\[\\^0-9\\]\\|\\$\\)"));
        QStringList found;
        for (auto it = checked.globalMatch(checks.first()); it.hasNext();)
            found.append(it.next().captured(1));
        QCOMPARE(found, ports);
    }

    void badStoredValues_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::newRow("pattern in the port") << QJsonObject{{"port", "443|.*"}};
        QTest::newRow("port 0") << QJsonObject{{"port", "0"}};
        QTest::newRow("command in the transport") << QJsonObject{{"port", "443"}, {"transport_proto", "udp; id"}};
    }

    void badStoredValues()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QJsonObject, fields);
        ContainerConfig config = configOf(DockerContainer::Xray, fields);
        const ContainerConfig before = config;
        const qsizetype sent = m_lab.sshCommands().size();
        for (bool isUpdate : {false, true})
            QCOMPARE(m_controller->runContainerSetup(m_lab.credentials(), DockerContainer::Xray, config, isUpdate),
                     ErrorCode::ServerCheckFailed);
        QCOMPARE(m_lab.sshCommands().size(), sent);
        QCOMPARE(config, before);
    }

    void droppedConnection_data()
    {
        QTest::addColumn<QString>("step");
        for (const Step &step : stepsOf(DockerContainer::Xray)) {
            if (step.name == "conntrack" || step.name == "data volume removal")
                continue; // not a step of Xray
            if (step.name == "Dockerfile upload")
                continue; // the lab's wrapper does not see the SCP command under this text yet
            QTest::newRow(qPrintable(step.name)) << step.name;
        }
    }

    // The server goes away in each step in turn: that step's SSH code, no
    // later step, no upload copy left; the next try goes through.
    void droppedConnection()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QString, step);
        const DockerContainer xray = DockerContainer::Xray;
        const QList<Step> steps = stepsOf(xray);
        const auto it = std::find_if(steps.begin(), steps.end(), [&](const Step &s) { return s.name == step; });
        QVERIFY(it != steps.end());
        m_lab.cutConnectionAt(ServerLab::Cut::Drop, it->marker);
        ContainerConfig config = configOf(xray);
        const qsizetype before = m_lab.sshCommands().size();
        const ErrorCode error = setUp(xray, config);
        QVERIFY2(isSshError(error), qPrintable(QString::number(int(error))));
        const QMap<QString, int> at = stepPositions(xray, commandsSince(before));
        QVERIFY2(at.value(step) >= 0, "the step never ran");
        for (auto later = it + 1; later != steps.end(); ++later)
            QVERIFY2(at.value(later->name) < 0, qPrintable(later->name + " ran after the drop"));
        QCOMPARE(hostUploadCopies(), QStringList());

        m_lab.clearConnectionCut();
        config = configOf(xray);
        QCOMPARE(setUp(xray, config), ErrorCode::NoError);
    }

    void frozenBuild()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        const libssh::ClientSettings usual = libssh::Client::settings();
        libssh::ClientSettings quick = usual;
        quick.inactivityLimit = std::chrono::milliseconds(3000);
        libssh::Client::setSettings(quick);
        const auto restore = qScopeGuard([&] {
            libssh::Client::setSettings(usual);
            m_lab.sshd().resume();
        });
        m_lab.cutConnectionAt(ServerLab::Cut::Freeze, "sudo docker build");
        ContainerConfig config = configOf(DockerContainer::Socks5Proxy);
        QCOMPARE(setUp(DockerContainer::Socks5Proxy, config), ErrorCode::SshTimeoutError);
    }
};

QTEST_GUILESS_MAIN(TestContainerSetup)
#include "tst_containersetup.moc"
