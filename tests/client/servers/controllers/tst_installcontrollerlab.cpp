#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaEnum>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "client/remotehost/ssh/sshsession.h"
#include "client/servers/controllers/clientstable.h"
#include "client/servers/controllers/installcontroller.h"
#include "client/servers/controllers/userscontroller.h"
#include "common/core/containerprops.h"
#include "settingsfixture.h"
#include "support/containersetuplab.h"

using namespace corvel;
using namespace containersetuplab;

namespace {

const auto kOpenVpn = DockerContainer::OpenVpn;
const auto kXray = DockerContainer::Xray;
const auto kTor = DockerContainer::TorWebSite;
const auto kMtProxy = DockerContainer::MtProxy;
const auto kTProxy = DockerContainer::TProxy;
const auto kSocks5 = DockerContainer::Socks5Proxy;

// Cut at the first command of each kind of work.
const QString kListCommand = QStringLiteral("docker ps --format");
const QString kPipelineStart = QStringLiteral("PROBE='uname'");
const QString kOpenVpnClient = QStringLiteral("easyrsa import-req");
// The Xray configurator's restart after it added the user; a cut while it
// reads the key files comes back as its own code.
const QString kXrayClient = QStringLiteral("docker restart");

// One append request as "container clientId".
using Appended = QStringList;

// The install controller over the real repositories on a temporary settings
// folder, and the users controller taking its append requests through a
// direct connection, as the application wires it.
struct Rig
{
    SettingsFixture settings;
    InstallController installer{&settings.servers, &settings.settings};
    UsersController users{&settings.servers};
    QSignalSpy edited{&settings.servers, &SecureServersRepository::serverEdited};
    // Each request with what the users controller answered before the
    // operation went on.
    QStringList appended;

    Rig()
    {
        installer.setPackageManagerWait(std::chrono::milliseconds(1), 30);
        QObject::connect(
            &installer, &InstallController::clientAppendRequested, &users,
            [this](const QString &serverId, const QString &clientId, const QString &clientName,
                   DockerContainer container) {
                const ErrorCode answer = users.appendClient(serverId, clientId, clientName, container);
                appended << QStringLiteral("%1 %2 %3 %4")
                                .arg(ContainerProps::containerToString(container), clientId, clientName)
                                .arg(int(answer));
            },
            Qt::DirectConnection);
    }

    QByteArray storedList()
    {
        return settings.store.value(SecureServersRepository::kServersListKey).toByteArray();
    }
    std::optional<SelfHostedServerConfig> record(int index = 0) const
    {
        return settings.servers.selfHostedServer(settings.servers.serverIdAt(index));
    }
    QString appendOf(DockerContainer container, const QString &clientId) const
    {
        return QStringLiteral("%1 %2 %3 0")
            .arg(ContainerProps::containerToString(container), clientId, InstallController::adminClientName());
    }
};

QList<DockerContainer> kindsOf(const SelfHostedServerConfig &record)
{
    return record.containers.keys();
}

} // namespace

// The install controller against the server lab: the real container set-up,
// read-backs, configurators (easy-rsa in the OpenVPN container, the Xray
// configurator) and users controller underneath, and the stored list in real
// repositories. The scenarios build on the host the one before left.
class TestInstallControllerLab : public ContainerSetupLabTest
{
    Q_OBJECT

    QByteArray serverFile(DockerContainer container, const QString &path) const
    {
        return readFile(m_lab.containerRoot(nameOf(container)) + path);
    }

    QStringList tableNames(DockerContainer container) const
    {
        QStringList names;
        const QJsonArray table = clientstable::parseTable(serverFile(container, clientstable::tablePath(container)));
        for (const QJsonValue &row : table)
            names << row.toObject().value("userData").toObject().value("clientName").toString();
        return names;
    }

    // Brings a container up with the project's own set-up, as an earlier
    // installation from another device would have, and shows its ports as
    // Docker does.
    void bringUp(DockerContainer container, const QJsonObject &fields, const QString &ports)
    {
        QJsonObject settings = userSettings(container);
        for (auto it = fields.begin(); it != fields.end(); ++it)
            settings.insert(it.key(), it.value());
        ContainerConfig config = configOf(container, settings);
        QCOMPARE(setUp(container, config), ErrorCode::NoError);
        m_lab.showPorts(nameOf(container), ports);
    }

private slots:
    void initTestCase() { startLab(); }
    void init() { startCase(); }
    void cleanup() { endCase(); }

    // A fresh host gets OpenVPN and the user's own client; the same host and
    // port is then found stored, whoever logs in.
    void installServerOnFreshHost()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        m_lab.reset();
        prepareContainer(kOpenVpn);
        Rig rig;
        const ServerCredentials credentials = m_lab.credentials();
        bool installed = false;
        QCOMPARE(rig.installer.installServer(credentials, kOpenVpn, 1194, TransportProto::Udp, installed),
                 ErrorCode::NoError);
        QVERIFY(installed);
        QCOMPARE(rig.settings.servers.serversCount(), 1);
        const QString id = rig.settings.servers.serverIdAt(0);
        QCOMPARE(rig.settings.servers.serverConfigType(id), ServerConfigType::SelfHosted);
        const auto record = rig.record();
        QVERIFY(record);
        QCOMPARE(record->description, "Server 1");
        QCOMPARE(record->credentials(), credentials);
        QCOMPARE(kindsOf(*record), QList<DockerContainer>{kOpenVpn});
        QCOMPARE(record->defaultContainer, kOpenVpn);
        const QString clientId = record->containerConfig(kOpenVpn).protocolConfig.clientId();
        QVERIFY(!clientId.isEmpty());
        QVERIFY(!serverFile(kOpenVpn, "/opt/corvel/openvpn/pki/issued/" + clientId + ".crt").isEmpty());
        QCOMPARE(rig.appended, QStringList{rig.appendOf(kOpenVpn, clientId)});
        QCOMPARE(tableNames(kOpenVpn), QStringList{InstallController::adminClientName()});

        const qsizetype before = m_lab.sshCommands().size();
        int index = -1;
        QVERIFY(rig.installer.isServerAlreadyExists(
            {credentials.hostName, ServerLab::kRoot, credentials.secretData, credentials.port}, index));
        QCOMPARE(index, 0);
        QCOMPARE(m_lab.sshCommands().size(), before);
    }

    // A host that already runs containers of the product, of kinds the
    // client does not manage here, and of its user: the new record holds the
    // managed ones as read back, plus the requested one as default.
    void installServerOnBusyHost()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        m_lab.reset();
        bringUp(kXray, {}, "0.0.0.0:443->443/tcp, [::]:443->443/tcp");
        bringUp(kMtProxy, {{"port", "993"}}, "0.0.0.0:993->443/tcp, [::]:993->443/tcp");
        bringUp(kTor, {}, "80/tcp");
        bringUp(kTProxy, {{"port", "8443"}, {"tproxy_http_port", "8080"}},
                "0.0.0.0:8443->443/tcp, [::]:8443->443/tcp, 0.0.0.0:8080->80/tcp");
        for (const auto &[name, ports] : {std::pair{"corvel-openvpn-cloak", "0.0.0.0:444->443/tcp"},
                                          std::pair{"corvel-wireguard", "0.0.0.0:51820->51820/udp"},
                                          std::pair{"mycorvelblog", "0.0.0.0:8081->80/tcp, [::]:8081->80/tcp"}}) {
            m_lab.addContainer(name, name);
            m_lab.showPorts(name, ports);
        }
        const QString xrayServerJson = serverFile(kXray, "/opt/corvel/xray/server.json");

        prepareContainer(kOpenVpn);
        Rig rig;
        bool installed = false;
        QCOMPARE(rig.installer.installServer(m_lab.credentials(), kOpenVpn, 1194, TransportProto::Udp, installed),
                 ErrorCode::NoError);
        QVERIFY(installed);
        auto record = rig.record();
        QVERIFY(record);
        QCOMPARE(kindsOf(*record), (QList<DockerContainer>{kOpenVpn, kXray, kTor, kMtProxy, kTProxy}));
        QCOMPARE(record->defaultContainer, kOpenVpn);
        const ContainerConfig tproxyConfig = record->containerConfig(kTProxy);
        const TProxyProtocolConfig *tproxy = tproxyConfig.getTProxyProtocolConfig();
        QVERIFY(tproxy);
        QCOMPARE(tproxy->port, "8443");
        QCOMPARE(tproxy->httpPort, "8080");
        QCOMPARE(tproxy->hostname, "proxy.example.net");
        QCOMPARE(record->containerConfig(kTor).protocolConfig.get<TorProtocolConfig>()->site, kOnion);
        const ContainerConfig mtProxy = record->containerConfig(kMtProxy);
        QCOMPARE(mtProxy.getMtProxyProtocolConfig()->port, "993");
        QVERIFY(!mtProxy.getMtProxyProtocolConfig()->secret.isEmpty());
        const ContainerConfig xrayConfig = record->containerConfig(kXray);
        const XrayProtocolConfig *xray = xrayConfig.getXrayProtocolConfig();
        QVERIFY(xray && xray->hasClientConfig());
        QCOMPARE(xray->serverConfig.port, "443");
        // The user's own Xray client was added to the server's users.
        QVERIFY(serverFile(kXray, "/opt/corvel/xray/server.json") != xrayServerJson);
        QCOMPARE(rig.appended,
                 (QStringList{rig.appendOf(kOpenVpn, record->containerConfig(kOpenVpn).protocolConfig.clientId()),
                              rig.appendOf(kXray, xray->clientConfig->clientId)}));
        QVERIFY(tableNames(kXray).contains(InstallController::adminClientName()));

        // Asked for a container that runs already: its settings are read
        // back, nothing is built.
        rig.settings.servers.removeServer(rig.settings.servers.serverIdAt(0));
        const qsizetype before = m_lab.sshCommands().size();
        QCOMPARE(rig.installer.installServer(m_lab.credentials(), kXray, 443, TransportProto::Tcp, installed),
                 ErrorCode::NoError);
        QVERIFY(!installed);
        QCOMPARE(stepPositions(kXray, commandsSince(before)).value("build"), -1);
        record = rig.record();
        QVERIFY(record);
        QCOMPARE(record->defaultContainer, kXray);
        QCOMPARE(record->containerConfig(kXray).protocolConfig.get<XrayProtocolConfig>()->serverConfig,
                 xray->serverConfig);
    }

    // On the host the scenario before left: a stored empty server finds what
    // runs there and is saved once; a second scan finds nothing new.
    void scanStoredServer()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        Rig rig;
        const qsizetype before = m_lab.sshCommands().size();
        rig.installer.addEmptyServer(m_lab.credentials());
        QCOMPARE(m_lab.sshCommands().size(), before);
        const QString id = rig.settings.servers.serverIdAt(0);

        QCOMPARE(rig.installer.scanServerForInstalledContainers(id), ErrorCode::NoError);
        const auto record = rig.record();
        QVERIFY(record);
        QCOMPARE(kindsOf(*record), (QList<DockerContainer>{kOpenVpn, kXray, kTor, kMtProxy, kTProxy}));
        QCOMPARE(record->defaultContainer, kOpenVpn);
        QCOMPARE(rig.edited.count(), 1);
        QCOMPARE(rig.appended.size(), 2);

        const QByteArray stored = rig.storedList();
        QCOMPARE(rig.installer.scanServerForInstalledContainers(id), ErrorCode::NoError);
        QCOMPARE(rig.edited.count(), 1);
        QCOMPARE(rig.appended.size(), 2);
        QCOMPARE(rig.storedList(), stored);
    }

    // A stored server that holds some of what runs: only the missing ones
    // get a client and are saved, one by one; the stored ones and the
    // default stay.
    void installContainerOnStoredServer()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        Rig rig;
        const ServerCredentials credentials = m_lab.credentials();
        rig.installer.addEmptyServer(credentials);
        const QString id = rig.settings.servers.serverIdAt(0);
        SelfHostedServerConfig stored = *rig.record();
        ContainerConfig kept = configOf(kXray);
        kept.getXrayProtocolConfig()->serverConfig.site = QStringLiteral("kept.example.org");
        stored.setContainerConfig(kXray, kept);
        stored.defaultContainer = kXray;
        rig.settings.servers.editServer(id, stored.toJson(), ServerConfigType::SelfHosted);
        rig.edited.clear();

        prepareContainer(kSocks5);
        bool installed = false;
        QCOMPARE(rig.installer.installContainer(id, kSocks5, 1080, TransportProto::Tcp, installed), ErrorCode::NoError);
        QVERIFY(installed);
        const auto record = rig.record();
        QCOMPARE(kindsOf(*record), (QList<DockerContainer>{kOpenVpn, kXray, kTor, kSocks5, kMtProxy, kTProxy}));
        QCOMPARE(record->containerConfig(kXray), kept);
        QCOMPARE(record->defaultContainer, kXray);
        QCOMPARE(rig.edited.count(), 5);
        QCOMPARE(rig.appended,
                 QStringList{rig.appendOf(kOpenVpn, record->containerConfig(kOpenVpn).protocolConfig.clientId())});
    }

    // The connection dropped under each kind of work: the SSH code, and the
    // stored list as the operation left it.
    void connectionDrops_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("container");
        QTest::addColumn<QString>("cutAt");
        QTest::addColumn<QList<DockerContainer>>("saved"); // installContainer: what the record holds after
        QTest::newRow("install server: the scan")
            << "server" << int(kSocks5) << kListCommand << QList<DockerContainer>{};
        QTest::newRow("install server: the set-up")
            << "server" << int(DockerContainer::Sftp) << kPipelineStart << QList<DockerContainer>{};
        QTest::newRow("install server: the user's client")
            << "server" << int(kOpenVpn) << kOpenVpnClient << QList<DockerContainer>{};
        QTest::newRow("scan: the list") << "scan" << int(kXray) << kListCommand << QList<DockerContainer>{};
        QTest::newRow("scan: the user's client") << "scan" << int(kXray) << kXrayClient << QList<DockerContainer>{};
        // OpenVPN is saved before Xray's client fails; what comes after is not.
        QTest::newRow("install container: the second new client")
            << "container" << int(kXray) << kXrayClient << QList<DockerContainer>{kOpenVpn, kTor};
    }

    void connectionDrops()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QString, operation);
        QFETCH(int, container);
        QFETCH(QString, cutAt);
        QFETCH(QList<DockerContainer>, saved);
        Rig rig;
        const ServerCredentials credentials = m_lab.credentials();
        QString id;
        if (operation != "server") {
            rig.installer.addEmptyServer(credentials);
            id = rig.settings.servers.serverIdAt(0);
            SelfHostedServerConfig record = *rig.record();
            // Held already: the Tor site, whose configuration stays.
            record.setContainerConfig(kTor, configOf(kTor));
            rig.settings.servers.editServer(id, record.toJson(), ServerConfigType::SelfHosted);
        }
        const QByteArray before = rig.storedList();
        m_lab.cutConnectionAt(ServerLab::Cut::Drop, cutAt);
        bool installed = false;
        ErrorCode error = ErrorCode::NoError;
        if (operation == "server")
            error = rig.installer.installServer(credentials, DockerContainer(container), 2222, TransportProto::Tcp,
                                                installed);
        else if (operation == "scan")
            error = rig.installer.scanServerForInstalledContainers(id);
        else
            error = rig.installer.installContainer(id, DockerContainer(container), 443, TransportProto::Tcp,
                                                   installed);
        m_lab.clearConnectionCut();

        QVERIFY2(isSshError(error), QMetaEnum::fromType<ErrorCode>().valueToKey(int(error)));
        if (operation == "container")
            QCOMPARE(kindsOf(*rig.record()), saved);
        else
            QCOMPARE(rig.storedList(), before);
    }

    // The TProxy options serve one installation, even a failed one.
    void tproxyOptionsUsedOnce()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        const ServerCredentials credentials = m_lab.credentials();
        m_controller->setTProxyInstallOptions("proxy.example.net", "admin@example.net");
        m_lab.cutConnectionAt(ServerLab::Cut::Drop, kPipelineStart);
        ContainerConfig config;
        QVERIFY(isSshError(m_controller->installNewContainer(credentials, kTProxy, 443, TransportProto::Tcp, config)));
        m_lab.clearConnectionCut();
        QCOMPARE(config.getTProxyProtocolConfig()->hostname, "proxy.example.net");

        const qsizetype before = m_lab.sshCommands().size();
        QCOMPARE(m_controller->installNewContainer(credentials, kTProxy, 443, TransportProto::Tcp, config),
                 ErrorCode::InternalError);
        m_controller->setTProxyInstallOptions("proxy.example.net", QString());
        QCOMPARE(m_controller->installNewContainer(credentials, kTProxy, 443, TransportProto::Tcp, config),
                 ErrorCode::InternalError);
        QCOMPARE(m_lab.sshCommands().size(), before);
    }

    // The user's own client by kind, on the host the scenarios left.
    void adminClient()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        Rig rig;
        InstallController &installer = rig.installer;
        const ServerCredentials credentials = m_lab.credentials();
        SshSession session;
        const qsizetype before = m_lab.sshCommands().size();

        ContainerConfig mtProxy = configOf(kMtProxy);
        const ContainerConfig mtProxyBefore = mtProxy;
        QCOMPARE(installer.createAdminClientConfig(kMtProxy, credentials, mtProxy, session), ErrorCode::NoError);
        QCOMPARE(mtProxy, mtProxyBefore);
        ContainerConfig cloak;
        cloak.container = DockerContainer::Cloak;
        QCOMPARE(installer.createAdminClientConfig(DockerContainer::Cloak, credentials, cloak, session),
                 ErrorCode::NotSupportedOnThisPlatform);
        ContainerConfig xray = configOf(kXray);
        XrayClientConfig client;
        client.clientId = QStringLiteral("0a0a0a0a-0000-4000-8000-000000000000");
        xray.getXrayProtocolConfig()->clientConfig = client;
        const ContainerConfig xrayBefore = xray;
        QCOMPARE(installer.createAdminClientConfig(kXray, credentials, xray, session), ErrorCode::NoError);
        QCOMPARE(xray, xrayBefore);
        QCOMPARE(m_lab.sshCommands().size(), before);

        ContainerConfig openVpn = configOf(kOpenVpn);
        QCOMPARE(installer.createAdminClientConfig(kOpenVpn, credentials, openVpn, session), ErrorCode::NoError);
        const QString first = openVpn.protocolConfig.clientId();
        QCOMPARE(installer.createAdminClientConfig(kOpenVpn, credentials, openVpn, session), ErrorCode::NoError);
        QVERIFY(!first.isEmpty());
        QVERIFY(openVpn.protocolConfig.clientId() != first);
    }
};

QTEST_GUILESS_MAIN(TestInstallControllerLab)
#include "tst_installcontrollerlab.moc"
