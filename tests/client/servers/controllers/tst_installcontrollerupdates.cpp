/*
 * Drives an InstallController through table-driven Qt tests, where a _data slot fills in rows and
 * the slot of the same name runs once per row. Small builders turn ports, ids and sites into typed
 * container settings, which are then serialised into JSON server records. Apart from the static
 * rebuild check, each test builds a fresh Rig, adds a record to its settings, calls the controller
 * and compares the outcome. Refusals are proved by comparing the raw stored server list before and
 * after the call, and by counting the two signals meant for the users controller. Validation
 * answers later through signals, so that test has to let the event loop run.
 */
#include <QFutureWatcherBase>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <functional>

#include "client/servers/controllers/installcontroller.h"
#include "common/core/containerprops.h"
#include "serverrecords.h"
#include "settingsfixture.h"

using namespace corvel;

namespace {

// One operation of the installer, its outcome as a text.
using Operation = std::function<QString(InstallController &, const QString &serverId)>;

// The container and the protocol part are independent here: nothing checks that they belong
// together. The "part missing" rows rely on this, for example an OpenVPN container holding an Xray
// part.
ContainerConfig configOf(DockerContainer container, ProtocolConfig part)
{
    return ContainerConfig{container, std::move(part)};
}

OpenVpnProtocolConfig openVpn(const QString &port, const QString &clientId = QString())
{
    OpenVpnProtocolConfig config;
    config.serverConfig.port = port;
    // With an empty client id clientConfig stays unset, which is different from a client with an
    // empty id. The rows for a profile without a client depend on that.
    if (!clientId.isEmpty())
        config.clientConfig = OpenVpnClientConfig{QStringLiteral("client\n"), clientId, false};
    return config;
}

// The port defaults to 443, so rows that vary only the site need not name it.
XrayProtocolConfig xray(const QString &site, const QString &port = QStringLiteral("443"))
{
    XrayProtocolConfig config;
    config.serverConfig.site = site;
    config.serverConfig.port = port;
    return config;
}

MtProxyProtocolConfig mtProxy(const QString &port, const QString &secret = QString())
{
    MtProxyProtocolConfig config;
    config.port = port;
    config.secret = secret;
    return config;
}

TelemtProtocolConfig telemt(const QString &port)
{
    TelemtProtocolConfig config;
    config.port = port;
    return config;
}

// An empty string is passed through as it is, so a row can set an unset port against a written-out
// one. The workers value is there for a change that must not rebuild the container.
TProxyProtocolConfig tproxy(const QString &port, const QString &httpPort, const QString &workers = QString())
{
    TProxyProtocolConfig config;
    config.port = port;
    config.httpPort = httpPort;
    config.workers = workers;
    return config;
}

// Records are built from the same toJson() form as the typed settings, so a test can compare what
// it reads back with the value it started from.
QJsonObject stored(const ContainerConfig &config)
{
    return config.toJson();
}

QJsonObject recordWith(QJsonObject record, const QList<QJsonObject> &containers, const QString &defaultContainer)
{
    QJsonArray list;
    for (const QJsonObject &container : containers)
        list.append(container);
    // Empty arguments leave the key out altogether instead of storing an empty array or string.
    // That is how selfHosted() without arguments gives a server with no containers and no default.
    if (!list.isEmpty())
        record.insert("containers", list);
    if (!defaultContainer.isEmpty())
        record.insert("defaultContainer", defaultContainer);
    return record;
}

// Addresses nothing answers: an operation that sent anything would end in
// an SSH error, not in the codes asked for.
QJsonObject selfHosted(const QList<QJsonObject> &containers = {}, const QString &defaultContainer = {})
{
    return recordWith({{"hostName", "192.0.2.1"}, {"userName", "root"}, {"password", "pw"}, {"port", 22}},
                      containers, defaultContainer);
}

QJsonObject native(const QList<QJsonObject> &containers, const QString &defaultContainer)
{
    // Unlike selfHosted(), this record has no user name, password or port, so it holds no login
    // for a server.
    return recordWith({{"hostName", "192.0.2.2"}, {"description", "Native"}}, containers, defaultContainer);
}

// Used as the default container of records that hold an OpenVPN part. A default that names a
// container the record lacks fails validation, as the "default not held" row shows.
const QString kOpenVpnId = QStringLiteral("corvel-openvpn");

// The controller over the real repositories, and what it asked of the users
// controller.
struct Rig
{
    // The order of these members matters. The installer takes pointers into settings, and the
    // spies attach to the installer, so each must be built after what it uses; destruction then
    // runs the other way round.
    SettingsFixture settings;
    InstallController installer{&settings.servers, &settings.settings};
    QSignalSpy appended{&installer, &InstallController::clientAppendRequested};
    QSignalSpy revoked{&installer, &InstallController::clientRevocationRequested};

    // Reads the raw bytes from the store rather than parsed records, so a comparison also notices
    // a rewrite that changes only part of a record.
    QByteArray storedList() { return settings.store.value(SecureServersRepository::kServersListKey).toByteArray(); }
    ContainerConfig storedConfig(const QString &id, DockerContainer container) const
    {
        // An id that is not a self-hosted server gives an empty ContainerConfig instead of
        // dereferencing an empty result.
        const auto record = settings.servers.selfHostedServer(id);
        return record ? record->containerConfig(container) : ContainerConfig();
    }
};

} // namespace

// Lets the std::function travel through a QTest column and QFETCH. The macro has to stand at
// global scope, hence its place after the anonymous namespace.
Q_DECLARE_METATYPE(Operation)

// What the install controller's settings updates, validation, profile
// clearing and maintenance decide without a server: when a change rebuilds
// a container, what they store, and what they refuse before sending
// anything. The work against a server is in tst_installcontrollermaintenance.
class TestInstallControllerUpdates : public QObject
{
    Q_OBJECT

private slots:
    void needsReinstall_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<ContainerConfig>("before");
        QTest::addColumn<ContainerConfig>("after");
        QTest::addColumn<bool>("rebuild");
        const auto ovpn = DockerContainer::OpenVpn;
        const auto x = DockerContainer::Xray;
        const auto mt = DockerContainer::MtProxy;
        const auto tm = DockerContainer::Telemt;
        const auto tp = DockerContainer::TProxy;
        // Both sides are wrapped in the same container, so a row differs only in its protocol
        // parts. A part of another protocol stands for one that is missing.
        const auto row = [](const char *tag, DockerContainer c, ProtocolConfig a, ProtocolConfig b, bool rebuild) {
            QTest::newRow(tag) << c << configOf(c, std::move(a)) << configOf(c, std::move(b)) << rebuild;
        };
        // The client ids differ while the server port is the same on both sides. Client data does
        // not live in the container, so no rebuild is due.
        row("OpenVPN, client only", ovpn, openVpn("1194", "a"), openVpn("1194", "b"), false);
        row("OpenVPN, port", ovpn, openVpn("1194"), openVpn("1195"), true);
        // The ports cannot be compared when one side has no OpenVPN part, and the answer is then
        // no rebuild.
        row("OpenVPN, part missing", ovpn, xray("a"), openVpn("1195"), false);
        // The lambda builds the same server part and adds an empty client to it, so the two sides
        // are unequal as a whole but equal in what the server runs.
        row("Xray, equal server", x, xray("a"), [] { auto c = xray("a"); c.clientConfig.emplace(); return c; }(), false);
        row("Xray, site", x, xray("a"), xray("b"), true);
        row("Xray, part missing", x, xray("a"), openVpn("1"), false);
        row("SSXray, port", DockerContainer::SSXray, xray("a", "443"), xray("a", "8443"), true);
        // An unset port counts as 443, so "" against "443" is no change, although the strings
        // differ.
        row("MTProxy, empty is 443", mt, mtProxy(""), mtProxy("443"), false);
        row("MTProxy, port", mt, mtProxy("443"), mtProxy("993"), true);
        row("MTProxy, secret only", mt, mtProxy("993", "aa"), mtProxy("993", "bb"), false);
        row("MTProxy, part missing on one side", mt, mtProxy("443"), telemt("993"), false);
        // Here too an empty port means 443, so against 8443 it is a real change. The next row has
        // the default on the other side, to show that the direction does not matter.
        row("Telemt, empty against 8443", tm, telemt(""), telemt("8443"), true);
        row("Telemt, empty is 443", tm, telemt("443"), telemt(""), false);
        // Each side leaves out a different port. With the defaults filled in, both become 443 and
        // 80, so nothing has changed.
        row("TProxy, empty HTTP port is 80", tp, tproxy("443", ""), tproxy("", "80"), false);
        row("TProxy, HTTP port", tp, tproxy("443", "80"), tproxy("443", "8080"), true);
        row("TProxy, port", tp, tproxy("443", "80"), tproxy("8443", "80"), true);
        row("TProxy, workers only", tp, tproxy("443", "80", "2"), tproxy("443", "80", "4"), false);
        row("TProxy, part missing", tp, tproxy("443", "80"), mtProxy("443"), false);
        // SOCKS5 is rebuilt even when both sides are equal, and the next row shows that it does
        // not even need a SOCKS5 part.
        row("SOCKS5, equal", DockerContainer::Socks5Proxy, Socks5ProxyProtocolConfig(), Socks5ProxyProtocolConfig(),
            true);
        row("SOCKS5, parts missing", DockerContainer::Socks5Proxy, openVpn("1"), openVpn("1"), true);
        // The port goes from 22 to 2222, yet the answer is no: a change of SFTP settings does not
        // ask for a rebuild here.
        row("SFTP, changed", DockerContainer::Sftp, SftpProtocolConfig{"22"}, SftpProtocolConfig{"2222"}, false);
        row("Tor", DockerContainer::TorWebSite, TorProtocolConfig{"a"}, TorProtocolConfig{"b"}, false);
        // A number cast to the enumeration must fall through to "no rebuild", even though the two
        // OpenVPN parts differ in port.
        row("outside the enumeration", DockerContainer(99), openVpn("1"), openVpn("2"), false);
    }

    void needsReinstall()
    {
        QFETCH(DockerContainer, container);
        QFETCH(ContainerConfig, before);
        QFETCH(ContainerConfig, after);
        QFETCH(bool, rebuild);
        // The function is static, so neither a controller nor stored settings are needed.
        QCOMPARE(InstallController::needsReinstall(container, before, after), rebuild);
    }

    void updateClientConfig_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<ErrorCode>("expected");
        const auto ovpn = DockerContainer::OpenVpn;
        QTest::newRow("self-hosted") << "self-hosted" << ovpn << ErrorCode::NoError;
        QTest::newRow("native") << "native" << ovpn << ErrorCode::NoError;
        QTest::newRow("another provider's") << "third party" << ovpn << ErrorCode::NoError;
        QTest::newRow("gateway") << "gateway" << ovpn << ErrorCode::InternalError;
        QTest::newRow("unknown id") << "unknown" << ovpn << ErrorCode::InternalError;
        // The record in this row holds only OpenVPN. The unsupported family is still what gets
        // reported, not the absence of the container.
        QTest::newRow("CorvelWG") << "self-hosted" << DockerContainer::Cwg << ErrorCode::NotSupportedOnThisPlatform;
        QTest::newRow("WireGuard") << "native" << DockerContainer::WireGuard << ErrorCode::NotSupportedOnThisPlatform;
        QTest::newRow("no container") << "self-hosted" << DockerContainer::None << ErrorCode::InternalError;
        QTest::newRow("outside the enumeration") << "self-hosted" << DockerContainer(42) << ErrorCode::InternalError;
    }

    void updateClientConfig()
    {
        QFETCH(QString, kind);
        QFETCH(DockerContainer, container);
        QFETCH(ErrorCode, expected);
        Rig rig;
        const QJsonObject openVpnPart = stored(configOf(DockerContainer::OpenVpn, openVpn("1194", "c1")));
        QJsonObject record;
        if (kind == "self-hosted")
            record = selfHosted({openVpnPart}, kOpenVpnId);
        else if (kind == "native")
            record = native({openVpnPart}, kOpenVpnId);
        else if (kind == "third party")
            record = records::native(records::openVpnContainer(true));
        else if (kind == "gateway")
            record = records::gateway(openVpnPart);
        // For "unknown" nothing is added and the id is made up, so the store stays without that
        // server.
        const QString id = kind == "unknown" ? QStringLiteral("nope") : rig.settings.add(record);
        QVERIFY(!id.isEmpty());
        // Makes sure the record is really classed as another provider's; otherwise the row would
        // pass while testing the native path.
        if (kind == "third party")
            QCOMPARE(rig.settings.servers.serverConfigType(id), ServerConfigType::ThirdParty);
        const QByteArray before = rig.storedList();

        OpenVpnProtocolConfig changed = openVpn("1194", "c1");
        // Only the native text changes. Port and client id stay as stored, so the new text read
        // back below can only come from this update.
        changed.clientConfig->nativeConfig = QStringLiteral("client\nmssfix 1300\n");
        // Another provider's configuration says so itself.
        changed.serverConfig.isThirdPartyConfig = kind == "third party";
        const ContainerConfig config = configOf(DockerContainer::OpenVpn, changed);
        QCOMPARE(rig.installer.updateClientConfig(id, container, config), expected);
        if (expected != ErrorCode::NoError) {
            // A refused update must leave the list byte for byte as it was, not merely keep the
            // old client.
            QCOMPARE(rig.storedList(), before);
            return;
        }
        const ServerConfigType type = rig.settings.servers.serverConfigType(id);
        // Each kind of server is read through its own accessor, so the type has to be asked for
        // first.
        const ContainerConfig now = type == ServerConfigType::SelfHosted
            ? rig.storedConfig(id, container)
            : (type == ServerConfigType::Native ? rig.settings.servers.nativeServer(id)->containerConfig(container)
                                                : rig.settings.servers.thirdPartyServer(id)->containerConfig(container));
        QCOMPARE(now.protocolConfig.nativeConfig(), "client\nmssfix 1300\n");
        // Editing a client's text neither adds nor removes a client, so the users controller must
        // not be asked for anything. The sum is zero only if both counts are.
        QCOMPARE(rig.appended.count() + rig.revoked.count(), 0);
    }

    void validation_data()
    {
        QTest::addColumn<QJsonObject>("record"); // empty: an unknown id
        QTest::addColumn<int>("answer");         // 0: valid
        const QJsonObject withClient = stored(configOf(DockerContainer::OpenVpn, openVpn("1194", "c1")));
        const QJsonObject withoutClient = stored(configOf(DockerContainer::OpenVpn, openVpn("1194")));
        CwgProtocolConfig cwgPart;
        // The port is enough here, since the container is refused for its family.
        cwgPart.serverConfig.port = QStringLiteral("51820");
        const QJsonObject cwg = stored(configOf(DockerContainer::Cwg, cwgPart));
        QTest::newRow("self-hosted with a client") << selfHosted({withClient}, kOpenVpnId) << 0;
        QTest::newRow("native with a client") << native({withClient}, kOpenVpnId) << 0;
        QTest::newRow("another provider's") << records::native(records::openVpnContainer(true)) << 0;
        QTest::newRow("no containers") << selfHosted() << int(ErrorCode::NoInstalledContainersError);
        // The server does hold a container, but the default names another one. That gives the same
        // error as having none at all.
        QTest::newRow("default not held")
            << selfHosted({withClient}, "corvel-xray") << int(ErrorCode::NoInstalledContainersError);
        QTest::newRow("CorvelWG") << selfHosted({cwg}, "corvel-cwg") << int(ErrorCode::NotSupportedOnThisPlatform);
        // The same kind of server with a client passes two groups above, so the missing client
        // alone makes the difference.
        QTest::newRow("native without a client") << native({withoutClient}, kOpenVpnId) << int(ErrorCode::InternalError);
        QTest::newRow("gateway") << records::gateway(withClient) << int(ErrorCode::InternalError);
        QTest::newRow("unknown id") << QJsonObject() << int(ErrorCode::InternalError);
    }

    void validation()
    {
        QFETCH(QJsonObject, record);
        QFETCH(int, answer);
        Rig rig;
        const QString id = record.isEmpty() ? QStringLiteral("nope") : rig.settings.add(record);
        QVERIFY(!id.isEmpty());
        const QByteArray before = rig.storedList();
        QStringList seen;
        bool offThread = false;
        // Both handlers write to one list, so the order of the two signals can be checked and not
        // just their arrival.
        const auto note = [&](const QString &what) {
            offThread = offThread || QThread::currentThread() != rig.installer.thread();
            seen << what;
        };
        connect(&rig.installer, &InstallController::validationErrorOccurred, this,
                [&](ErrorCode code) { note(QStringLiteral("error %1").arg(int(code))); });
        connect(&rig.installer, &InstallController::configValidated, this,
                [&](bool valid) { note(QStringLiteral("valid %1").arg(valid)); });

        rig.installer.validateConfig(id);
        QVERIFY(seen.isEmpty()); // the caller goes on first
        // Waits for the final signal while events are processed. Waiting for an error alone would
        // not do, because "valid 0" comes after it.
        QTRY_VERIFY(seen.contains("valid 1") || seen.contains("valid 0"));
        // Success gives a single "valid 1" with no error signal. A failure gives the error first
        // and then "valid 0", so two entries are expected in that order.
        const QStringList expected = answer == 0
            ? QStringList{"valid 1"}
            : QStringList{QStringLiteral("error %1").arg(answer), "valid 0"};
        QCOMPARE(seen, expected);
        QVERIFY(!offThread);
        // The watcher of the background work is a child of the installer and must not pile up with
        // repeated validations. The check is retried because it may be deleted only after the
        // result has been delivered.
        QTRY_VERIFY(rig.installer.findChildren<QFutureWatcherBase *>().isEmpty());
        // Validation only reads: neither a good nor a bad configuration may lead to a write.
        QCOMPARE(rig.storedList(), before);
        QCOMPARE(rig.appended.count() + rig.revoked.count(), 0);
    }

    void clearCachedProfile_data()
    {
        QTest::addColumn<QString>("server"); // "stored" or an unknown id
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<bool>("clears");
        QTest::newRow("OpenVPN") << "stored" << DockerContainer::OpenVpn << true;
        QTest::newRow("Xray") << "stored" << DockerContainer::Xray << true;
        // The SFTP container is on the server, but it has no client profile to clear. The next row
        // instead names a container that the record does not hold.
        QTest::newRow("a service") << "stored" << DockerContainer::Sftp << false;
        QTest::newRow("not on the server") << "stored" << DockerContainer::Ipsec << false;
        QTest::newRow("unknown id") << "nope" << DockerContainer::OpenVpn << false;
        QTest::newRow("outside the enumeration") << "stored" << DockerContainer(77) << false;
    }

    void clearCachedProfile()
    {
        QFETCH(QString, server);
        QFETCH(DockerContainer, container);
        QFETCH(bool, clears);
        Rig rig;
        XrayProtocolConfig xrayPart = xray("a");
        // The client part is optional and must be created before its fields can be set through the
        // arrow.
        xrayPart.clientConfig.emplace();
        xrayPart.clientConfig->clientId = QStringLiteral("6f1c1e2a-4b6e-4d1e-9a0b-3c2d1e0f9a8b");
        xrayPart.clientConfig->nativeConfig = QStringLiteral("{}");
        const QString id = rig.settings.add(
            selfHosted({stored(configOf(DockerContainer::OpenVpn, openVpn("1194", "c1"))),
                        stored(configOf(DockerContainer::Xray, xrayPart)),
                        stored(configOf(DockerContainer::Sftp, SftpProtocolConfig{"22", "files", "pw"}))},
                       kOpenVpnId));
        const QString target = server == "stored" ? id : server;
        // Taken ahead of the call, because both the expected record and the expected signal
        // argument are built from it.
        const auto before = rig.settings.servers.selfHostedServer(id);
        const QByteArray list = rig.storedList();

        rig.installer.clearCachedProfile(target, container);
        if (!clears) {
            // When there is nothing to clear the call is silent: no write, and no request to
            // revoke a client.
            QCOMPARE(rig.storedList(), list);
            QCOMPARE(rig.revoked.count(), 0);
            return;
        }
        const auto after = rig.settings.servers.selfHostedServer(id);
        QVERIFY(!after->containerConfig(container).protocolConfig.hasClientConfig());
        // Only that client went.
        SelfHostedServerConfig expected = *before;
        // The same clearing is applied to the earlier record and the whole server is compared. A
        // change to the other containers or to the default container would show up here.
        expected.clearClientConfig(container);
        QCOMPARE(*after, expected);
        QCOMPARE(rig.revoked.count(), 1);
        QCOMPARE(rig.revoked.first().at(0).toString(), id);
        // The signal carries the settings from before the clearing. The stored ones no longer hold
        // the client, so the receiver could not learn from them which client to revoke.
        QCOMPARE(rig.revoked.first().at(1).value<ContainerConfig>(), before->containerConfig(container));
        QCOMPARE(rig.revoked.first().at(2).value<DockerContainer>(), container);

        // The users controller's answer brings it back once: nothing is left.
        const QByteArray cleared = rig.storedList();
        // The second call finds no client, so it must not write or signal again. Otherwise an
        // answer that calls back into this method would go round without end.
        rig.installer.clearCachedProfile(id, container);
        QCOMPARE(rig.storedList(), cleared);
        QCOMPARE(rig.revoked.count(), 1);
    }

    // Refused before any connection, the list untouched.
    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<Operation>("operation");
        // The outcome is one text so that operations with different results can share a table: an
        // error code, a code followed by a value, or a secret in square brackets. The brackets
        // make an empty secret visible as "[]".
        QTest::addColumn<QString>("expected");
        const auto mt = DockerContainer::MtProxy;
        const QString refused = QString::number(int(ErrorCode::InternalError));
        const QString unsupported = QString::number(int(ErrorCode::NotSupportedOnThisPlatform));
        const QList<std::tuple<const char *, Operation, QString>> onEveryServer{
            {"remove", [](InstallController &c, const QString &id) { return code(c.removeContainer(id, DockerContainer::OpenVpn)); }, refused},
            {"remove all", [](InstallController &c, const QString &id) { return code(c.removeAllContainers(id)); }, refused},
            {"reboot", [](InstallController &c, const QString &id) { return code(c.rebootServer(id)); }, refused},
            {"stop", [mt](InstallController &c, const QString &id) { return code(c.setContainerEnabled(id, mt, false)); }, refused},
            {"status", [mt](InstallController &c, const QString &id) { return status(c, id, mt); }, refused + " 3"},
            {"secret", [mt](InstallController &c, const QString &id) { return "[" + c.fetchDockerContainerSecret(id, mt) + "]"; }, "[]"},
            {"diagnostics", [mt](InstallController &c, const QString &id) { return diagnostics(c, id, mt); }, refused + " -1"},
            {"update server", [](InstallController &c, const QString &id) {
                 ContainerConfig after = configOf(DockerContainer::OpenVpn, openVpn("1195"));
                 return code(c.updateServerConfig(id, DockerContainer::OpenVpn, configOf(DockerContainer::OpenVpn, openVpn("1194")), after));
             }, refused},
            {"update a proxy's client settings", [mt](InstallController &c, const QString &id) {
                 // Only the secret differs, which needs no rebuild according to the "MTProxy,
                 // secret only" row. The server still has to be refused, so the lighter path must
                 // check it as well.
                 ContainerConfig after = configOf(mt, mtProxy("443", "bb"));
                 return code(c.updateServerConfig(id, mt, configOf(mt, mtProxy("443", "aa")), after));
             }, refused},
        };
        // Crosses three servers with nine operations into 27 rows, tagged like "reboot, gateway".
        // None of these servers may be managed, so the expected text depends on the operation
        // alone.
        for (const char *server : {"unknown", "gateway", "native"})
            for (const auto &[name, operation, expected] : onEveryServer)
                QTest::addRow("%s, %s", name, server) << server << operation << expected;

        const auto row = [](const char *tag, Operation operation, const QString &expected) {
            // Rows added through this helper run against a server that can be managed, so the
            // refusal has to come from the container or the operation.
            QTest::newRow(tag) << "self-hosted" << operation << expected;
        };
        // The family is refused although both configurations are empty and the record holds only
        // OpenVPN, so neither the settings nor the stored containers decide it.
        for (const DockerContainer family : {DockerContainer::Cwg, DockerContainer::Cwg2, DockerContainer::WireGuard})
            row(qPrintable("update server, " + ContainerProps::containerToString(family)),
                [family](InstallController &c, const QString &id) {
                    ContainerConfig after;
                    return code(c.updateServerConfig(id, family, ContainerConfig(), after));
                }, unsupported);
        // Three raw numbers and four operations give twelve rows. The numbers are cast to the
        // enumeration, which C++ does not check, so the controller has to turn them down itself.
        for (const int container : {0, 17, -3})
            for (const auto &[name, operation] :
                 std::initializer_list<std::pair<const char *, std::function<QString(InstallController &, const QString &, DockerContainer)>>>{
                     {"remove", [](InstallController &c, const QString &id, DockerContainer k) { return code(c.removeContainer(id, k)); }},
                     {"stop", [](InstallController &c, const QString &id, DockerContainer k) { return code(c.setContainerEnabled(id, k, false)); }},
                     {"status", [](InstallController &c, const QString &id, DockerContainer k) { return status(c, id, k); }},
                     {"update server", [](InstallController &c, const QString &id, DockerContainer k) {
                          ContainerConfig after;
                          return code(c.updateServerConfig(id, k, ContainerConfig(), after));
                      }}}) {
                // The status text also carries the value written back, so its expectation ends in
                // " 3" while the others are the bare code.
                const QString expected = QString(name) == "status" ? refused + " 3" : refused;
                QTest::addRow("%s, container %d", name, container)
                    << "self-hosted"
                    << Operation([operation, container](InstallController &c, const QString &id) {
                           // The operation and the number are captured by copy. The row runs long
                           // after this loop and its temporary list are gone, so a reference would
                           // dangle.
                           return operation(c, id, DockerContainer(container));
                       })
                    << expected;
            }
        // OpenVPN is on this server, so the refusal is about the kind of container: it cannot be
        // started or stopped through this call.
        row("start OpenVPN", [](InstallController &c, const QString &id) { return code(c.setContainerEnabled(id, DockerContainer::OpenVpn, true)); }, refused);
        row("secret of SFTP", [](InstallController &c, const QString &id) { return "[" + c.fetchDockerContainerSecret(id, DockerContainer::Sftp) + "]"; }, "[]");
        row("secret outside the enumeration", [](InstallController &c, const QString &id) { return "[" + c.fetchDockerContainerSecret(id, DockerContainer(40)) + "]"; }, "[]");
        row("mount a drive", [](InstallController &c, const QString &) {
            // The credentials are passed directly and the server id is ignored, so the stored
            // record plays no part in this refusal.
            return code(c.mountSftpDrive({"192.0.2.1", "files", "pw", 22}, "2222", "pw", "files"));
        }, unsupported);
    }

    void refusedBeforeSending()
    {
        QFETCH(QString, server);
        QFETCH(Operation, operation);
        QFETCH(QString, expected);
        Rig rig;
        const QJsonObject part = stored(configOf(DockerContainer::OpenVpn, openVpn("1194", "c1")));
        // Stays as it is for "unknown"; the other three kinds replace it with the id of a record
        // just added.
        QString id = QStringLiteral("nope");
        if (server == "gateway")
            id = rig.settings.add(records::gateway(part));
        else if (server == "native")
            id = rig.settings.add(native({part}, kOpenVpnId));
        else if (server == "self-hosted")
            id = rig.settings.add(selfHosted({part}, kOpenVpnId));
        QVERIFY(!id.isEmpty());
        const QByteArray before = rig.storedList();
        // Compares the returned code and what came back through the output arguments in one step,
        // as the helpers below join them into one text.
        QCOMPARE(operation(rig.installer, id), expected);
        QCOMPARE(rig.storedList(), before);
        QCOMPARE(rig.appended.count() + rig.revoked.count(), 0);
    }

private:
    static QString code(ErrorCode error) { return QString::number(int(error)); }
    static QString status(InstallController &c, const QString &id, DockerContainer container)
    {
        // Starts at 1 so that the expected 3 can only have been written by the call. An output
        // left alone on refusal would show up as " 1".
        int value = 1;
        const ErrorCode error = c.queryDockerContainerStatus(id, container, value);
        return code(error) + " " + QString::number(value);
    }
    static QString diagnostics(InstallController &c, const QString &id, DockerContainer container)
    {
        // Filled with made-up values, none of them -1. The expected " -1" therefore proves that a
        // refusal also resets the diagnostics and leaves no old count behind.
        MtProxyContainerDiagnostics value{true, true, 5, "x", "y"};
        const ErrorCode error = c.queryContainerDiagnostics(id, container, 443, value);
        return code(error) + " " + QString::number(value.clientsConnected);
    }
};

// Runs the tests under a QCoreApplication. No window system is needed, but the validation test
// does need its event handling to receive the delayed signals.
QTEST_GUILESS_MAIN(TestInstallControllerUpdates)
#include "tst_installcontrollerupdates.moc"
