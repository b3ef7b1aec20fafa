/*
 * Runs ExportController from a stored server record to its results: the key, the native profile,
 * the QR codes and the signal that announces a new client. One ContainerServer serves the whole
 * run, while init() builds new settings, repositories, controller and signal spy before each test
 * and cleanup() takes them down. A test stores its record, fills the container it needs, exports,
 * and then reads the result back as another device would. Tests that expect a refusal before any
 * connection use a record with a port that does not answer, so that a connection attempt shows up
 * as a different error code. Container files outlive a single test, which is why the prepare
 * methods empty the container first.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "client/config/export/exportcontroller.h"
#include "client/config/import/configextractor.h"
#include "client/config/import/qrchunkseries.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureqsettings.h"
#include "common/settings/secureserversrepository.h"
#include "common/vpnkey/vpnkey.h"
#include "tests/doubles/platform/credentials/memorycredentialstore.h"
#include "qrtestsupport.h"
#include "support/containerserver.h"
#include "support/testpki.h"
#include "tests/common/settings/settingssandbox.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

namespace {

// Names the exporting methods of the controller, so that a data table can choose one per row;
// run() turns the value into the call.
enum class Operation { ConnectionKey, FullAccessKey, OpenVpn, WireGuard, Cwg, Xray };

// Text that does not parse, or whose top level is not an object, gives an empty object without an
// error. A typing mistake in a fixture therefore shows up later, as a missing key.
QJsonObject json(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// What another device reads from a key: "vpn://", URL-safe Base64 without
// padding, qCompress.
QJsonObject decodeKey(const QString &key, QByteArray *indented = nullptr)
{
    const QByteArray compressed = QByteArray::fromBase64(key.mid(6).toLatin1(), QByteArray::Base64UrlEncoding);
    // qUncompress() expects the four length bytes that qCompress() puts in front of the zlib data,
    // so the bytes go in uncut.
    const QByteArray text = qUncompress(compressed);
    // Parsing loses the layout of the text, so a test that checks the indentation asks for the
    // bytes as well.
    if (indented)
        *indented = text;
    return QJsonDocument::fromJson(text).object();
}

// last_config is a JSON document stored as a string inside another one, so it takes a second
// parse.
QJsonObject lastConfig(const QJsonObject &containerObject, const QString &protocol)
{
    return json(containerObject[protocol]["last_config"].toString());
}

// Runs a tool to its end and returns true only for a normal exit with code 0 within 60 seconds.
// The output of a failed run goes into the test log with the program name.
bool runTool(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    ky::test::TestProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.write(input);
    // Closing the channel gives the tool an end of input. Without it a tool that reads on would
    // wait until the timeout.
    process.closeWriteChannel();
    // The order matters: the exit code means something only after the process has finished, and
    // has finished normally.
    const bool ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (!ok)
        qWarning() << program << process.readAll();
    return ok;
}

// The contents of the two key files that prepareXrayContainer() writes, where a line end is added
// to both.
const char *kRealityKeyText = "Qmx1ZVNreUtleUZvclRlc3RzT25seQ";
const char *kShortIdText = "6ba85179e30d4fc2";

} // namespace

// Lets an Operation travel through QVariant as a table column. The macro specializes a template of
// Qt, so it stands at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Operation)

class TestExportController : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these four by name: the first and the last once per run, init() and cleanup()
    // around each test and, in a test with a table, around each row.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void refusesWhatItCannotExport_data();
    void refusesWhatItCannotExport();
    void containerWithoutConfigurator_data();
    void containerWithoutConfigurator();
    void fullAccessKeyCarriesSshAccessWithoutClientParts();
    void connectionKeyOfOtherServiceIsItsStoredConfiguration();
    void clientManagementRequestsArePassedOn();

    void xrayConnectionKeyCarriesNewClient();
    void xrayConnectionKeyScansBackToTheSameRecord();
    void xrayNativeExportAndLink_data();
    void xrayNativeExportAndLink();
    void failedIssueAnnouncesNothing();
    void keyTooLargeForQrCodesAnnouncesNothing();
    void dnsSettingThatIsNoAddressIsRefused_data();
    void dnsSettingThatIsNoAddressIsRefused();
    void openVpnNativeExportScansBack();
    void openVpnConnectionKeyAnnouncesClient();
    void ikev2ConnectionKeyAnnouncesClient();

private:
    // The container is passed on only for a connection key and a CorvelWG export. The other
    // operations either imply their container or, like the full-access key, cover the whole
    // record.
    ExportedConfig run(Operation operation, const QString &serverId, DockerContainer container,
                       const QString &clientName = QStringLiteral("Phone"));
    QString addSelfHosted(const QJsonObject &record);
    QJsonObject sshRecord(const QJsonArray &containers, DockerContainer defaultContainer) const;
    // A record whose SSH address answers nothing: a test that expects no
    // connection sees an SSH error code if one is tried.
    QJsonObject unreachableRecord(const QJsonArray &containers, DockerContainer defaultContainer) const;
    // The text is written as given, valid or not: failedIssueAnnouncesNothing() relies on being
    // able to store something that is no JSON.
    bool prepareXrayContainer(const QByteArray &serverJson);
    QJsonObject xrayServerConfig() const;
    // The OpenVPN container with a certificate authority that signs requests.
    bool prepareOpenVpnContainer();
    QJsonObject openVpnContainerObject() const;
    // The IPsec container with an NSS database whose CA signs new clients.
    bool prepareIpsecContainer();

    // Shared by all tests of the run, so files that one test leaves in a container are still there
    // for the next.
    ContainerServer m_server;
    // The fields from here on are replaced by init(). They are declared in order of dependence:
    // the repositories receive a plain pointer to the store, and the controller receives plain
    // pointers to both repositories.
    std::unique_ptr<SettingsSandbox> m_sandbox;
    std::shared_ptr<MemoryCredentialStore> m_keychain;
    std::unique_ptr<SecureQSettings> m_store;
    std::unique_ptr<SecureServersRepository> m_servers;
    std::unique_ptr<SecureAppSettingsRepository> m_appSettings;
    std::unique_ptr<ExportController> m_controller;
    // Records the announcements of new clients. It is made anew for each test, so the count starts
    // at 0.
    std::unique_ptr<QSignalSpy> m_appended;
};

void TestExportController::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant and needs the type to be registered before it
    // records one.
    qRegisterMetaType<DockerContainer>();
    // The returned text is the error; an empty one means that the server runs.
    const QString error = m_server.start();
    if (!error.isEmpty())
        KY_FIXTURE_UNAVAILABLE(error);
}

void TestExportController::init()
{
    // Built from the bottom up, since each later step takes an object made by an earlier one. The
    // sandbox comes before the store opens its settings.
    m_sandbox = std::make_unique<SettingsSandbox>();
    m_keychain = std::make_shared<MemoryCredentialStore>();
    m_store = std::make_unique<SecureQSettings>(QStringLiteral("KY Test"), QStringLiteral("Export"), m_keychain);
    m_servers = std::make_unique<SecureServersRepository>(m_store.get());
    m_appSettings = std::make_unique<SecureAppSettingsRepository>(m_store.get());
    m_appSettings->setPrimaryDns(QStringLiteral("1.1.1.1"));
    m_appSettings->setSecondaryDns(QStringLiteral("1.0.0.1"));
    m_controller = std::make_unique<ExportController>(m_servers.get(), m_appSettings.get());
    // The spy has to be connected after the controller exists and before a test acts, or an early
    // announcement would be missed.
    m_appended = std::make_unique<QSignalSpy>(m_controller.get(), &ExportController::appendClientRequested);
}

void TestExportController::cleanup()
{
    // Taken down in the reverse order of init(), so that nothing outlives an object whose pointer
    // it was given. The credential store is replaced by the next init().
    m_appended.reset();
    m_controller.reset();
    m_appSettings.reset();
    m_servers.reset();
    m_store.reset();
    m_sandbox.reset();
}

void TestExportController::cleanupTestCase()
{
    // The server may have failed to start in initTestCase(), and then there is nothing to stop.
    if (m_server.started())
        m_server.sshd().stop();
}

ExportedConfig TestExportController::run(Operation operation, const QString &serverId, DockerContainer container,
                                         const QString &clientName)
{
    // There is no default branch, so a compiler that checks enum switches can point out an
    // operation added without a call here.
    switch (operation) {
    case Operation::ConnectionKey: return m_controller->generateConnectionConfig(serverId, container, clientName);
    case Operation::FullAccessKey: return m_controller->generateFullAccessConfig(serverId);
    case Operation::OpenVpn: return m_controller->generateOpenVpnConfig(serverId, clientName);
    case Operation::WireGuard: return m_controller->generateWireGuardConfig(serverId, clientName);
    case Operation::Cwg: return m_controller->generateCwgConfig(serverId, container, clientName);
    case Operation::Xray: return m_controller->generateXrayConfig(serverId, clientName);
    }
    // Reached only for a value outside the enum. An empty result satisfies the compiler.
    return {};
}

// Stores the record under the type derived from its own content and returns the id that the
// controller is then asked for.
QString TestExportController::addSelfHosted(const QJsonObject &record)
{
    const QString id = m_servers->addServer(QString(), record, getConfigType(record));
    // QVERIFY leaves its function with a plain return, which does not compile in one that returns
    // a value, hence the lambda. A failure is recorded, but this method still goes on and returns
    // the id.
    [&] { QVERIFY(m_servers->serverConfigType(id) != ServerConfigType::Invalid); }();
    return id;
}

// A complete record for the running test server. It has no dns2, so tests can see the secondary
// DNS setting take its place.
QJsonObject TestExportController::sshRecord(const QJsonArray &containers, DockerContainer defaultContainer) const
{
    const ServerCredentials credentials = m_server.credentials();
    return {{"description", "Lab"},
            {"hostName", credentials.hostName},
            {"userName", credentials.userName},
            {"password", credentials.secretData},
            {"port", credentials.port},
            {"containers", containers},
            {"defaultContainer", ContainerProps::containerToString(defaultContainer)},
            {"dns1", "9.9.9.9"}};
}

QJsonObject TestExportController::unreachableRecord(const QJsonArray &containers,
                                                    DockerContainer defaultContainer) const
{
    QJsonObject record = sshRecord(containers, defaultContainer);
    // Only the port changes. The credentials stay complete, so a check for missing ones passes and
    // a refusal has to come from the rule under test.
    record["port"] = 1;
    return record;
}

// The compiler joins the two raw strings into one JSON text. The port is text here, while
// server.json in the container holds it as a number.
QJsonObject TestExportController::xrayServerConfig() const
{
    return json(R"({"port":"8443","transport_proto":"tcp","xray_security":"reality","xray_flow":"xtls-rprx-vision",)"
                R"("xray_sni":"www.example.com","xray_fingerprint":"firefox","xray_transport":"raw"})");
}

// The Xray container on the test server: its server.json and REALITY key files.
bool TestExportController::prepareXrayContainer(const QByteArray &serverJson)
{
    // Removes what an earlier test left, so that server.json lists just the clients that this test
    // puts in. createContainer() then sets the container up again.
    QDir(m_server.containerPath(DockerContainer::Xray, QString())).removeRecursively();
    m_server.createContainer(DockerContainer::Xray);
    // The writes are chained with &&, so the first failure ends the preparation and the caller's
    // QVERIFY reports it.
    return m_server.writeContainerFile(DockerContainer::Xray, "/opt/corvel/xray/server.json", serverJson)
        && m_server.writeContainerFile(DockerContainer::Xray, "/opt/corvel/xray/xray_public.key",
                                       QByteArray(kRealityKeyText) + "\n")
        && m_server.writeContainerFile(DockerContainer::Xray, "/opt/corvel/xray/xray_short_id.key",
                                       QByteArray(kShortIdText) + "\n");
}

bool TestExportController::prepareOpenVpnContainer()
{
    QString error;
    TestPki pki;
    // The authority is created outside the container and copied in below, so a failure here leaves
    // the container of an earlier test untouched.
    if (!pki.create(&error)) {
        qWarning() << error;
        return false;
    }
    const QString folder = m_server.containerPath(DockerContainer::OpenVpn, "/opt/corvel/openvpn");
    QDir(m_server.containerPath(DockerContainer::OpenVpn, QString())).removeRecursively();
    m_server.createContainer(DockerContainer::OpenVpn);
    // Creates the parent folder along with clients. The copy below needs that folder to exist
    // already.
    QDir().mkpath(folder + "/clients");
    // The "/." at the end of the source copies the contents of the folder, hidden files included,
    // and not the folder itself. The easyrsa program in the container is a small script that hands
    // its arguments to the real one through exec, so the caller gets the real exit code.
    return runTool("cp", {"-a", pki.dirPath() + "/.", folder})
        && m_server.addContainerProgram(DockerContainer::OpenVpn, "easyrsa",
                                        "#!/bin/sh\nexec " + TestPki::easyRsaPath() + " \"$@\"\n")
        && m_server.handOver(DockerContainer::OpenVpn);
}

bool TestExportController::prepareIpsecContainer()
{
    QDir(m_server.containerPath(DockerContainer::Ipsec, QString())).removeRecursively();
    m_server.createContainer(DockerContainer::Ipsec);
    // The NSS database is made directly in the container's directory, by a certutil that runs
    // outside it.
    const QString database = m_server.containerPath(DockerContainer::Ipsec, "/etc/ipsec.d");
    QDir().mkpath(database);
    QDir().mkpath(m_server.containerPath(DockerContainer::Ipsec, "/opt/corvel/ikev2/clients"));
    QTemporaryFile noise;
    // certutil opens this file by its name from another process, so the bytes must be flushed out
    // of Qt's buffer first. The file exists until this function returns, which is after certutil
    // has finished.
    if (!noise.open() || noise.write(test::randomBytes(1024)) != 1024 || !noise.flush())
        return false;
    // certutil asks: a CA? no path length limit; critical.
    return runTool("certutil", {"-N", "-d", "sql:" + database, "--empty-password"})
        && runTool("certutil",
                   {"-S", "-x", "-n", "IKEv2 VPN CA", "-s", "O=IKEv2 VPN,CN=IKEv2 VPN CA", "-k", "rsa", "-g", "2048",
                    "-v", "12", "-d", "sql:" + database, "-t", "CT,,", "-2", "--keyUsage", "certSigning", "-z",
                    noise.fileName()},
                   "y\n\ny\n")
        && m_server.writeContainerFile(DockerContainer::Ipsec, "/etc/ipsec.d/ca_cert_base64.p12", "ca file");
}

// No last_config is stored here, so the client part of an exported key has to come from the export
// itself. The port 1194 reappears in the remote line of the profile.
QJsonObject TestExportController::openVpnContainerObject() const
{
    return {{"container", "corvel-openvpn"},
            {"openvpn", json(R"({"port":"1194","transport_proto":"udp","cipher":"AES-256-GCM","hash":"SHA256",)"
                             R"("subnet_address":"10.214.0.0","tls_auth":true})")}};
}

// Combines six operations with the ways a record can be unfit. Two of them apply to all six
// operations and two to the five that concern a container, which gives 12 + 10 rows, and the row
// at the end makes 23.
void TestExportController::refusesWhatItCannotExport_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("record");
    QTest::addColumn<DockerContainer>("container");

    // Has a host and the OpenVPN container but no user name, password or port.
    const QString noCredentials = R"({"hostName":"203.0.113.9","containers":[{"container":"corvel-openvpn","openvpn":{}}]})";
    // Has credentials but no host name. It lists the containers of all operations below, so a
    // missing container cannot be the reason for the refusal.
    const QString emptyHost = R"({"userName":"root","password":"pw","port":22,"containers":[{"container":"corvel-openvpn","openvpn":{}},)"
                              R"({"container":"corvel-xray","xray":{}},{"container":"corvel-wireguard","wireguard":{}},)"
                              R"({"container":"corvel-cwg","cwg":{}}]})";
    // Complete apart from the container: none of the operations below works on SFTP.
    const QString onlySftp = R"({"hostName":"203.0.113.9","userName":"root","password":"pw","port":22,)"
                             R"("containers":[{"container":"corvel-sftp","sftp":{"port":"2222"}}]})";

    const struct { const char *name; Operation operation; DockerContainer container; } operations[] = {
        {"connection key", Operation::ConnectionKey, DockerContainer::OpenVpn},
        {"full-access key", Operation::FullAccessKey, DockerContainer::None},
        {"OpenVPN", Operation::OpenVpn, DockerContainer::OpenVpn},
        {"WireGuard", Operation::WireGuard, DockerContainer::WireGuard},
        {"CorvelWG", Operation::Cwg, DockerContainer::Cwg},
        {"Xray", Operation::Xray, DockerContainer::Xray},
    };
    for (const auto &entry : operations) {
        // The empty record text marks the case of an unknown id; the test then stores nothing.
        QTest::addRow("%s: unknown server id", entry.name) << entry.operation << QString() << entry.container;
        QTest::addRow("%s: record without SSH credentials", entry.name)
            << entry.operation << noCredentials << entry.container;
        // A full-access key names no container, so the two container-bound cases are left out for
        // it.
        if (entry.operation != Operation::FullAccessKey) {
            QTest::addRow("%s: credentials without host", entry.name) << entry.operation << emptyHost << entry.container;
            QTest::addRow("%s: container not installed", entry.name) << entry.operation << onlySftp << entry.container;
        }
    }
    // Refused before the record is even looked at.
    QTest::newRow("CorvelWG export of the OpenVPN container")
        << Operation::Cwg << QString(R"({"hostName":"203.0.113.9","userName":"root","password":"pw","port":22,)"
                                     R"("containers":[{"container":"corvel-openvpn","openvpn":{}}]})")
        << DockerContainer::OpenVpn;
}

void TestExportController::refusesWhatItCannotExport()
{
    QFETCH(Operation, operation);
    QFETCH(QString, record);
    QFETCH(DockerContainer, container);

    // Calls addServer() directly and not addSelfHosted(), because that helper fails the test when
    // a record is stored with an invalid type, and here an unfit record is the point.
    const QString id = record.isEmpty() ? QStringLiteral("no-such-server")
                                        : m_servers->addServer(QString(), json(record), getConfigType(json(record)));
    const ExportedConfig exported = run(operation, id, container);
    // All rows expect the same code. The checks after it make sure that a refused export carries
    // no partial result and announces no client.
    QCOMPARE(exported.errorCode, ErrorCode::InternalError);
    QVERIFY(exported.config.isEmpty());
    QVERIFY(exported.nativeConfig.isEmpty());
    QVERIFY(exported.qrCodes.isEmpty());
    QCOMPARE(m_appended->count(), 0);
}

// These containers are known to the record but have no client configurator, neither for a
// connection key nor for a native export.
void TestExportController::containerWithoutConfigurator_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<DockerContainer>("container");

    QTest::newRow("connection key, WireGuard") << Operation::ConnectionKey << DockerContainer::WireGuard;
    QTest::newRow("connection key, CorvelWG") << Operation::ConnectionKey << DockerContainer::Cwg;
    QTest::newRow("connection key, CorvelWG 2") << Operation::ConnectionKey << DockerContainer::Cwg2;
    QTest::newRow("native WireGuard") << Operation::WireGuard << DockerContainer::WireGuard;
    QTest::newRow("native CorvelWG") << Operation::Cwg << DockerContainer::Cwg;
    QTest::newRow("native CorvelWG 2") << Operation::Cwg << DockerContainer::Cwg2;
}

void TestExportController::containerWithoutConfigurator()
{
    QFETCH(Operation, operation);
    QFETCH(DockerContainer, container);

    // The key of the protocol object is derived from the container, so one piece of code builds a
    // fitting record for all three container types.
    const QString protocol = ProtocolProps::protoToString(ContainerProps::defaultProtocol(container));
    // The container is installed and the credentials are complete, so the InternalError cases of
    // refusesWhatItCannotExport() do not apply and NotImplementedError is what remains.
    const QJsonObject containerObject{{"container", ContainerProps::containerToString(container)},
                                      {protocol, QJsonObject{{"port", "51820"}}}};
    const QString id = addSelfHosted(unreachableRecord({containerObject}, container));

    // Refused before any connection: an attempt would end in an SSH error.
    const ExportedConfig exported = run(operation, id, container);
    QCOMPARE(exported.errorCode, ErrorCode::NotImplementedError);
    QVERIFY(exported.config.isEmpty());
    QVERIFY(exported.qrCodes.isEmpty());
    QCOMPARE(m_appended->count(), 0);
}

void TestExportController::fullAccessKeyCarriesSshAccessWithoutClientParts()
{
    // A stored client configuration. It belongs to this device alone and must not travel in the
    // key; the Xray container below carries one as well.
    const QJsonObject openVpnClient{{"config", "client\ndev tun\n"}, {"clientId", "ovpn-client"}};
    const QJsonArray containers{
        QJsonObject{{"container", "corvel-openvpn"},
                    {"openvpn", QJsonObject{{"port", "1194"},
                                            {"last_config", QString::fromUtf8(QJsonDocument(openVpnClient).toJson(QJsonDocument::Compact))}}}},
        QJsonObject{{"container", "corvel-xray"},
                    {"xray", QJsonObject{{"port", "443"}, {"last_config", R"({"config":"{}","clientId":"x"})"}}}},
        QJsonObject{{"container", "corvel-sftp"}, {"sftp", QJsonObject{{"port", "2222"}, {"userName", "files"}}}}};
    // The port does not answer, so success also shows that a full-access key is built from the
    // record without contacting the server.
    QJsonObject record = unreachableRecord(containers, DockerContainer::Xray);
    record["dns2"] = "not an address";
    const QString id = addSelfHosted(record);

    const ExportedConfig exported = m_controller->generateFullAccessConfig(id);
    QCOMPARE(exported.errorCode, ErrorCode::NoError);
    // The prefix is skipped because its own slashes would match. The pattern lists the characters
    // of standard Base64 that the URL-safe alphabet does not use, and the padding sign.
    QVERIFY(!exported.config.mid(6).contains(QRegularExpression("[+/=]")));
    QVERIFY(!exported.qrCodes.isEmpty());
    QCOMPARE(m_appended->count(), 0);

    const QJsonObject key = decodeKey(exported.config);
    QCOMPARE(key["userName"], record["userName"]);
    QCOMPARE(key["password"], record["password"]);
    QCOMPARE(key["port"], QJsonValue(1));
    QCOMPARE(key["defaultContainer"], QJsonValue("corvel-xray"));
    QCOMPARE(key["dns1"], QJsonValue("9.9.9.9"));
    QCOMPARE(key["dns2"], QJsonValue("not an address")); // as stored
    const QJsonArray keyContainers = key["containers"].toArray();
    QCOMPARE(keyContainers.size(), 3);
    // Goes through all keys of a container, the name included. The name is a string, which
    // toObject() turns into an empty object, so it passes without a special case.
    for (const QJsonValue &container : keyContainers) {
        for (const QString &protocol : container.toObject().keys())
            QVERIFY2(!container[protocol].toObject().contains("last_config"), qPrintable(protocol));
    }
    // Only last_config goes: the service settings stay, and the containers keep their order,
    // OpenVPN at 0 and SFTP at 2.
    QCOMPARE(keyContainers[0]["openvpn"]["port"], QJsonValue("1194"));
    QCOMPARE(keyContainers[2]["sftp"]["userName"], QJsonValue("files"));
}

void TestExportController::connectionKeyOfOtherServiceIsItsStoredConfiguration()
{
    const QJsonObject sftp{{"container", "corvel-sftp"}, {"sftp", QJsonObject{{"port", "2222"}, {"userName", "files"}, {"password", "f1les"}}}};
    const QJsonObject xray{{"container", "corvel-xray"}, {"xray", QJsonObject{{"port", "443"}}}};
    // Xray is the default of the record, but the export asks for SFTP. The key must name the
    // exported container as its default, since the other one is not in it.
    const QString id = addSelfHosted(unreachableRecord({sftp, xray}, DockerContainer::Xray));

    // SFTP has no per-client configuration to issue, so the export works with a server that cannot
    // be reached and announces nothing.
    const ExportedConfig exported = m_controller->generateConnectionConfig(id, DockerContainer::Sftp, "Laptop");
    QCOMPARE(exported.errorCode, ErrorCode::NoError);
    QCOMPARE(m_appended->count(), 0);

    QByteArray indented;
    const QJsonObject key = decodeKey(exported.config, &indented);
    // Writing the parsed object out again must reproduce the very bytes, which fixes the indented
    // layout of the text inside the key.
    QCOMPARE(indented, QJsonDocument(key).toJson(QJsonDocument::Indented));
    // The object is compared whole, so the user name and password of the SFTP service itself stay
    // in the key.
    QCOMPARE(key["containers"].toArray(), QJsonArray{sftp});
    QCOMPARE(key["defaultContainer"], QJsonValue("corvel-sftp"));
    QCOMPARE(key["hostName"], QJsonValue(m_server.credentials().hostName));
    QCOMPARE(key["description"], QJsonValue("Lab"));
    QCOMPARE(key["dns1"], QJsonValue("9.9.9.9"));
    QCOMPARE(key["dns2"], QJsonValue("1.0.0.1")); // the setting stands in for the missing one
    // Looks at the top level alone, where the SSH access of the server would be. The credentials
    // of the SFTP service sit deeper and are expected.
    for (const char *sshKey : {"userName", "password", "port"})
        QVERIFY2(!key.contains(sshKey), sshKey);
}

void TestExportController::clientManagementRequestsArePassedOn()
{
    QSignalSpy updates(m_controller.get(), &ExportController::updateClientsRequested);
    QSignalSpy revokes(m_controller.get(), &ExportController::revokeClientRequested);
    QSignalSpy renames(m_controller.get(), &ExportController::renameClientRequested);

    // The container comes in as an int and leaves as a DockerContainer. The server ids used here
    // are not stored, so the requests are passed on without a lookup.
    m_controller->updateClientManagementModel("server-1", int(DockerContainer::OpenVpn));
    m_controller->revokeConfig(3, "server-1", int(DockerContainer::Xray));
    m_controller->renameClient(2, "Tablet", "server-2", int(DockerContainer::Ipsec));

    QCOMPARE(updates.count(), 1);
    QCOMPARE(updates[0], QVariantList({"server-1", QVariant::fromValue(DockerContainer::OpenVpn)}));
    QCOMPARE(revokes.count(), 1);
    // The arguments change places: the call has the row first, the signal the server id.
    QCOMPARE(revokes[0], QVariantList({"server-1", 3, QVariant::fromValue(DockerContainer::Xray)}));
    QCOMPARE(renames.count(), 1);
    QCOMPARE(renames[0], QVariantList({"server-2", 2, "Tablet", QVariant::fromValue(DockerContainer::Ipsec)}));
}

void TestExportController::xrayConnectionKeyCarriesNewClient()
{
    // One client is already registered, so the test can tell adding a client from replacing the
    // list.
    QVERIFY(prepareXrayContainer(
        R"({"inbounds":[{"port":8443,"protocol":"vless","settings":{"clients":[{"id":"first-client","flow":"xtls-rprx-vision"}],)"
        R"("decryption":"none"}}],"outbounds":[{"protocol":"freedom"}]})"));
    const QJsonObject sftp{{"container", "corvel-sftp"}, {"sftp", QJsonObject{{"port", "2222"}}}};
    const QJsonObject xray{{"container", "corvel-xray"}, {"xray", xrayServerConfig()}};
    // SFTP is the default container here, so the key's default has to follow the export and not
    // the record. The record has the real port, because issuing a client changes files on the
    // server.
    const QString id = addSelfHosted(sshRecord({sftp, xray}, DockerContainer::Sftp));

    const ExportedConfig exported = m_controller->generateConnectionConfig(id, DockerContainer::Xray, "Phone");
    QCOMPARE(exported.errorCode, ErrorCode::NoError);

    const QJsonObject key = decodeKey(exported.config);
    const QJsonArray containers = key["containers"].toArray();
    QCOMPARE(containers.size(), 1);
    QCOMPARE(containers[0]["container"], QJsonValue("corvel-xray"));
    QCOMPARE(key["defaultContainer"], QJsonValue("corvel-xray"));
    for (const char *sshKey : {"userName", "password", "port"})
        QVERIFY2(!key.contains(sshKey), sshKey);
    // Read through ContainerConfig, the type that also gives access to the client id, so the key
    // has to be in the form that the program's own parser understands.
    const ProtocolConfig client = ContainerConfig::fromJson(containers[0].toObject()).protocolConfig;
    QVERIFY(client.hasClientConfig());
    const QString clientId = client.clientId();
    QVERIFY(!clientId.isEmpty());
    QCOMPARE(containers[0]["xray"]["xray_sni"], QJsonValue("www.example.com")); // server settings kept

    // Announced once, with the id the server now knows.
    QCOMPARE(m_appended->count(), 1);
    QCOMPARE(m_appended->at(0), QVariantList({id, clientId, "Phone", QVariant::fromValue(DockerContainer::Xray)}));
    // Reads the server's file directly. The id in the key, in the signal and in server.json must
    // be the same one, or the new client could not connect or could not be managed. The list grows
    // from one entry to two, with the new client last.
    const QByteArray serverJson = m_server.readContainerFile(DockerContainer::Xray, "/opt/corvel/xray/server.json");
    const QJsonArray clients = QJsonDocument::fromJson(serverJson)["inbounds"][0]["settings"]["clients"].toArray();
    QCOMPARE(clients.size(), 2);
    QCOMPARE(clients[0]["id"], QJsonValue("first-client"));
    QCOMPARE(clients[1]["id"], QJsonValue(clientId));
}

void TestExportController::xrayConnectionKeyScansBackToTheSameRecord()
{
    QVERIFY(prepareXrayContainer(R"({"inbounds":[{"port":8443,"protocol":"vless","settings":{"clients":[]}}]})"));
    const QString id = addSelfHosted(sshRecord({QJsonObject{{"container", "corvel-xray"}, {"xray", xrayServerConfig()}}},
                                               DockerContainer::Xray));
    const ExportedConfig exported = m_controller->generateConnectionConfig(id, DockerContainer::Xray, "Phone");
    QCOMPARE(exported.errorCode, ErrorCode::NoError);
    // An empty series would let the loop below pass without adding a payload.
    QVERIFY(!exported.qrCodes.isEmpty());

    // Another device scans the series and imports what it reassembles.
    QString error;
    const QStringList payloads = test::decodeQrDataUris(exported.qrCodes, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QrChunkSeries series;
    // Each code has to bring a chunk that the series did not have. After the last one the series
    // must be complete, with no code left over.
    for (const QString &payload : payloads)
        QCOMPARE(series.addPayload(payload.toLatin1()), QrChunkSeries::AddResult::Added);
    QVERIFY(series.isComplete());

    // The import takes no loopback peer, in a key as in a link: the lab
    // server's address is refused by both roads alike...
    const ConfigExtractor extractor([] { return QStringLiteral("Server 1"); });
    const ExtractedConfig fromSeries = extractor.extractFromQrSeries(series);
    const ExtractedConfig fromKey = extractor.extractFromData(exported.config, QString());
    // Both roads have to end in the same error, which shows that the QR series and the text lead
    // to the same import rules.
    QCOMPARE(fromSeries.errorCode, ErrorCode::ImportInvalidConfigError);
    QCOMPARE(fromKey.errorCode, ErrorCode::ImportInvalidConfigError);
    // ...and with a public address standing for it, the record comes back
    // the same from its key.
    const QString loopback = m_server.credentials().hostName;
    // Replaces the address in the serialized text and not in single fields, so an address inside
    // the nested last_config string changes too.
    const QByteArray standing = QJsonDocument(decodeKey(exported.config))
                                    .toJson(QJsonDocument::Compact)
                                    .replace(loopback.toLatin1(), "203.0.113.7");
    // Makes sure that no loopback address is left at any depth; a single one would make the import
    // below fail.
    QVERIFY(!standing.contains(loopback.toLatin1()));
    const QJsonObject record = QJsonDocument::fromJson(standing).object();
    // Packs the changed record into a key again, so this part covers both directions of the key
    // format.
    const ExtractedConfig fromPublicKey = extractor.extractFromData(corvel::exportVpnKey(record), QString());
    QCOMPARE(fromPublicKey.errorCode, ErrorCode::NoError);
    // The whole record is compared, so the import may neither add, drop nor rewrite a field.
    QCOMPARE(fromPublicKey.config, record);
}

void TestExportController::xrayNativeExportAndLink_data()
{
    QTest::addColumn<QJsonObject>("serverSettings");

    // The transports and securities that a link has to express. The mkcp row asks for reality, but
    // that transport is written with security none, so its link must come back without security.
    const struct { const char *name; const char *settings; } kinds[] = {
        {"reality over raw", R"({"xray_security":"reality","xray_flow":"xtls-rprx-vision","xray_transport":"raw",)"
                             R"("xray_sni":"www.example.com","xray_fingerprint":"firefox"})"},
        {"tls over raw", R"({"xray_security":"tls","xray_flow":"xtls-rprx-vision","xray_transport":"raw",)"
                         R"("xray_sni":"vpn.example.org","xray_alpn":"h2,http/1.1"})"},
        {"reality over xhttp", R"({"xray_security":"reality","xray_transport":"xhttp","xray_sni":"www.example.com",)"
                               R"("xhttp":{"xhttp_host":"cdn.example.com","xhttp_path":"/up","xhttp_mode":"Stream-up"}})"},
        {"tls over xhttp", R"({"xray_security":"tls","xray_transport":"xhttp","xray_sni":"vpn.example.org"})"},
        {"mkcp", R"({"xray_security":"reality","xray_transport":"mkcp"})"},
    };
    // The port and the protocol are the same for all kinds and are added here, which keeps the
    // texts above down to what differs.
    for (const auto &kind : kinds) {
        QJsonObject settings = json(kind.settings);
        settings["port"] = "8443";
        settings["transport_proto"] = "tcp";
        QTest::newRow(kind.name) << settings;
    }
}

void TestExportController::xrayNativeExportAndLink()
{
    QFETCH(QJsonObject, serverSettings);

    QVERIFY(prepareXrayContainer(R"({"inbounds":[{"port":8443,"protocol":"vless","settings":{"clients":[]}}]})"));
    const QString id = addSelfHosted(sshRecord({QJsonObject{{"container", "corvel-xray"}, {"xray", serverSettings}}},
                                               DockerContainer::Xray));

    const ExportedConfig exported = m_controller->generateXrayConfig(id, "Phone");
    QCOMPARE(exported.errorCode, ErrorCode::NoError);
    // The native Xray export has no QR codes. What another device takes over is the link in
    // nativeConfig.
    QVERIFY(exported.qrCodes.isEmpty());
    QVERIFY(!exported.config.contains('\r'));
    QVERIFY(exported.config.endsWith("}\n\n")); // the indented text's own line end, then one more
    const QJsonObject document = QJsonDocument::fromJson(exported.config.toUtf8()).object();
    // A missing step on this path gives an empty object and no crash, and the check of the id
    // below then fails.
    const QJsonObject user = document["outbounds"][0]["settings"]["vnext"][0]["users"][0].toObject();
    QVERIFY(!user["id"].toString().isEmpty());
    QCOMPARE(m_appended->count(), 1);
    // The announced id must be the one in the exported profile, since that is how the client is
    // later found on the server.
    QCOMPARE(m_appended->at(0), QVariantList({id, user["id"].toString(), "Phone", QVariant::fromValue(DockerContainer::Xray)}));

    // The link imports as the same server. The import takes no loopback
    // peer, so the server's address in the link stands for a public one.
    const QString serverAddress = QStringLiteral("@%1:").arg(m_server.credentials().hostName);
    // The address is searched together with the signs around it, so the same text elsewhere in the
    // link is left alone. Its presence is checked first, because replace() does nothing when there
    // is no match.
    QVERIFY(exported.nativeConfig.startsWith("vless://") && exported.nativeConfig.contains(serverAddress));
    QString link = exported.nativeConfig;
    link.replace(serverAddress, "@203.0.113.7:");
    const ConfigExtractor extractor([] { return QStringLiteral("Server 1"); });
    const ExtractedConfig imported = extractor.extractFromData(link, QString());
    QCOMPARE(imported.errorCode, ErrorCode::NoError);
    QCOMPARE(imported.config["hostName"], QJsonValue("203.0.113.7"));
    const QJsonObject importedContainer = imported.config["containers"][0].toObject();
    QCOMPARE(importedContainer["container"], QJsonValue("corvel-xray"));

    // Both outbounds are compared in parts and not as whole objects, because the address differs
    // on purpose and a link does not have to spell out defaults.
    const QJsonObject exportedOutbound = document["outbounds"][0].toObject();
    // An imported server keeps its client document as text in last_config, while the native export
    // is that document itself.
    const QJsonObject importedOutbound = lastConfig(importedContainer, "xray")["outbounds"][0].toObject();
    const QJsonObject exportedServer = exportedOutbound["settings"]["vnext"][0].toObject();
    const QJsonObject importedServer = importedOutbound["settings"]["vnext"][0].toObject();
    QCOMPARE(importedServer["address"], QJsonValue("203.0.113.7"));
    QCOMPARE(importedServer["port"], exportedServer["port"]);
    for (const char *key : {"id", "encryption", "flow"}) // an empty flow reads as no flow
        QCOMPARE(importedServer["users"][0][key].toString(), exportedServer["users"][0][key].toString());

    const QJsonObject exportedStream = exportedOutbound["streamSettings"].toObject();
    const QJsonObject importedStream = importedOutbound["streamSettings"].toObject();
    // The import may leave out a value that equals the default: a missing network reads as tcp and
    // a missing security as none. The exported side is read without a fallback, so it has to write
    // both.
    QCOMPARE(importedStream["network"].toString("tcp"), exportedStream["network"].toString());
    QCOMPARE(importedStream["security"].toString("none"), exportedStream["security"].toString());
    // All keys are compared for all kinds. Where a kind does not have one, both sides read as
    // undefined and match, so a key that appears on one side alone is an error.
    for (const char *settings : {"realitySettings", "tlsSettings"}) {
        for (const char *key : {"serverName", "publicKey", "shortId", "fingerprint", "alpn"})
            QCOMPARE(importedStream[settings][key], exportedStream[settings][key]);
    }
    for (const char *key : {"host", "path", "mode"})
        QCOMPARE(importedStream["xhttpSettings"][key], exportedStream["xhttpSettings"][key]);
}

void TestExportController::failedIssueAnnouncesNothing()
{
    // A server.json that is not JSON: the configurator refuses and uploads nothing.
    QVERIFY(prepareXrayContainer("not json"));
    const QString id = addSelfHosted(sshRecord({QJsonObject{{"container", "corvel-xray"}, {"xray", xrayServerConfig()}}},
                                               DockerContainer::Xray));

    // Both operations can use the same container, since a refused issue leaves server.json as it
    // was.
    for (const Operation operation : {Operation::ConnectionKey, Operation::Xray}) {
        const ExportedConfig exported = run(operation, id, DockerContainer::Xray);
        // The configurator's own error code reaches the caller and is not replaced by a general
        // one.
        QCOMPARE(exported.errorCode, ErrorCode::XrayServerConfigInvalid);
        QVERIFY(exported.config.isEmpty());
        QVERIFY(exported.nativeConfig.isEmpty());
        QVERIFY(exported.qrCodes.isEmpty());
    }
    QCOMPARE(m_appended->count(), 0);
}

// The client is announced only once the whole export succeeded: a key that
// cannot be shown as QR codes is a failed export.
void TestExportController::keyTooLargeForQrCodesAnnouncesNothing()
{
    // Here server.json is valid, so the failure below cannot be the XrayServerConfigInvalid of the
    // test above.
    QVERIFY(prepareXrayContainer(
        R"({"inbounds":[{"port":8443,"protocol":"vless","settings":{"clients":[],"decryption":"none"}}],)"
        R"("outbounds":[{"protocol":"freedom"}]})"));
    // The description is made of 150000 random bytes, which become 200000 Base64 characters.
    // Compression can win back the Base64 overhead but not shrink random data, so the key stays
    // near 150000 bytes, or about 1181 bytes for each of 127 frames.
    QJsonObject record = sshRecord({QJsonObject{{"container", "corvel-xray"}, {"xray", xrayServerConfig()}}},
                                   DockerContainer::Xray);
    // More than 127 frames of compressed bytes.
    record["description"] = QString::fromLatin1(test::randomBytes(150000).toBase64());
    const QString id = addSelfHosted(record);

    const ExportedConfig exported = m_controller->generateConnectionConfig(id, DockerContainer::Xray, "Phone");
    // The same result as for a refused record: an error, no codes and no announcement.
    QCOMPARE(exported.errorCode, ErrorCode::InternalError);
    QVERIFY(exported.qrCodes.isEmpty());
    QCOMPARE(m_appended->count(), 0);
}

// The full-access key is not in this table, because it copies the DNS texts of the record as they
// are stored.
void TestExportController::dnsSettingThatIsNoAddressIsRefused_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<DockerContainer>("container");
    QTest::newRow("connection key") << Operation::ConnectionKey << DockerContainer::Xray;
    QTest::newRow("native OpenVPN") << Operation::OpenVpn << DockerContainer::OpenVpn;
    QTest::newRow("native Xray") << Operation::Xray << DockerContainer::Xray;
}

// A DNS text stored by an earlier version, or by hand: refused before any
// connection, so no client is issued for a profile that cannot be written.
void TestExportController::dnsSettingThatIsNoAddressIsRefused()
{
    QFETCH(Operation, operation);
    QFETCH(DockerContainer, container);
    // Written straight into the store, without going through setPrimaryDns(). The text begins with
    // a valid address and goes on for two more lines, which in a profile made of lines would
    // become directives of their own. The check therefore has to cover the whole text and not just
    // its beginning.
    QVERIFY(m_store->setValue("Conf/primaryDns", "9.9.9.9\nscript-security 2\nup /tmp/x.sh"));
    const QJsonObject xray{{"container", "corvel-xray"}, {"xray", xrayServerConfig()}};
    // The record has its own dns1, yet the bad setting is still refused. Both containers are
    // present so that the rows can share one record.
    const QString id = addSelfHosted(unreachableRecord({openVpnContainerObject(), xray}, DockerContainer::Xray));

    const ExportedConfig exported = run(operation, id, container);
    // An SSH error code here would mean that a connection was tried before the DNS check.
    QCOMPARE(exported.errorCode, ErrorCode::InternalError);
    QVERIFY(exported.config.isEmpty());
    QCOMPARE(m_appended->count(), 0);
}

void TestExportController::openVpnNativeExportScansBack()
{
    QVERIFY(prepareOpenVpnContainer());
    const QString id = addSelfHosted(sshRecord({openVpnContainerObject()}, DockerContainer::OpenVpn));

    // Issues a client on the server and returns the finished profile text, not a key, so the
    // checks below read it line by line.
    const ExportedConfig exported = m_controller->generateOpenVpnConfig(id, "Laptop");
    QCOMPARE(exported.errorCode, ErrorCode::NoError);
    const QString profile = exported.config;
    QVERIFY(!profile.contains('\r'));
    // The profile's own last line end, then one more.
    QVERIFY(profile.endsWith("\n\n") && !profile.endsWith("\n\n\n"));
    QVERIFY(profile.contains(QStringLiteral("remote %1 1194\n").arg(m_server.credentials().hostName)));
    // The record's resolver, and the setting where the record has none.
    QVERIFY(profile.contains("dhcp-option DNS 9.9.9.9\n"));
    QVERIFY(profile.contains("dhcp-option DNS 1.0.0.1\n"));
    QVERIFY(!profile.contains('$'));
    // Trimmed, because the line end of the certificate file need not be repeated inside the
    // profile.
    QVERIFY(profile.contains(QString::fromUtf8(m_server.readContainerFile(DockerContainer::OpenVpn, "/opt/corvel/openvpn/pki/ca.crt")).trimmed()));

    // The new client is the one the server's authority just signed.
    QCOMPARE(m_appended->count(), 1);
    // The id is created during the export and not known beforehand. It is taken from the
    // announcement and then checked against the certificate file that carries its name on the
    // server.
    const QString clientId = m_appended->at(0)[1].toString();
    QCOMPARE(m_appended->at(0), QVariantList({id, clientId, "Laptop", QVariant::fromValue(DockerContainer::OpenVpn)}));
    QVERIFY(QFile::exists(m_server.containerPath(DockerContainer::OpenVpn, "/opt/corvel/openvpn/pki/issued/" + clientId + ".crt")));

    // The QR series reassembles to the very text.
    QVERIFY(exported.qrCodes.size() > 1);
    QString error;
    const QByteArray scanned = test::scanQrSeries(exported.qrCodes, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Compared as text with the whole profile, so the extra line end must survive the scan as
    // well.
    QCOMPARE(QString::fromUtf8(scanned), profile);
}

void TestExportController::openVpnConnectionKeyAnnouncesClient()
{
    QVERIFY(prepareOpenVpnContainer());
    const QString id = addSelfHosted(sshRecord({openVpnContainerObject()}, DockerContainer::OpenVpn));

    // The same issuing as in the native export, but the profile now travels inside the key as part
    // of the container's client configuration.
    const ExportedConfig exported = m_controller->generateConnectionConfig(id, DockerContainer::OpenVpn, "Laptop");
    QCOMPARE(exported.errorCode, ErrorCode::NoError);
    const QJsonObject key = decodeKey(exported.config);
    const ProtocolConfig client = ContainerConfig::fromJson(key["containers"][0].toObject()).protocolConfig;
    // The certificate block has to be in the profile itself, since the other device receives
    // nothing but the key.
    QVERIFY(client.nativeConfig().contains("<cert>"));
    QVERIFY(!client.clientId().isEmpty());
    QCOMPARE(m_appended->count(), 1);
    // The id read back from the key and the announced one have to match, as in the Xray test.
    QCOMPARE(m_appended->at(0), QVariantList({id, client.clientId(), "Laptop", QVariant::fromValue(DockerContainer::OpenVpn)}));
}

void TestExportController::ikev2ConnectionKeyAnnouncesClient()
{
    QVERIFY(prepareIpsecContainer());
    // The issuing command reads its noise through a process substitution,
    // which needs /proc inside the container.
    const QString proc = m_server.containerPath(DockerContainer::Ipsec, "/proc");
    QVERIFY(QDir().mkpath(proc));
    // The mount comes after prepareIpsecContainer(), which deletes and recreates the container's
    // directory.
    QVERIFY(runTool("mount", {"--bind", "/proc", proc}));
    // The guard runs on every way out, including the early return of a failed check. If /proc
    // stayed mounted, a later removal of the container's directory would descend into the real
    // one. The -l option detaches it even while a process still uses it.
    const auto unmount = qScopeGuard([&proc] { runTool("umount", {"-l", proc}); });
    const QString ipsec = ContainerProps::containerToString(DockerContainer::Ipsec);
    // The ikev2 object is empty, so the client id and certificate found below come from this
    // export.
    const QString id = addSelfHosted(sshRecord({QJsonObject{{"container", ipsec}, {"ikev2", QJsonObject()}}},
                                               DockerContainer::Ipsec));

    const ExportedConfig exported = m_controller->generateConnectionConfig(id, DockerContainer::Ipsec, "Desk");
    QCOMPARE(exported.errorCode, ErrorCode::NoError);
    const QJsonObject key = decodeKey(exported.config);
    QCOMPARE(key["defaultContainer"], QJsonValue(ipsec));
    const ProtocolConfig client = ContainerConfig::fromJson(key["containers"][0].toObject()).protocolConfig;
    QVERIFY(!client.clientId().isEmpty());
    // The certificate is carried as Base64 text; decoding it to nothing would mean an empty or
    // unreadable field.
    QVERIFY(!QByteArray::fromBase64(client.clientConfigToJson()["cert"].toString().toLatin1()).isEmpty());
    QCOMPARE(m_appended->count(), 1);
    QCOMPARE(m_appended->at(0), QVariantList({id, client.clientId(), "Desk", QVariant::fromValue(DockerContainer::Ipsec)}));
}

// Creates an application object before the tests run. The moc file follows because the test class
// is declared in this source file.
QTEST_MAIN(TestExportController)
#include "tst_exportcontroller.moc"
