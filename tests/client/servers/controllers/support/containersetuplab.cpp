/*
 * Builds container configurations, runs the set-up against a server lab, and turns the lab's log
 * of SSH commands into step positions that a test can compare. The free functions give the
 * settings of a kind and the marker text of each step. The fixture methods share one lab, one
 * controller and one error text. startLab() fills that error text, startCase() makes a fresh
 * controller for each test, and setUp() puts the needed programs into the container before it
 * starts the set-up.
 */
#include "containersetuplab.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include "client/remotehost/scriptlib/scriptkinds.h"
#include "client/servers/installers/installerbase.h"
#include "client/servers/installers/installerfactory.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"
#include "labcontainerprograms.h"
#include "tests/client/remotehost/scripts/support/containerfixtures.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

namespace containersetuplab {

// Has the shape of a version 3 onion name: 56 base32 characters, here the whole alphabet of 32
// followed by its first 24 again.
const QString kOnion = QStringLiteral("abcdefghijklmnopqrstuvwxyz234567abcdefghijklmnopqrstuvwx.onion");
const QByteArray kPullLimit = "toomanyrequests: You have reached your pull rate limit. You may increase the limit "
                              "by authenticating and upgrading: https://www.docker.com/increase-rate-limit\n";

QString nameOf(DockerContainer container)
{
    return ContainerProps::containerToString(container);
}

bool isSshError(ErrorCode error)
{
    // The range goes by number, so a new code from 300 to 305 counts as an SSH error without a
    // change here. The SCP failure is named by itself and counts whatever its number is.
    return (int(error) >= 300 && int(error) <= 305) || error == ErrorCode::SshScpFailureError;
}

ContainerConfig configOf(DockerContainer container, const QJsonObject &fields)
{
    const Proto proto = ContainerProps::defaultProtocol(container);
    std::unique_ptr<InstallerBase> installer(createInstaller(container, nullptr));
    if (!installer) { // the WireGuard family has none here
        // `fields` is not applied on this path; the result carries the kind and nothing else that
        // was asked for.
        ContainerConfig config;
        config.container = container;
        return config;
    }
    ContainerConfig config = installer->createDefaultConfig(container, ProtocolProps::defaultPort(proto),
                                                            ProtocolProps::defaultTransportProto(proto));
    // The overrides go through JSON, so a caller names a setting by its JSON key. insert()
    // replaces a default of the same key, and the protocol part is then rebuilt from the merged
    // object.
    QJsonObject protocol = config.protocolConfig.toJson();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        protocol.insert(it.key(), it.value());
    config.protocolConfig = ProtocolConfig::fromJson(protocol, proto);
    return config;
}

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

QList<Step> stepsOf(DockerContainer container)
{
    const QString name = nameOf(container);
    // The order of this list is the order that pipelinePerKind() demands of the commands. A marker
    // must not occur in a command of an earlier step, because the first match counts.
    return {{"sudo check", "PROBE='uname'"},
            {"package-manager wait", "TOOL='fuser'"},
            {"Docker installation", "Dist: $DIST"},
            {"conntrack", "conntrack already installed"},
            {"port check", "sudo lsof -i -P -n"},
            {"host preparation", "sudo mkdir -p '/opt/corvel/" + name + "'"},
            {"removal", "sudo docker stop '" + name + "'"},
            {"data volume removal", "sudo docker volume rm -f " + name + "-data"},
            {"old Dockerfile removal", "sudo rm /opt/corvel/" + name + "/Dockerfile"},
            // The SSH library's SCP request leaves room for a "-r" it does
            // not send.
            {"Dockerfile upload", "scp -t  '/opt/corvel/" + name + "/Dockerfile'"},
            {"build", "sudo docker build --no-cache --pull -t '" + name + "'"},
            {"run", "--name '" + name + "'"},
            {"configure", "sudo docker exec -i " + name + " " + containerScriptShell(container) + " /opt/corvel/"},
            {"Xray server configuration", "/opt/corvel/xray/xray_uuid.key"},
            {"firewall", "sudo sysctl -w net.ipv4.ip_forward=1"},
            {"start", "sudo docker exec -d " + name + " sh -c"}};
}

QMap<QString, int> stepPositions(DockerContainer container, const QStringList &commands)
{
    // Each step is searched from the start of `commands`, without regard to the others, so
    // checking the order is left to the caller. Every step gets an entry; a misspelt name passed
    // to value() therefore gives 0, which reads as a step found first, not as -1.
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
    // A file that cannot be opened and an empty file both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList hostUploadCopies()
{
    // Anchored at both ends, so "abcdefgh12345678.tmp" counts and a name of 15 or 17 characters
    // does not.
    static const QRegularExpression copy(QStringLiteral("^[A-Za-z0-9]{16}\\.tmp$"));
    return QDir("/tmp").entryList(QDir::Files | QDir::Hidden).filter(copy);
}

} // namespace containersetuplab

using namespace containersetuplab;

void ContainerSetupLabTest::startLab()
{
    m_labError = m_lab.start();
    if (!m_labError.isEmpty())
        return;
    // With the directories given, findExecutable() does not consult PATH. Each missing tool
    // overwrites the text before it, so one name is reported even when several are missing.
    for (const char *tool : {"lsof", "fuser", "flock", "openssl", "easyrsa"})
        if (QStandardPaths::findExecutable(tool, {"/usr/sbin", "/usr/bin", "/usr/share/easy-rsa"}).isEmpty())
            m_labError = QString("%1 is not installed").arg(tool);
    m_dhParameters = labcontainerprograms::makeDhParameters();
    if (m_dhParameters.isEmpty())
        m_labError = QStringLiteral("openssl made no DH parameters");
}

void ContainerSetupLabTest::startCase()
{
    m_controller = std::make_unique<InstallController>(nullptr, nullptr);
    // Set anew each time, because endCase() drops the controller together with its settings.
    m_controller->setPackageManagerWait(std::chrono::milliseconds(1), 30);
    // A lab that did not start is left alone. Otherwise the cut and the answers of one test would
    // carry over into the next.
    if (m_labError.isEmpty()) {
        m_lab.clearConnectionCut();
        m_lab.clearAnswers();
    }
}

void ContainerSetupLabTest::endCase()
{
    m_controller.reset();
}

void ContainerSetupLabTest::prepareContainer(DockerContainer container)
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
        // Both daemons end at once with success, so a script that calls them goes on without
        // waiting.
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

ErrorCode ContainerSetupLabTest::setUp(DockerContainer container, ContainerConfig &config, bool isUpdate,
                                       const QString &user)
{
    // The scripts run inside the container during the set-up, so their programs have to be in
    // place first.
    prepareContainer(container);
    return m_controller->runContainerSetup(m_lab.credentials(user), container, config, isUpdate);
}

std::unique_ptr<QProcess> ContainerSetupLabTest::holdPackageLock()
{
    auto holder = std::make_unique<ky::test::TestProcess>();
    // Opening with >> creates the file if needed and does not empty it. The shell takes the lock
    // on descriptor 9 and then becomes cat, which inherits the descriptor and waits on its input,
    // so the lock lasts as long as the process.
    holder->start("sh", {"-c", "exec 9>>/var/lib/dpkg/lock-frontend && flock 9 && echo locked && exec cat"});
    // The word "locked" is printed after flock succeeds, so a returned process already holds the
    // lock. If it does not come within 30 seconds the result is null, which the caller has to
    // check.
    if (!holder->waitForReadyRead(30000) || !holder->readAll().contains("locked"))
        return {};
    return holder;
}
