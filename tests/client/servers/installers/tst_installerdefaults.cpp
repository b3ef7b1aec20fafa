/*
 * Checks, without a server, the configuration record an installer proposes for each container kind
 * and the installer class the factory picks for it. A slot whose name ends in `_data` fills a
 * table, and Qt Test then runs the slot of the same name once per row, fetching the columns by
 * name. The default records are taken from a plain InstallerBase, while the generated accounts and
 * the class names come from what createInstaller() returns. Records are compared both as objects
 * and in their JSON form, and the slots share no state, so they can run in any order.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <memory>

#include "client/servers/installers/installerbase.h"
#include "client/servers/installers/installerfactory.h"
#include "client/servers/installers/mtproxyinstaller.h"
#include "client/servers/installers/openvpninstaller.h"
#include "client/servers/installers/sftpinstaller.h"
#include "client/servers/installers/socks5installer.h"
#include "client/servers/installers/telemtinstaller.h"
#include "client/servers/installers/torinstaller.h"
#include "client/servers/installers/tproxyinstaller.h"
#include "client/servers/installers/xrayinstaller.h"
#include "common/core/containerprops.h"
#include "common/model/camouflagehost.h"

using namespace corvel;

namespace {

// Takes the protocol part alone; the container kind is not in this JSON, which is why defaults()
// compares config.container separately.
QJsonObject protocolJson(const ContainerConfig &config)
{
    return config.protocolConfig.toJson();
}

// The JSON of the protocol object a record of the alternative writes.
QJsonObject defaultsOf(const ProtocolConfig &alternative)
{
    return alternative.toJson();
}

} // namespace

// The default record of every container kind, and which installer reads
// each kind back.
class TestInstallerDefaults : public QObject
{
    Q_OBJECT

private slots:
    void defaults_data()
    {
        // The streamed values must have exactly these column types and this order, or Qt Test
        // aborts the run; the container, port and transport columns are the arguments defaults()
        // passes on.
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<int>("port");
        QTest::addColumn<TransportProto>("transport");
        QTest::addColumn<ProtocolConfig>("expected");

        // The last parameter is a ProtocolConfig so that a concrete record, such as an
        // OpenVpnProtocolConfig, is converted at the call. Streaming the concrete type would not
        // match the "expected" column.
        auto row = [](const char *tag, DockerContainer container, int port, TransportProto transport,
                      const ProtocolConfig &expected) { QTest::newRow(tag) << container << port << transport << expected; };

        // No protocol of their own: the empty CorvelWG record, no port.
        for (DockerContainer container : {DockerContainer::None, DockerContainer::Cloak, DockerContainer::ShadowSocks})
            row(qPrintable(ContainerProps::containerToString(container)), container, 443, TransportProto::Udp,
                CwgProtocolConfig());

        // The port goes in as the number 1194 and is expected back as the string "1194", and the
        // Tcp enum value as "tcp". What is not set here must equal the record's own default,
        // because the whole record is compared.
        OpenVpnProtocolConfig openVpn;
        openVpn.serverConfig.port = "1194";
        openVpn.serverConfig.transportProto = "tcp";
        openVpn.serverConfig.tlsAuth = true;
        row("OpenVpn", DockerContainer::OpenVpn, 1194, TransportProto::Tcp, openVpn);

        WireGuardProtocolConfig wireGuard;
        wireGuard.serverConfig.port = "51820";
        wireGuard.serverConfig.transportProto = "udp";
        wireGuard.serverConfig.subnetAddress = "10.8.1.0";
        row("WireGuard", DockerContainer::WireGuard, 51820, TransportProto::Udp, wireGuard);

        // Both kinds must give the same record, so one body serves the two rows and the tag tells
        // them apart.
        for (DockerContainer container : {DockerContainer::Cwg, DockerContainer::Cwg2}) {
            CwgProtocolConfig cwg;
            cwg.serverConfig.port = "55424";
            cwg.serverConfig.transportProto = "udp";
            cwg.serverConfig.subnetAddress = "10.8.1.0";
            row(qPrintable(ContainerProps::containerToString(container)), container, 55424, TransportProto::Udp, cwg);
        }

        // IKEv2 listens on its fixed ports: none is stored.
        row("Ipsec", DockerContainer::Ipsec, 500, TransportProto::Udp, Ikev2ProtocolConfig());

        for (DockerContainer container : {DockerContainer::Xray, DockerContainer::SSXray}) {
            XrayProtocolConfig xray;
            // A reference into `xray`, not a copy: the assignments below fill the very record that
            // is handed to row().
            XrayServerConfig &server = xray.serverConfig;
            server.port = "8443";
            server.transportProto = "tcp";
            // The same default host is expected twice, here as the site and below as the SNI;
            // changing one default without the other fails both Xray rows.
            server.site = kDefaultCamouflageHost;
            server.security = "reality";
            server.flow = "xtls-rprx-vision";
            server.fingerprint = "chrome";
            server.sni = kDefaultCamouflageHost;
            server.alpn = "h2";
            server.transport = "raw";
            row(qPrintable(ContainerProps::containerToString(container)), container, 8443, TransportProto::Tcp, xray);
        }

        // The expected records are default-constructed, so the ports 80 and 53 passed in must
        // leave no trace that differs from an untouched record.
        row("TorWebSite", DockerContainer::TorWebSite, 80, TransportProto::Tcp, TorProtocolConfig());
        row("Dns", DockerContainer::Dns, 53, TransportProto::Udp, DnsProtocolConfig());

        // The user name and password stay unset here because defaults() asks the base class;
        // generatedAccounts() covers the installers that add an account.
        SftpProtocolConfig sftp;
        sftp.port = "222";
        row("Sftp, base: no user", DockerContainer::Sftp, 222, TransportProto::Tcp, sftp);
        Socks5ProxyProtocolConfig socks;
        socks.port = "38080";
        row("Socks5Proxy, base: no user", DockerContainer::Socks5Proxy, 38080, TransportProto::Tcp, socks);

        // The messenger proxies store the port and ignore the transport.
        MtProxyProtocolConfig mtProxy;
        mtProxy.port = "8443";
        row("MtProxy", DockerContainer::MtProxy, 8443, TransportProto::Udp, mtProxy);
        TelemtProtocolConfig telemt;
        telemt.port = "443";
        row("Telemt", DockerContainer::Telemt, 443, TransportProto::Udp, telemt);
        TProxyProtocolConfig tproxy;
        tproxy.port = "443";
        // Just one port, 443, is passed in, so the 80 expected here has to come from the defaults
        // and not from the argument. The same holds for the carrier mode and the worker count.
        tproxy.httpPort = "80";
        tproxy.carrierMode = "https";
        tproxy.workers = "1";
        row("TProxy", DockerContainer::TProxy, 443, TransportProto::TcpAndUdp, tproxy);
    }

    void defaults()
    {
        QFETCH(DockerContainer, container);
        QFETCH(int, port);
        QFETCH(TransportProto, transport);
        QFETCH(ProtocolConfig, expected);
        InstallerBase base;
        // Called on InstallerBase itself even for kinds that have an installer of their own, so
        // overrides in derived classes play no part in these rows.
        const ContainerConfig config = base.createDefaultConfig(container, port, transport);
        QCOMPARE(config.container, container);
        // The alternative's index is compared before the content: a record of the wrong protocol
        // then fails here, apart from a record of the right protocol with a wrong field.
        QCOMPARE(config.protocolConfig.index(), expected.index());
        QCOMPARE(config.protocolConfig, expected);
        // A default describes a server that has no client yet, so client settings in it would be a
        // mistake for all kinds.
        QVERIFY(!config.protocolConfig.hasClientConfig());
        // The stored form says the same.
        QCOMPARE(protocolJson(config), defaultsOf(expected));
    }

    void xrayDefaultsKeepTheTransportGroupsOfTheirTypes()
    {
        InstallerBase base;
        const ContainerConfig config = base.createDefaultConfig(DockerContainer::Xray, 443, TransportProto::Tcp);
        const XrayServerConfig &server = config.getXrayProtocolConfig()->serverConfig;
        // The xhttp and mKCP groups are filled even though the default transport is "raw". Someone
        // who later switches the transport starts from these values.
        QCOMPARE(server.xhttp, XrayXhttpSettings());
        // Named separately because the comparison above holds for whatever XrayXhttpSettings
        // defaults to; this line and the congestion check pin the actual values.
        QCOMPARE(server.xhttp.host, QString(kDefaultCamouflageHost));
        QCOMPARE(server.mkcp, XrayMkcpSettings());
        QVERIFY(server.mkcp.congestion);
        QVERIFY(server.subnetAddress.isEmpty());
    }

    void generatedAccounts_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<QString>("user");
        QTest::newRow("SFTP") << DockerContainer::Sftp << "sftp_user";
        QTest::newRow("SOCKS5") << DockerContainer::Socks5Proxy << "proxy_user";
    }

    void generatedAccounts()
    {
        QFETCH(DockerContainer, container);
        QFETCH(QString, user);
        // Created without a parent, so the unique_ptr is the sole owner and deletes the installer.
        std::unique_ptr<InstallerBase> installer(createInstaller(container, nullptr));
        QSet<QString> passwords;
        const QRegularExpression alphabet("^[A-Za-z0-9]{16}$");
        // With 62 characters in 16 places, two equal passwords among 20 draws are practically
        // impossible by chance; a repeat means the generator returned the same draw.
        for (int i = 0; i < 20; ++i) {
            const ContainerConfig config = installer->createDefaultConfig(container, 1080, TransportProto::Tcp);
            // The account is read through JSON because the two kinds keep it in different record
            // types but under the same keys, so one test body fits both.
            const QJsonObject json = config.protocolConfig.toJson();
            QCOMPARE(json.value("userName").toString(), user);
            QCOMPARE(json.value("port").toString(), "1080");
            const QString password = json.value("password").toString();
            QVERIFY2(alphabet.match(password).hasMatch(), qPrintable(password));
            passwords.insert(password);
        }
        // A new draw on every call.
        QCOMPARE(passwords.size(), 20);
        // The scan calls the base form directly: no account of its own.
        const ContainerConfig scanned = installer->InstallerBase::createDefaultConfig(container, 1080, TransportProto::Tcp);
        // The qualified call above bypasses the override. A scan that began with a generated
        // account could show a password the server does not know.
        QVERIFY(scanned.protocolConfig.toJson().value("userName").toString().isEmpty());
        QVERIFY(scanned.protocolConfig.toJson().value("password").toString().isEmpty());
    }

    void installerOfEachKind_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<QString>("className"); // empty: none
        // An empty class name stands for a null result from the factory, unlike
        // "corvel::InstallerBase", which means that the plain base object is returned.
        const QMap<DockerContainer, QString> expected = {
            {DockerContainer::None, "corvel::InstallerBase"},
            {DockerContainer::Cwg, QString()},
            {DockerContainer::Cwg2, QString()},
            {DockerContainer::WireGuard, QString()},
            {DockerContainer::OpenVpn, "corvel::OpenVpnInstaller"},
            {DockerContainer::Cloak, "corvel::InstallerBase"},
            {DockerContainer::ShadowSocks, "corvel::InstallerBase"},
            {DockerContainer::Ipsec, "corvel::InstallerBase"},
            {DockerContainer::Xray, "corvel::XrayInstaller"},
            {DockerContainer::SSXray, "corvel::XrayInstaller"},
            {DockerContainer::TorWebSite, "corvel::TorInstaller"},
            {DockerContainer::Dns, "corvel::InstallerBase"},
            {DockerContainer::Sftp, "corvel::SftpInstaller"},
            {DockerContainer::Socks5Proxy, "corvel::Socks5Installer"},
            {DockerContainer::MtProxy, "corvel::MtProxyInstaller"},
            {DockerContainer::Telemt, "corvel::TelemtInstaller"},
            {DockerContainer::TProxy, "corvel::TProxyInstaller"},
        };
        // Every kind has a row: a new kind must be given its installer.
        QCOMPARE(expected.size(), ContainerProps::containerCount());
        // The map is walked in key order, so rows run in the order of the enum values and not in
        // the order written above.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QTest::newRow(qPrintable(ContainerProps::containerToString(it.key()))) << it.key() << it.value();
    }

    void installerOfEachKind()
    {
        QFETCH(DockerContainer, container);
        QFETCH(QString, className);
        // Owns the installer created below and deletes it when the row ends, also when a check
        // returns early.
        QObject parent;
        InstallerBase *installer = createInstaller(container, &parent);
        if (className.isEmpty()) {
            QVERIFY(!installer);
            return;
        }
        QVERIFY(installer);
        QCOMPARE(installer->parent(), &parent);
        // The meta-object reports the run-time class with its namespace, hence the "corvel::" in
        // the table. A derived installer lacking Q_OBJECT would report its base class here.
        QCOMPARE(QString(installer->metaObject()->className()), className);
    }

    void baseReadsNothing_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::newRow("Ipsec") << DockerContainer::Ipsec;
        QTest::newRow("Dns") << DockerContainer::Dns;
        QTest::newRow("None") << DockerContainer::None;
    }

    void baseReadsNothing()
    {
        QFETCH(DockerContainer, container);
        InstallerBase base;
        ContainerConfig config = base.createDefaultConfig(container, 500, TransportProto::Udp);
        // Copied before the call, since extractConfigFromContainer() takes the record by reference
        // and could change it while still returning NoError.
        const ContainerConfig before = config;
        // No session at all: the base form never needs one.
        QCOMPARE(base.extractConfigFromContainer(container, ServerCredentials{}, nullptr, config), ErrorCode::NoError);
        QCOMPARE(config, before);
    }
};

// Runs under a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestInstallerDefaults)
#include "tst_installerdefaults.moc"
