#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <vector>

#include "client/config/configurators/connectionsettings.h"
#include "client/config/configurators/openvpnconfigurator.h"
#include "client/remotehost/scriptlib/scriptkinds.h"
#include "client/remotehost/scriptlib/variablesubstitution.h"
#include "client/servers/controllers/clientstable.h"
#include "client/servers/controllers/userscontroller.h"
#include "common/core/containerprops.h"
#include "labcontainerprograms.h"
#include "labscriptrunner.h"
#include "serverlab.h"
#include "serverrecords.h"
#include "settingsfixture.h"
#include "support/openvpnnamespacelab.h"
#include "wireguardpeer.h"

using namespace corvel;

namespace {

const auto kOpenVpn = DockerContainer::OpenVpn;
const auto kWireGuard = DockerContainer::WireGuard;

QString nameOf(DockerContainer container)
{
    return ContainerProps::containerToString(container);
}

// The server's tunnel subnet is the one the OpenVPN namespace lab's server
// end holds; Debian's OpenVPN 2.6 no longer knows "ncp-disable".
ContainerConfig openVpnConfig()
{
    OpenVpnProtocolConfig openVpn;
    openVpn.serverConfig.subnetAddress = QStringLiteral("10.214.0.0");
    openVpn.serverConfig.tlsAuth = true;
    ContainerConfig config;
    config.container = kOpenVpn;
    config.protocolConfig = openVpn;
    return config;
}

// A WireGuard client: its key pair made by the real tool.
struct WireGuardClient
{
    WireGuardKeys keys;
    QString address;
};

} // namespace

// A revocation through the users controller takes effect on real servers
// built from the container's files: containers of the server lab brought up
// by the project's own run, configure and start scripts; OpenVPN's server
// in a namespace of the lab, WireGuard's interface of wireguard-go inside
// the container, its peers in namespaces of the test's own.
class TestRevocationTunnels : public QObject
{
    Q_OBJECT

    ServerLab m_lab;
    QString m_labError;
    LabScriptRunner m_runner{m_lab};
    std::unique_ptr<SettingsFixture> m_settings;
    QString m_serverId;

    QString containerFile(DockerContainer container, const QString &path) const
    {
        return m_lab.containerRoot(nameOf(container)) + path;
    }

    QString readContainerFile(DockerContainer container, const QString &path) const
    {
        QFile file(containerFile(container, path));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    bool writeContainerFile(DockerContainer container, const QString &path, const QByteArray &data) const
    {
        QFile file(containerFile(container, path));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
    }

    // The image built, the container run and configured as an installation
    // does.
    ErrorCode bringUp(DockerContainer container, const ScriptVariables &vars)
    {
        LabScriptRun run = m_runner.buildImage(container, vars);
        if (run.error == ErrorCode::NoError)
            run = m_runner.runOnHost(scriptData(ContainerScriptKind::RunContainer, container), vars);
        if (run.error == ErrorCode::NoError)
            run = m_runner.configure(container, vars);
        if (run.error != ErrorCode::NoError)
            qWarning("%s", qPrintable(run.output));
        return run.error;
    }

    QJsonObject labRecord() const { return records::selfHostedAt(m_lab.credentials()); }

private slots:
    void initTestCase()
    {
        m_labError = m_lab.start();
        KY_REQUIRE_SERVER_LAB(m_labError);
        for (const QString &reason : {OpenVpnNamespaceLab::unavailableReason(), WireGuardPeer::unavailableReason()})
            if (!reason.isEmpty())
                KY_FIXTURE_UNAVAILABLE(reason);
        const QByteArray dh = labcontainerprograms::makeDhParameters();
        if (dh.isEmpty())
            KY_FIXTURE_UNAVAILABLE("openssl made no DH parameters");

        m_settings = std::make_unique<SettingsFixture>();
        m_serverId = m_settings->add(labRecord());
        QVERIFY(!m_serverId.isEmpty());
        QVERIFY(m_lab.setInstalled("docker", true));
        for (DockerContainer container : {kOpenVpn, kWireGuard})
            labcontainerprograms::addIdleTail(m_lab, nameOf(container));
        labcontainerprograms::addQuickEasyRsa(m_lab, nameOf(kOpenVpn), dh);
        // wg-quick falls back to wireguard-go, as there is no kernel module.
        m_lab.addContainerEnvironment(nameOf(kWireGuard), "WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD=1");
    }

    // The revoked client's profile is refused by the running server, which
    // reads the new list as "nobody"; another client still connects.
    void openVpnRevokedClientRefused()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        const ContainerConfig config = openVpnConfig();
        const ScriptVariables vars = m_runner.variables(kOpenVpn, config);
        QCOMPARE(bringUp(kOpenVpn, vars), ErrorCode::NoError);

        OpenVpnConfigurator configurator(&m_runner.session());
        ConnectionSettings settings;
        settings.primaryDns = OpenVpnNamespaceLab::tunnelServerAddress();
        settings.secondaryDns = QStringLiteral("10.214.0.2");
        QStringList clientIds;
        QStringList profiles;
        for (int i = 0; i < 2; ++i) {
            ErrorCode error = ErrorCode::NoError;
            const ProtocolConfig issued = configurator.createConfig(
                m_lab.credentials(), kOpenVpn, config, {settings.primaryDns, settings.secondaryDns}, error);
            QCOMPARE(error, ErrorCode::NoError);
            clientIds << issued.clientId();
            QString profile = configurator.processConfigWithLocalSettings(settings, issued).nativeConfig();
            // The test's copies only: the server sits in the namespace lab
            // and the DNS block is for Windows.
            profile.replace("\nremote " + m_lab.credentials().hostName + " ",
                            "\nremote " + OpenVpnNamespaceLab::serverAddress() + " ");
            profile.remove("block-outside-dns\n");
            profiles << profile;
        }
        // The server's files where the container keeps them; Debian names
        // the group "nogroup".
        QString serverConf = readContainerFile(kOpenVpn, "/opt/corvel/openvpn/server.conf");
        serverConf.replace(" /opt/corvel/", " " + m_lab.containerRoot(nameOf(kOpenVpn)) + "/opt/corvel/");
        serverConf.replace("\ngroup nobody\n", "\ngroup nogroup\n");
        QVERIFY(serverConf.contains("\nuser nobody\n"));
        QVERIFY(serverConf.contains("\ncrl-verify "));

        OpenVpnNamespaceLab lab;
        QString log;
        QVERIFY2(lab.setUp(&log), qPrintable(log));
        QVERIFY2(lab.startServer(serverConf, &log), qPrintable(log));
        QVERIFY2(lab.connectClient(profiles[0], &log), qPrintable(log));
        lab.stopClient();

        UsersController users(&m_settings->servers);
        QCOMPARE(users.updateClients(m_serverId, kOpenVpn), ErrorCode::NoError);
        const int row = clientstable::rowOf(users.clientsTable(), clientIds[0]);
        QVERIFY(row >= 0);
        QVERIFY(clientstable::rowOf(users.clientsTable(), clientIds[1]) >= 0);
        QCOMPARE(users.revokeClient(m_serverId, row, kOpenVpn), ErrorCode::NoError);

        QVERIFY2(lab.clientRefused(profiles[0], &log), qPrintable(log));
        // Refused for its certificate, after the server, no longer root,
        // read the new list.
        const QString serverLog = lab.serverOutput();
        QVERIFY2(serverLog.contains("error=certificate revoked: CN=" + clientIds[0] + ","), qPrintable(serverLog));
        QVERIFY2(lab.connectClient(profiles[1], &log), qPrintable(log));
        QVERIFY(lab.pingThroughTunnel());
    }

    // The live interface's figures reach the table; the revoked peer leaves
    // the running interface and can no longer reach the server; the other
    // peer still can.
    void wireGuardRevokedPeerCutOff()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        const ContainerConfig config = ContainerConfig::fromJson(QJsonObject{{"container", nameOf(kWireGuard)}});
        const ScriptVariables vars = m_runner.variables(kWireGuard, config);
        QCOMPARE(bringUp(kWireGuard, vars), ErrorCode::NoError);

        // Two clients, added to the server's file as adding a client does,
        // before the interface comes up from it.
        const QString confPath = clientstable::wireGuardConfigPath(kWireGuard);
        const QString psk = readContainerFile(kWireGuard, "/opt/corvel/wireguard/wireguard_psk.key").trimmed();
        const QList<WireGuardClient> clients{{makeWireGuardKeys(), "10.8.1.2"}, {makeWireGuardKeys(), "10.8.1.3"}};
        QString serverConf = readContainerFile(kWireGuard, confPath);
        QVERIFY(serverConf.startsWith("[Interface]\n"));
        for (const WireGuardClient &client : clients) {
            QVERIFY(!client.keys.publicKey.isEmpty());
            serverConf += QString("\n[Peer]\nPublicKey = %1\nPresharedKey = %2\nAllowedIPs = %3/32\n")
                              .arg(client.keys.publicKey, psk, client.address);
        }
        QVERIFY(writeContainerFile(kWireGuard, confPath, serverConf.toUtf8()));
        const LabScriptRun started = m_runner.start(kWireGuard, vars);
        QCOMPARE(started.error, ErrorCode::NoError);
        const QString interfaces = QString::fromUtf8(m_lab.runInContainer(nameOf(kWireGuard), {"wg", "show", "interfaces"}));
        QVERIFY2(interfaces.split(' ').contains("wg0") || interfaces.trimmed() == "wg0", qPrintable(started.output));

        const qint64 containerPid = m_lab.containerPid(nameOf(kWireGuard));
        QVERIFY(containerPid > 0);
        const QString serverPublicKey =
            readContainerFile(kWireGuard, "/opt/corvel/wireguard/wireguard_server_public_key.key").trimmed();
        const QString tunnelServer = QStringLiteral("10.8.1.0");
        std::vector<std::unique_ptr<WireGuardPeer>> peers;
        for (int i = 0; i < clients.size(); ++i) {
            peers.push_back(std::make_unique<WireGuardPeer>(i + 1));
            WireGuardPeer &peer = *peers.back();
            QString problem = peer.setUp(containerPid);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            ScriptVariables clientVars = m_runner.variables(kWireGuard, config, peer.farAddress());
            clientVars += {{"$WIREGUARD_CLIENT_IP", clients[i].address},
                           {"$WIREGUARD_CLIENT_PRIVATE_KEY", clients[i].keys.privateKey},
                           {"$WIREGUARD_SERVER_PUBLIC_KEY", serverPublicKey},
                           {"$WIREGUARD_PSK", psk},
                           {"$PRIMARY_DNS", "1.1.1.1"},
                           {"$SECONDARY_DNS", "1.0.0.1"}};
            const QString clientConf =
                substituteInTemplate(scriptData(ContainerScriptKind::ConfTemplate, kWireGuard), clientVars);
            problem = peer.configure(clientConf, clients[i].address + "/32", "10.8.1.0/24");
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QVERIFY2(peer.ping(tunnelServer), peer.show().constData());
        }

        // The figures of `wg show all` as the controller runs it.
        UsersController users(&m_settings->servers);
        QCOMPARE(users.updateClients(m_serverId, kWireGuard), ErrorCode::NoError);
        const QJsonArray table = users.clientsTable();
        QCOMPARE(table.size(), clients.size());
        for (const WireGuardClient &client : clients) {
            const int row = clientstable::rowOf(table, client.keys.publicKey);
            QVERIFY(row >= 0);
            const QJsonObject data = table.at(row).toObject().value("userData").toObject();
            QCOMPARE(data.value(clientstable::kAllowedIps).toString(), client.address + "/32");
            QVERIFY2(data.value(clientstable::kLatestHandshake).toString().endsWith(" ago"),
                     qPrintable(data.value(clientstable::kLatestHandshake).toString()));
            for (const char *figure : {clientstable::kDataReceived, clientstable::kDataSent})
                QVERIFY2(QRegularExpression("^[0-9.]+ (B|KiB|MiB)$").match(data.value(figure).toString()).hasMatch(),
                         qPrintable(data.value(figure).toString()));
        }

        QCOMPARE(users.revokeClient(m_serverId, clientstable::rowOf(table, clients[0].keys.publicKey), kWireGuard), ErrorCode::NoError);
        const QString peersLeft =
            QString::fromUtf8(m_lab.runInContainer(nameOf(kWireGuard), {"wg", "show", "wg0", "peers"})).trimmed();
        QCOMPARE(peersLeft, clients[1].keys.publicKey);
        QVERIFY2(!peers[0]->ping(tunnelServer), peers[0]->show().constData());
        QVERIFY2(peers[1]->ping(tunnelServer), peers[1]->show().constData());
    }
};

QTEST_GUILESS_MAIN(TestRevocationTunnels)
#include "tst_revocationtunnels.moc"
