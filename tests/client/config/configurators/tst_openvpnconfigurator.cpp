#include "client/config/configurators/openvpnconfigurator.h"
#include "client/config/configurators/openvpnudpprofile.h"
#include "client/remotehost/ssh/sshsession.h"
#include "support/containerserver.h"
#include "support/openvpnnamespacelab.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

namespace {

const DockerContainer kOpenVpn = DockerContainer::OpenVpn;
const QString kOpenVpnDir = QStringLiteral("/opt/corvel/openvpn");

ContainerConfig openVpnContainer(bool tlsAuth)
{
    OpenVpnProtocolConfig openVpn;
    openVpn.serverConfig.port = u"1194"_qs;
    openVpn.serverConfig.transportProto = u"udp"_qs;
    openVpn.serverConfig.cipher = u"AES-256-GCM"_qs;
    openVpn.serverConfig.hash = u"SHA256"_qs;
    openVpn.serverConfig.subnetAddress = u"10.214.0.0"_qs;
    openVpn.serverConfig.tlsAuth = tlsAuth;
    ContainerConfig container;
    container.container = kOpenVpn;
    container.protocolConfig = openVpn;
    return container;
}

ProtocolConfig withProfile(const QString &profile)
{
    OpenVpnProtocolConfig openVpn;
    openVpn.setClientConfig(OpenVpnClientConfig{profile, u"client"_qs, false});
    return openVpn;
}

QString inlineBlock(const QString &name, const QString &content)
{
    return QStringLiteral("<%1>\n%2</%1>\n").arg(name, content);
}

QString pemOf(const QByteArray &file)
{
    const QString text = QString::fromUtf8(file);
    return text.mid(text.indexOf(u"-----BEGIN"_qs));
}

const QString kStrictProfile = QStringLiteral(
    "client\ndev tun\nproto udp\nremote 10.1.2.3 1194 udp\nnobind\npersist-key\npersist-tun\nremote-cert-tls server\n"
    "verify-x509-name server name\ntls-version-min 1.2\nauth SHA256\n"
    "data-ciphers AES-256-GCM:AES-128-GCM:CHACHA20-POLY1305\nredirect-gateway def1\ndhcp-option DNS 10.1.2.1\nverb 0\n"
    "<ca>\n-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----\n</ca>\n"
    "<cert>\n-----BEGIN CERTIFICATE-----\nQUJD\n-----END CERTIFICATE-----\n</cert>\n"
    "<key>\n-----BEGIN PRIVATE KEY-----\nQUJD\n-----END PRIVATE KEY-----\n</key>\n"
    "<tls-crypt>\n-----BEGIN OpenVPN Static key V1-----\nQUJD\n-----END OpenVPN Static key V1-----\n</tls-crypt>\n");

const QString kTemplateLikeProfile = QStringLiteral("client\nredirect-gateway def1 bypass-dhcp\n"
                                                    "dhcp-option DNS $PRIMARY_DNS\ndhcp-option DNS $SECONDARY_DNS\n"
                                                    "block-outside-dns\nremote 203.0.113.7 1194\n");

} // namespace

class TestOpenVpnConfigurator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_serverError = m_server.start();
    }

    void localSettings_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("primaryDns");
        QTest::addColumn<bool>("splitTunnelling");
        QTest::addColumn<RouteMode>("routeMode");
        QTest::addColumn<bool>("apiConfig");
        QTest::addColumn<QString>("expected");
        const QString dns = u"1.1.1.1"_qs;
        const RouteMode onlySites = RouteMode::VpnOnlyForwardSites;
        const RouteMode allExcept = RouteMode::VpnAllExceptSites;
        QTest::newRow("strict UDP profile is used as it is")
            << kStrictProfile << dns << false << onlySites << false << kStrictProfile;
        // The only shape the service runs: the sites are routed once connected.
        QTest::newRow("strict UDP profile with only these sites stays as it is")
            << kStrictProfile << dns << true << onlySites << false << kStrictProfile;
        QTest::newRow("strict UDP profile with all but these sites stays as it is")
            << kStrictProfile << dns << true << allExcept << false << kStrictProfile;
        QTest::newRow("gateway record gets only its DNS servers")
            << kTemplateLikeProfile << dns << false << onlySites << true
            << QString(kTemplateLikeProfile).replace(u"$PRIMARY_DNS"_qs, u"1.1.1.1"_qs).replace(u"$SECONDARY_DNS"_qs, u"192.0.2.53"_qs);
        const QString filled = QStringLiteral("client\n\ndhcp-option DNS 1.1.1.1\ndhcp-option DNS 192.0.2.53\n"
                                              "block-outside-dns\nremote 203.0.113.7 1194\n");
        QTest::newRow("own server record gets DNS servers and routing")
            << kTemplateLikeProfile << dns << false << onlySites << false
            << filled + "\nredirect-gateway def1 ipv6 bypass-dhcp\nblock-ipv6\n";
        QTest::newRow("own server record with only these sites has no redirect")
            << kTemplateLikeProfile << dns << true << onlySites << false << filled;
        QTest::newRow("own server record with all but these sites redirects IPv6 only")
            << kTemplateLikeProfile << dns << true << allExcept << false
            << filled + "\nredirect-gateway ipv6 !ipv4 bypass-dhcp\nblock-ipv6\n";
        QTest::newRow("container resolver drops the filled-in secondary line")
            << kTemplateLikeProfile << u"172.29.172.254"_qs << false << onlySites << false
            << QStringLiteral("client\n\ndhcp-option DNS 172.29.172.254\nblock-outside-dns\n"
                              "remote 203.0.113.7 1194\n\nredirect-gateway def1 ipv6 bypass-dhcp\nblock-ipv6\n");
    }

    void localSettings()
    {
        QFETCH(QString, profile);
        QFETCH(QString, primaryDns);
        QFETCH(bool, splitTunnelling);
        QFETCH(RouteMode, routeMode);
        QFETCH(bool, apiConfig);
        QFETCH(QString, expected);
        ConnectionSettings settings;
        settings.primaryDns = primaryDns;
        settings.secondaryDns = u"192.0.2.53"_qs;
        settings.isSitesSplitTunnelingEnabled = splitTunnelling;
        settings.routeMode = routeMode;
        settings.isApiConfig = apiConfig;
        OpenVpnConfigurator configurator(nullptr);
        const QString adapted = configurator.processConfigWithLocalSettings(settings, withProfile(profile)).nativeConfig();
        QCOMPARE(adapted, expected);
        // What the service would run before stays runnable.
        QCOMPARE(parseUdpProfile(adapted), parseUdpProfile(profile));
    }

    void processingWithoutClientPartStoresNothing()
    {
        OpenVpnConfigurator configurator(nullptr);
        const ProtocolConfig empty = OpenVpnProtocolConfig();
        QCOMPARE(configurator.processConfigWithLocalSettings(ConnectionSettings(), empty), empty);
        QCOMPARE(configurator.processConfigWithExportSettings({u"1.1.1.1"_qs, u"1.0.0.1"_qs}, empty), empty);
    }

    void exportSettings()
    {
        OpenVpnConfigurator configurator(nullptr);
        const ProtocolConfig exported =
            configurator.processConfigWithExportSettings({u"1.1.1.1"_qs, u"1.0.0.1"_qs}, withProfile(kTemplateLikeProfile));
        QCOMPARE(exported.nativeConfig(),
                 QStringLiteral("client\n\ndhcp-option DNS 1.1.1.1\ndhcp-option DNS 1.0.0.1\n\nremote 203.0.113.7 1194\n"
                                "\nredirect-gateway def1 ipv6 bypass-dhcp\nblock-ipv6\n"));
    }

    void issuesClientThroughEasyRsa()
    {
        KY_REQUIRE_SERVER_LAB(m_serverError);
        const ProtocolConfig result = createConfig(true);
        QCOMPARE(m_error, ErrorCode::NoError);
        const OpenVpnProtocolConfig *openVpn = result.get<OpenVpnProtocolConfig>();
        QVERIFY(openVpn && openVpn->clientConfig);
        const ContainerConfig asked = openVpnContainer(true);
        QCOMPARE(openVpn->serverConfig, asked.getOpenVpnProtocolConfig()->serverConfig);
        const QString clientId = openVpn->clientConfig->clientId;
        QVERIFY(QRegularExpression(u"^[A-Za-z0-9]{32}$"_qs).match(clientId).hasMatch());
        QVERIFY(!openVpn->clientConfig->blockOutsideDns);

        QCOMPARE(m_server.dockerSteps(),
                 (QStringList{u"mkdir /opt/corvel/openvpn/clients"_qs,
                              u"write /opt/corvel/openvpn/clients/"_qs + clientId + u".req"_qs,
                              u"exec cd /opt/corvel/openvpn && easyrsa import-req /opt/corvel/openvpn/clients/"_qs + clientId
                                  + u".req "_qs + clientId,
                              u"exec export EASYRSA_BATCH=1; cd /opt/corvel/openvpn && easyrsa sign-req client "_qs + clientId,
                              u"read /opt/corvel/openvpn/pki/ca.crt"_qs,
                              u"read /opt/corvel/openvpn/pki/issued/"_qs + clientId + u".crt"_qs,
                              u"read /opt/corvel/openvpn/ta.key"_qs}));

        const QString profile = openVpn->clientConfig->nativeConfig;
        const QString issued = QString::fromUtf8(m_server.readContainerFile(kOpenVpn, kOpenVpnDir + u"/pki/issued/"_qs + clientId + u".crt"_qs));
        QVERIFY(issued.contains(u"CN="_qs + clientId) || issued.contains(u"CN = "_qs + clientId));
        QVERIFY(profile.contains(u"<cert>\n"_qs + issued + u"\n</cert>"_qs));
        QVERIFY(profile.contains(u"<key>\n-----BEGIN PRIVATE KEY-----\n"_qs));
        QVERIFY(profile.contains(u"remote "_qs + m_server.credentials().hostName + u" 1194\n"_qs));
        QVERIFY(profile.contains(u"cipher AES-256-GCM\nauth SHA256\n"_qs));
        const QString taKey = profile.section(u"<tls-auth>\n"_qs, 1).section(u"</tls-auth>"_qs, 0, 0);
        QVERIFY(taKey.startsWith(u"-----BEGIN OpenVPN Static key V1-----\n"_qs));
        QVERIFY(taKey.endsWith(u"-----END OpenVPN Static key V1-----\n\n"_qs));
        QVERIFY(!taKey.contains(u'#'));
        // Only the DNS placeholders wait for the connection or the export.
        QCOMPARE(profile.count(u'$'), 2);
        QVERIFY(profile.contains(u"dhcp-option DNS $PRIMARY_DNS\ndhcp-option DNS $SECONDARY_DNS\n"_qs));
        m_issuedProfile = profile;
    }

    void issuedProfileConnects()
    {
        KY_REQUIRE_SERVER_LAB(m_serverError);
        // It connects with the profile the case before issued: that case failing fails this one too.
        QVERIFY2(!m_issuedProfile.isEmpty(), "the case before issued no profile");
        const QString reason = OpenVpnNamespaceLab::unavailableReason();
        if (!reason.isEmpty())
            KY_FIXTURE_UNAVAILABLE(reason);
        ConnectionSettings settings;
        settings.primaryDns = OpenVpnNamespaceLab::tunnelServerAddress();
        settings.secondaryDns = u"10.214.0.2"_qs;
        OpenVpnConfigurator configurator(nullptr);
        QString profile = configurator.processConfigWithLocalSettings(settings, withProfile(m_issuedProfile)).nativeConfig();
        // The test copy only: the server sits in the lab, and the DNS block is Windows-only.
        profile.replace(u"remote "_qs + m_server.credentials().hostName + u" "_qs,
                        u"remote "_qs + OpenVpnNamespaceLab::serverAddress() + u" "_qs);
        profile.remove(u"block-outside-dns\n"_qs);

        const auto file = [this](const QString &path) { return m_server.readContainerFile(kOpenVpn, kOpenVpnDir + path); };
        const QString serverConfig =
            QStringLiteral("dev tun\nproto udp\nlocal %1\nport 1194\ntopology subnet\nserver 10.214.0.0 255.255.255.0\n"
                           "dh none\ncipher AES-256-GCM\ndata-ciphers AES-256-GCM\nauth SHA256\ntls-server\n"
                           "tls-version-min 1.2\nkey-direction 0\nkeepalive 10 60\nverb 3\n")
                .arg(OpenVpnNamespaceLab::serverAddress())
            + inlineBlock(u"ca"_qs, pemOf(file(u"/pki/ca.crt"_qs)))
            + inlineBlock(u"cert"_qs, pemOf(file(u"/pki/issued/CorvelReq.crt"_qs)))
            + inlineBlock(u"key"_qs, pemOf(file(u"/pki/private/CorvelReq.key"_qs)))
            + inlineBlock(u"tls-auth"_qs, QString::fromUtf8(file(u"/ta.key"_qs)));

        OpenVpnNamespaceLab lab;
        QString log;
        QVERIFY2(lab.setUp(&log), qPrintable(log));
        QVERIFY2(lab.startServer(serverConfig, &log), qPrintable(log));
        QVERIFY2(lab.connectClient(profile, &log), qPrintable(log));
        QVERIFY(lab.pingThroughTunnel());
    }

    void withoutTlsAuthTheBlockGoes()
    {
        KY_REQUIRE_SERVER_LAB(m_serverError);
        const ProtocolConfig result = createConfig(false);
        QCOMPARE(m_error, ErrorCode::NoError);
        const QString profile = result.nativeConfig();
        QVERIFY(!profile.contains(u"tls-auth"_qs));
        QVERIFY(!profile.contains(u"Static key"_qs));
        QVERIFY(profile.contains(u"</key>"_qs));
    }

    void missingServerFileFails_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("CA certificate") << u"/pki/ca.crt"_qs;
        QTest::newRow("tls-auth key") << u"/ta.key"_qs;
    }

    void missingServerFileFails()
    {
        KY_REQUIRE_SERVER_LAB(m_serverError);
        QFETCH(QString, file);
        QVERIFY(QFile::remove(m_server.containerPath(kOpenVpn, kOpenVpnDir + file)));
        const ProtocolConfig result = createConfig(true);
        QCOMPARE(m_error, ErrorCode::SshScpFailureError);
        QCOMPARE(result, ProtocolConfig(OpenVpnProtocolConfig()));
    }

    // The fetched texts go between inline tags; one that closes the tag
    // itself would add directives of the server's choosing.
    void fetchedTextThatClosesItsBlockIsRefused()
    {
        KY_REQUIRE_SERVER_LAB(m_serverError);
        QFile ca(m_server.containerPath(kOpenVpn, kOpenVpnDir + u"/pki/ca.crt"_qs));
        QVERIFY(ca.open(QIODevice::Append));
        ca.write("</ca>\nup /bin/sh\n<ca>\n");
        ca.close();
        const ProtocolConfig result = createConfig(true);
        QCOMPARE(m_error, ErrorCode::SshScpFailureError);
        QVERIFY(!result.hasClientConfig());
    }

    void sshFailureStopsAtItsStep_data()
    {
        QTest::addColumn<QString>("failingCall");
        QTest::addColumn<int>("stepCount");
        QTest::newRow("uploading the request") << u"cp "_qs << 2;
        QTest::newRow("importing the request") << u"import-req"_qs << 3;
        QTest::newRow("signing") << u"sign-req"_qs << 4;
        QTest::newRow("reading the CA") << u"pki/ca.crt"_qs << 5;
        QTest::newRow("reading the certificate") << u"pki/issued/"_qs << 6;
        QTest::newRow("reading the key") << u"ta.key"_qs << 7;
    }

    void sshFailureStopsAtItsStep()
    {
        KY_REQUIRE_SERVER_LAB(m_serverError);
        QFETCH(QString, failingCall);
        QFETCH(int, stepCount);
        m_server.dropConnectionOnCallContaining(failingCall);
        const ProtocolConfig result = createConfig(true);
        m_server.dropConnectionOnCallContaining(QString());
        QVERIFY2(m_error != ErrorCode::NoError, qPrintable(errorString(m_error)));
        QVERIFY(!result.hasClientConfig());
        QCOMPARE(m_server.dockerSteps().size(), stepCount);
    }

    void unsafeServerSettingIsRefused()
    {
        KY_REQUIRE_SERVER_LAB(m_serverError);
        ContainerConfig container = openVpnContainer(true);
        container.getOpenVpnProtocolConfig()->serverConfig.cipher = u"AES-256-GCM; reboot"_qs;
        SshSession session;
        OpenVpnConfigurator configurator(&session);
        m_error = ErrorCode::NoError;
        const ProtocolConfig result = configurator.createConfig(m_server.credentials(), kOpenVpn, container, {}, m_error);
        QCOMPARE(m_error, ErrorCode::ServerCheckFailed);
        QVERIFY(!result.hasClientConfig());
        QVERIFY(m_server.dockerSteps().isEmpty());
    }

    void init()
    {
        if (!m_serverError.isEmpty())
            return;
        m_server.dropConnectionOnCallContaining(QString());
        if (!m_pkiReady) {
            QVERIFY2(buildServerPki(), "could not build the container's PKI");
            m_pkiReady = true;
        }
        // Files a previous case removed or spoiled come back from the copy.
        restoreServerFiles();
        m_server.clearDockerSteps();
    }

private:
    ProtocolConfig createConfig(bool tlsAuth)
    {
        SshSession session;
        OpenVpnConfigurator configurator(&session);
        m_error = ErrorCode::UnknownError;
        return configurator.createConfig(m_server.credentials(), kOpenVpn, openVpnContainer(tlsAuth), {}, m_error);
    }

    // What the container's run script does: a CA without pass phrase, the
    // server certificate "CorvelReq" and the static key, by Debian's easy-rsa.
    bool buildServerPki()
    {
        m_server.createContainer(kOpenVpn);
        const QString dir = m_server.containerPath(kOpenVpn, kOpenVpnDir);
        QDir().mkpath(dir + u"/clients"_qs);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"EASYRSA_PKI"_qs, dir + u"/pki"_qs);
        environment.insert(u"EASYRSA_BATCH"_qs, u"1"_qs);
        environment.insert(u"EASYRSA_ALGO"_qs, u"ec"_qs);
        const QList<QStringList> steps{{u"/usr/share/easy-rsa/easyrsa"_qs, u"init-pki"_qs},
                                       {u"/usr/share/easy-rsa/easyrsa"_qs, u"--req-cn=Corvel CA"_qs, u"build-ca"_qs, u"nopass"_qs},
                                       {u"/usr/share/easy-rsa/easyrsa"_qs, u"build-server-full"_qs, u"CorvelReq"_qs, u"nopass"_qs},
                                       {u"openvpn"_qs, u"--genkey"_qs, u"secret"_qs, u"ta.key"_qs}};
        for (const QStringList &step : steps) {
            ky::test::TestProcess process;
            process.setProcessEnvironment(environment);
            process.setWorkingDirectory(dir);
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start(step.first(), step.mid(1));
            if (!process.waitForFinished(60000) || process.exitCode() != 0) {
                qWarning() << process.readAll();
                return false;
            }
        }
        QDir().mkpath(m_originals.path() + u"/pki"_qs);
        for (const QString &file : {u"/pki/ca.crt"_qs, u"/ta.key"_qs})
            QFile::copy(dir + file, m_originals.path() + file);
        return m_server.addContainerProgram(kOpenVpn, u"easyrsa"_qs,
                                            u"#!/bin/sh\nexec /usr/share/easy-rsa/easyrsa \"$@\"\n"_qs)
            && m_server.handOver(kOpenVpn);
    }

    void restoreServerFiles()
    {
        const QString dir = m_server.containerPath(kOpenVpn, kOpenVpnDir);
        for (const QString &file : {u"/pki/ca.crt"_qs, u"/ta.key"_qs}) {
            QFile::remove(dir + file);
            QFile::copy(m_originals.path() + file, dir + file);
        }
        m_server.handOver(kOpenVpn);
    }

    ContainerServer m_server;
    QString m_serverError;
    QTemporaryDir m_originals;
    bool m_pkiReady = false;
    ErrorCode m_error = ErrorCode::NoError;
    QString m_issuedProfile;
};

QTEST_GUILESS_MAIN(TestOpenVpnConfigurator)
#include "tst_openvpnconfigurator.moc"
