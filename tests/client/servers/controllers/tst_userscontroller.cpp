#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtConcurrent>
#include <QTest>

#include <sys/stat.h>

#include <memory>
#include <thread>

#include "client/remotehost/ssh/sshsession.h"
#include "client/servers/controllers/clientstable.h"
#include "client/servers/controllers/userscontroller.h"
#include "common/core/containerprops.h"
#include "labcontainerprograms.h"
#include "serverlab.h"
#include "serverrecords.h"
#include "settingsfixture.h"
#include "tests/support/process/testprocess.h"
#include "wireguardpeer.h"

using namespace corvel;

namespace {

const auto kOpenVpn = DockerContainer::OpenVpn;
const auto kWireGuard = DockerContainer::WireGuard;
const auto kCwg2 = DockerContainer::Cwg2;
const auto kXray = DockerContainer::Xray;

const QString kOwnXray = QStringLiteral("0a0a0a0a-0000-4000-8000-000000000000");

QString uuid(int n)
{
    return QStringLiteral("%1-1111-4111-8111-111111111111").arg(n, 8, 10, QLatin1Char('0'));
}

QByteArray runProgram(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    ky::test::TestProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// A WireGuard public key made by the real tool.
QString newPublicKey()
{
    return makeWireGuardKeys().publicKey;
}

QString peerSection(const QString &key, int host, bool withPresharedKey = true)
{
    return QStringLiteral("[Peer]\nPublicKey = %1\n%2AllowedIPs = 10.8.1.%3/32\n\n")
        .arg(key,
             withPresharedKey ? QStringLiteral("PresharedKey = cHNrLW9mLXRoZS1wZWVyLXRoaXJ0eS10d28tYnl0ZXM=\n")
                              : QString())
        .arg(host);
}

const QString kInterface = QStringLiteral("[Interface]\nPrivateKey = c2VydmVyLXByaXZhdGUta2V5LXRoaXJ0eS10d28tYnk=\n"
                                          "Address = 10.8.1.1/24\nListenPort = 51820\n\n");

QJsonObject row(const QString &id, const QString &name)
{
    return clientstable::newEntry(id, name);
}

QStringList idsOf(const QJsonArray &table)
{
    QStringList ids;
    for (const QJsonValue &element : table)
        ids << clientstable::clientIdOf(element);
    return ids;
}

QStringList namesOf(const QJsonArray &table)
{
    QStringList names;
    for (const QJsonValue &element : table)
        names << element.toObject().value("userData").toObject().value("clientName").toString();
    return names;
}

QByteArray xrayServer(const QStringList &ids)
{
    QJsonArray users;
    for (const QString &id : ids)
        users.append(QJsonObject{{"id", id}, {"flow", "xtls-rprx-vision"}});
    const QJsonObject inbound{{"port", 443}, {"protocol", "vless"}, {"settings", QJsonObject{{"clients", users},
                                                                                          {"decryption", "none"}}}};
    return QJsonDocument(QJsonObject{{"inbounds", QJsonArray{inbound}}}).toJson();
}

// A stored configuration of the kind whose client part names this id.
ContainerConfig ownConfig(DockerContainer container, const QString &clientId)
{
    ContainerConfig config;
    config.container = container;
    if (container == DockerContainer::OpenVpn) {
        OpenVpnProtocolConfig protocol;
        protocol.clientConfig = OpenVpnClientConfig{};
        protocol.clientConfig->clientId = clientId;
        config.protocolConfig = protocol;
    } else if (container == DockerContainer::Xray) {
        XrayProtocolConfig protocol;
        protocol.clientConfig = XrayClientConfig{};
        protocol.clientConfig->clientId = clientId;
        config.protocolConfig = protocol;
    } else if (container == DockerContainer::WireGuard) {
        WireGuardProtocolConfig protocol;
        protocol.clientConfig = WireGuardClientConfig{};
        protocol.clientConfig->clientId = clientId;
        config.protocolConfig = protocol;
    } else {
        CwgProtocolConfig protocol;
        protocol.clientConfig = CwgClientConfig{};
        protocol.clientConfig->clientId = clientId;
        config.protocolConfig = protocol;
    }
    return config;
}

bool isSshError(ErrorCode error)
{
    return (int(error) >= 300 && int(error) <= 305) || error == ErrorCode::SshScpFailureError;
}

} // namespace

// The clients of containers in the server lab (over Debian's sshd, with
// real sudo): an OpenVPN PKI kept by Debian's easy-rsa, WireGuard files with
// keys from wg, Xray users in a server.json.
class TestUsersController : public QObject
{
    Q_OBJECT

    ServerLab m_lab;
    QString m_labError;
    std::unique_ptr<SettingsFixture> m_settings;
    QString m_serverId;
    int m_issued = 0;

    QString root(DockerContainer container) const
    {
        return m_lab.containerRoot(ContainerProps::containerToString(container));
    }

    bool write(DockerContainer container, const QString &path, const QByteArray &bytes) const
    {
        const QString file = root(container) + path;
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
    }

    QByteArray read(DockerContainer container, const QString &path) const
    {
        QFile in(root(container) + path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    void remove(DockerContainer container, const QString &path) const { QFile::remove(root(container) + path); }

    bool writeTable(DockerContainer container, const QJsonArray &table) const
    {
        return write(container, clientstable::tablePath(container), clientstable::serialise(table));
    }

    QJsonArray serverTable(DockerContainer container) const
    {
        return QJsonDocument::fromJson(read(container, clientstable::tablePath(container))).array();
    }

    // The ids of the Xray users in the container's server.json.
    QStringList xrayUserIds() const
    {
        const QJsonObject server = QJsonDocument::fromJson(read(kXray, "/opt/corvel/xray/server.json")).object();
        QStringList ids;
        for (const QJsonValue &user : server.value("inbounds").toArray().first().toObject().value("settings")
                                          .toObject().value("clients").toArray())
            ids << user.toObject().value("id").toString();
        return ids;
    }

    // A client certificate issued by easy-rsa in the OpenVPN container.
    QString issueCertificate(const QString &prefix = QStringLiteral("client"))
    {
        const QString name = QStringLiteral("%1%2").arg(prefix).arg(++m_issued);
        m_lab.runInContainer("corvel-openvpn", {"bash", "-c", "cd /opt/corvel/openvpn && easyrsa build-client-full "
                                                                  + name + " nopass >/dev/null 2>&1"});
        return name;
    }

    // Certificates issued earlier leave the folder the listing reads.
    void setAsideIssuedClients() const
    {
        const QString pki = root(kOpenVpn) + "/opt/corvel/openvpn/pki/";
        QDir().mkpath(pki + "set-aside");
        for (const QString &entry : QDir(pki + "issued").entryList({"*.crt"}))
            if (entry != "CorvelReq.crt")
                QFile::rename(pki + "issued/" + entry, pki + "set-aside/" + entry);
    }

    QString certificateSerial(const QString &name) const
    {
        const QString pem = root(kOpenVpn) + "/opt/corvel/openvpn/pki/issued/" + name + ".crt";
        return QString::fromLatin1(runProgram("openssl", {"x509", "-in", pem, "-noout", "-serial"}))
            .trimmed()
            .section('=', 1);
    }

    QStringList revokedSerials() const
    {
        const QString text = QString::fromLatin1(runProgram(
            "openssl", {"crl", "-in", root(kOpenVpn) + "/opt/corvel/openvpn/crl.pem", "-noout", "-text"}));
        QStringList serials;
        static const QRegularExpression serial("Serial Number: ([0-9A-F]+)");
        for (auto it = serial.globalMatch(text); it.hasNext();)
            serials << it.next().captured(1);
        return serials;
    }

    // The signals of one controller as words, in order.
    QStringList *record(UsersController &users, QObject *context)
    {
        auto *seen = new QStringList;
        connect(context, &QObject::destroyed, [seen] { delete seen; });
        connect(&users, &UsersController::clientsUpdated, context,
                [seen](const QJsonArray &table) { *seen << QStringLiteral("updated %1").arg(table.size()); }, Qt::DirectConnection);
        connect(&users, &UsersController::clientAdded, context, [seen](const QJsonObject &) { *seen << "added"; },
                Qt::DirectConnection);
        connect(&users, &UsersController::clientRenamed, context,
                [seen](int row, const QString &name) { *seen << QStringLiteral("renamed %1 %2").arg(row).arg(name); },
                Qt::DirectConnection);
        connect(&users, &UsersController::clientRevoked, context,
                [seen](int row) { *seen << QStringLiteral("revoked %1").arg(row); }, Qt::DirectConnection);
        connect(&users, &UsersController::revokeFinished, context,
                [seen](ErrorCode code) { *seen << QStringLiteral("finished %1").arg(int(code)); }, Qt::DirectConnection);
        connect(&users, &UsersController::adminConfigRevoked, context,
                [seen](const QString &, DockerContainer) { *seen << "admin"; }, Qt::DirectConnection);
        return seen;
    }

    // The stored OpenVPN configuration names this client as the user's own.
    void setOwnOpenVpnClient(const QString &clientId)
    {
        QJsonObject container = records::openVpnContainer();
        QJsonObject protocol = container.value("openvpn").toObject();
        protocol.insert("last_config", records::compact({{"config", "client\n"}, {"clientId", clientId}}));
        container.insert("openvpn", protocol);
        QJsonObject record = labRecord();
        record.insert("containers", QJsonArray{container});
        m_settings->servers.editServer(m_serverId, record, ServerConfigType::SelfHosted);
    }

    QJsonObject labRecord() const { return records::selfHostedAt(m_lab.credentials()); }

private slots:
    void initTestCase()
    {
        m_labError = m_lab.start();
        KY_REQUIRE_SERVER_LAB(m_labError);
        for (const char *tool : {"wg", "openssl"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                KY_FIXTURE_UNAVAILABLE(QString("%1 is not installed").arg(tool));
        if (!QFileInfo::exists("/usr/share/easy-rsa/easyrsa"))
            KY_FIXTURE_UNAVAILABLE("easy-rsa is not installed");
        const QByteArray dh = labcontainerprograms::makeDhParameters();
        if (dh.isEmpty())
            KY_FIXTURE_UNAVAILABLE("openssl made no DH parameters");

        m_settings = std::make_unique<SettingsFixture>();
        m_serverId = m_settings->add(labRecord());
        QVERIFY(!m_serverId.isEmpty());

        QVERIFY(m_lab.setInstalled("docker", true));
        for (DockerContainer container : {kOpenVpn, kWireGuard, kCwg2, kXray}) {
            const QString name = ContainerProps::containerToString(container);
            labcontainerprograms::addIdleTail(m_lab, name);
            // The CorvelWG tools are the WireGuard ones under their names; a
            // "show all" text a test lays down stands for a live interface.
            m_lab.addContainerProgram(name, "cwg", "#!/bin/sh\nexec wg \"$@\"\n");
            m_lab.addContainerProgram(name, "cwg-quick", "#!/bin/sh\nexec wg-quick \"$@\"\n");
        }
        labcontainerprograms::addQuickEasyRsa(m_lab, "corvel-openvpn", dh);
        m_lab.addContainerEnvironment("corvel-openvpn", "EASYRSA_BATCH=1");
        // Elliptic-curve keys: quick to make, as good for the tests.
        m_lab.addContainerEnvironment("corvel-openvpn", "EASYRSA_ALGO=ec");
        SshSession session;
        for (DockerContainer container : {kOpenVpn, kWireGuard, kCwg2, kXray}) {
            const QString name = ContainerProps::containerToString(container);
            QCOMPARE(session.runScript(m_lab.credentials(), QString("sudo docker run -d --name %1 %1").arg(name)),
                     ErrorCode::NoError);
        }
        // The server's PKI as the run script makes it.
        m_lab.runInContainer("corvel-openvpn",
                             {"bash", "-c",
                              "mkdir -p /opt/corvel/openvpn && cd /opt/corvel/openvpn && easyrsa init-pki && "
                              "easyrsa gen-dh && easyrsa build-ca nopass && easyrsa gen-req CorvelReq nopass && "
                              "easyrsa sign-req server CorvelReq && easyrsa gen-crl && "
                              "install -m 0644 -o root -g root pki/crl.pem crl.pem"});
        QVERIFY2(QFileInfo::exists(root(kOpenVpn) + "/opt/corvel/openvpn/pki/issued/CorvelReq.crt"),
                 "easy-rsa made no server certificate");
    }

    void init()
    {
        if (!m_labError.isEmpty())
            return;
        m_lab.clearConnectionCut();
        setOwnOpenVpnClient("nobody-listed");
    }

    // An empty or missing table is rebuilt from the service's own state
    // and uploaded; a table with rows is taken as it is.
    void listing_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("uploaded");
        const QStringList built{"Client 0", "Client 1"};
        for (DockerContainer container : {kOpenVpn, kWireGuard, kCwg2, kXray}) {
            const QString kind = ContainerProps::containerToString(container);
            QTest::addRow("%s, []", qPrintable(kind)) << container << QByteArray("[]") << false << built << true;
            QTest::addRow("%s, missing", qPrintable(kind)) << container << QByteArray() << true << built << true;
        }
        QTest::newRow("older form first") << kOpenVpn << QByteArray(R"({"zeta":{"clientName":"Old"}})") << false
                                          << QStringList{"Old", "Client 0", "Client 1"} << true;
        QTest::newRow("rows kept") << kXray << QByteArray(R"([{"clientId":"kept","userData":{"clientName":"K"}}])")
                                   << false << QStringList{"K"} << false;
        QTest::newRow("invalid JSON rebuilt") << kXray << QByteArray("[{") << false << built << true;
        QTest::newRow("10,000 deep rebuilt") << kWireGuard << QByteArray(10000, '[') + QByteArray(10000, ']')
                                             << false << built << true;
        QTest::newRow("non-objects only rebuilt") << kXray << QByteArray("[1, \"a\", null]") << false << built
                                                  << true;
    }

    void listing()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(DockerContainer, container);
        QFETCH(QByteArray, file);
        QFETCH(bool, missing);
        QFETCH(QStringList, names);
        QFETCH(bool, uploaded);

        // Two clients in the service's state, and what is not a client.
        QStringList ids;
        if (container == kOpenVpn) {
            // Only what this row issued is in the folder.
            setAsideIssuedClients();
            ids << issueCertificate("alpha") << issueCertificate("beta");
            ids.sort();
        } else if (container == kXray) {
            ids << uuid(1) << uuid(2);
            QVERIFY(write(kXray, "/opt/corvel/xray/server.json", xrayServer({uuid(1), kOwnXray, uuid(2)})));
            QVERIFY(write(kXray, "/opt/corvel/xray/xray_uuid.key", kOwnXray.toUtf8() + "\n"));
        } else {
            ids << newPublicKey() << newPublicKey();
            QVERIFY(write(container, clientstable::wireGuardConfigPath(container),
                          (kInterface + peerSection(ids.at(0), 2) + peerSection(ids.at(1), 3)).toUtf8()));
        }
        if (names.first() == "Old")
            ids.prepend("zeta");
        if (names.first() == "K")
            ids = QStringList{"kept"};
        if (missing)
            remove(container, clientstable::tablePath(container));
        else
            QVERIFY(write(container, clientstable::tablePath(container), file));

        UsersController users(&m_settings->servers);
        QSignalSpy updated(&users, &UsersController::clientsUpdated);
        const int before = m_lab.sshCommands().size();
        QCOMPARE(users.updateClients(m_serverId, container), ErrorCode::NoError);
        QCOMPARE(updated.count(), 1);
        const QJsonArray table = updated.first().first().toJsonArray();
        QCOMPARE(idsOf(table), ids);
        QCOMPARE(namesOf(table), names);
        QCOMPARE(users.clientsTable(), table);
        const QStringList sent = m_lab.sshCommands().mid(before);
        const bool copied = !sent.filter("docker cp").filter("clientsTable").isEmpty();
        QCOMPARE(copied, uploaded);
        if (uploaded)
            QCOMPARE(read(container, clientstable::tablePath(container)), clientstable::serialise(table));
        else
            QCOMPARE(read(container, clientstable::tablePath(container)), file);
    }

    // Only the server's own certificate: an empty table, and a file that
    // already holds it is not written again.
    void listingOfServerCertificateOnly()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        setAsideIssuedClients();
        QVERIFY(writeTable(kOpenVpn, {}));
        UsersController users(&m_settings->servers);
        const int before = m_lab.sshCommands().size();
        QCOMPARE(users.updateClients(m_serverId, kOpenVpn), ErrorCode::NoError);
        QVERIFY(users.clientsTable().isEmpty());
        QVERIFY(m_lab.sshCommands().mid(before).filter("docker cp").isEmpty());
    }

    // Live figures of wg show all merge into the rows and stay in memory.
    void statistics()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        const QString a = newPublicKey(), b = newPublicKey();
        QVERIFY(write(kWireGuard, "/opt/corvel/wireguard/wg0.conf",
                      (kInterface + peerSection(a, 2) + peerSection(b, 3)).toUtf8()));
        QJsonArray table{row(a, "Laptop"), row(b, "Phone")};
        QJsonObject withFigures = table.at(1).toObject();
        withFigures.insert("userData", QJsonObject{{"clientName", "Phone"}, {"dataReceived", "9 KiB"},
                                                   {"dataSent", "8 KiB"}});
        table.replace(1, withFigures);
        QVERIFY(writeTable(kWireGuard, table));
        // What wg prints for a live interface, in its own words.
        const QString show = "interface: wg0\n  public key: c2VydmVy\n  private key: (hidden)\n"
                             "  listening port: 51820\n\npeer: " + a + "\n  preshared key: (hidden)\n"
                             "  endpoint: 10.215.0.2:51000\n  allowed ips: 10.8.1.2/32\n"
                             "  latest handshake: 1 minute, 5 seconds ago\n"
                             "  transfer: 1.20 MiB received, 300 KiB sent\n\npeer: " + b + "\n"
                             "  allowed ips: 10.8.1.3/32\n";
        QVERIFY(write(kWireGuard, "/local/bin/wg", "#!/bin/sh\nif [ \"$1 $2\" = \"show all\" ]; then "
                                                        "cat /usr/local/bin/wg-show.txt; exit 0; fi\n"
                                                        "exec /usr/bin/wg \"$@\"\n"));
        QFile::setPermissions(root(kWireGuard) + "/local/bin/wg", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QVERIFY(write(kWireGuard, "/local/bin/wg-show.txt", show.toUtf8()));

        UsersController users(&m_settings->servers);
        QSignalSpy updated(&users, &UsersController::clientsUpdated);
        QCOMPARE(users.updateClients(m_serverId, kWireGuard), ErrorCode::NoError);
        QFile::remove(root(kWireGuard) + "/local/bin/wg");
        const QJsonArray listed = updated.first().first().toJsonArray();
        const QJsonObject first = listed.at(0).toObject().value("userData").toObject();
        QCOMPARE(first.value("latestHandshake").toString(), "1m, 5s ago");
        QCOMPARE(first.value("dataReceived").toString(), "300 KiB");
        QCOMPARE(first.value("dataSent").toString(), "1.20 MiB");
        QCOMPARE(first.value("allowed_ips").toString(), "10.8.1.2/32");
        const QJsonObject second = listed.at(1).toObject().value("userData").toObject();
        QCOMPARE(second.value("dataReceived").toString(), "9 KiB");
        QCOMPARE(second.value("allowed_ips").toString(), "10.8.1.3/32");
        // The figures are not written to the server by a listing.
        QCOMPARE(serverTable(kWireGuard), table);
    }

    // A read that fails empties the window's list and returns the code.
    void failedRead()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QVERIFY(writeTable(kXray, {row(uuid(1), "A")}));
        UsersController users(&m_settings->servers);
        QSignalSpy updated(&users, &UsersController::clientsUpdated);
        m_lab.cutConnectionAt(ServerLab::Cut::Drop, "clientsTable");
        const ErrorCode error = users.updateClients(m_serverId, kXray);
        QVERIFY2(isSshError(error), qPrintable(QString::number(int(error))));
        QCOMPARE(updated.count(), 1);
        QVERIFY(updated.first().first().toJsonArray().isEmpty());
        QVERIFY(users.clientsTable().isEmpty());
        // Nothing is left to act on: a row revocation is refused.
        QCOMPARE(users.revokeClient(m_serverId, 0, kXray), ErrorCode::InternalError);
    }

    void appendAndRename()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QVERIFY(writeTable(kXray, {row(uuid(1), "A")}));
        QVERIFY(write(kXray, "/opt/corvel/xray/server.json", xrayServer({uuid(1)})));
        UsersController users(&m_settings->servers);
        QObject context;
        QStringList *seen = record(users, &context);

        QCOMPARE(users.appendClient(m_serverId, uuid(2), "Phone", kXray), ErrorCode::NoError);
        QCOMPARE(*seen, (QStringList{"updated 1", "added", "updated 2"}));
        QJsonArray table = serverTable(kXray);
        QCOMPARE(idsOf(table), (QStringList{uuid(1), uuid(2)}));
        const QString stamp = table.at(1).toObject().value("userData").toObject().value("creationDate").toString();
        QVERIFY(QDateTime::fromString(stamp, Qt::TextDate).isValid());

        // Listed already: renamed and stamped.
        seen->clear();
        QCOMPARE(users.appendClient(m_serverId, uuid(1), "Laptop", kXray), ErrorCode::NoError);
        QCOMPARE(*seen, (QStringList{"updated 2", "updated 2"}));
        table = serverTable(kXray);
        QCOMPARE(namesOf(table), (QStringList{"Laptop", "Phone"}));
        QVERIFY(table.at(0).toObject().value("userData").toObject().contains("creationDate"));

        seen->clear();
        QCOMPARE(users.renameClient(m_serverId, 1, "Tablet", kXray), ErrorCode::NoError);
        QCOMPARE(*seen, (QStringList{"renamed 1 Tablet"}));
        QCOMPARE(namesOf(serverTable(kXray)), (QStringList{"Laptop", "Tablet"}));

        // Refused before anything is sent.
        seen->clear();
        const int before = m_lab.sshCommands().size();
        QCOMPARE(users.renameClient(m_serverId, -1, "X", kXray), ErrorCode::InternalError);
        QCOMPARE(users.renameClient(m_serverId, 2, "X", kXray), ErrorCode::InternalError);
        QCOMPARE(users.appendClient(m_serverId, "not-a-uuid", "X", kXray), ErrorCode::InternalError);
        QCOMPARE(users.appendClient(m_serverId, uuid(3) + "'; reboot", "X", kXray), ErrorCode::InternalError);
        QCOMPARE(m_lab.sshCommands().size(), before);
        QVERIFY(seen->isEmpty());
    }

    // Each kind's procedure through both forms: the server's files after
    // the call and the signals in order.
    void revocation_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<bool>("ownForm");
        for (DockerContainer container : {kOpenVpn, kWireGuard, kCwg2, kXray}) {
            const QString kind = ContainerProps::containerToString(container);
            QTest::addRow("%s, row", qPrintable(kind)) << container << false;
            QTest::addRow("%s, own configuration", qPrintable(kind)) << container << true;
        }
    }

    void revocation()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(DockerContainer, container);
        QFETCH(bool, ownForm);

        // Three clients; the middle one goes.
        QStringList ids;
        QByteArray config;
        QStringList serials;
        if (container == kOpenVpn) {
            ids << issueCertificate() << issueCertificate() << issueCertificate();
            for (const QString &id : std::as_const(ids))
                serials << certificateSerial(id);
            QVERIFY(!serials.contains(QString()));
        } else if (container == kXray) {
            ids << uuid(11) << uuid(12) << uuid(13);
            // Two users of one id lose both.
            QVERIFY(write(kXray, "/opt/corvel/xray/server.json", xrayServer({ids[0], ids[1], ids[2], ids[1]})));
        } else {
            ids << newPublicKey() << newPublicKey() << newPublicKey();
            config = (kInterface + peerSection(ids[0], 2) + peerSection(ids[1], 3) + peerSection(ids[2], 4)).toUtf8();
            QVERIFY(write(container, clientstable::wireGuardConfigPath(container), config));
        }
        QVERIFY(writeTable(container, {row(ids[0], "A"), row(ids[1], "B"), row(ids[2], "C")}));

        UsersController users(&m_settings->servers);
        QObject context;
        QStringList *seen = record(users, &context);
        const int before = m_lab.sshCommands().size();
        const int callsBefore = m_lab.calls().size();
        if (ownForm) {
            QCOMPARE(users.revokeClient(m_serverId, ownConfig(container, ids[1]), container), ErrorCode::NoError);
            QCOMPARE(*seen, (QStringList{"updated 3", "admin", "revoked 1", "updated 2"}));
        } else {
            QCOMPARE(users.updateClients(m_serverId, container), ErrorCode::NoError);
            QCOMPARE(users.revokeClient(m_serverId, 1, container), ErrorCode::NoError);
            QCOMPARE(*seen, (QStringList{"updated 3", "revoked 1", "updated 2", "finished 0"}));
        }

        QCOMPARE(idsOf(serverTable(container)), (QStringList{ids[0], ids[2]}));
        QCOMPARE(idsOf(users.clientsTable()), (QStringList{ids[0], ids[2]}));
        const QStringList sent = m_lab.sshCommands().mid(before);
        if (container == kOpenVpn) {
            QVERIFY(revokedSerials().contains(serials[1]));
            QVERIFY(!revokedSerials().contains(serials[0]));
            QVERIFY(!revokedSerials().contains(serials[2]));
            struct stat info {};
            QCOMPARE(::stat(qPrintable(root(kOpenVpn) + "/opt/corvel/openvpn/crl.pem"), &info), 0);
            QCOMPARE(int(info.st_mode & 07777), 0644);
            QCOMPARE(int(info.st_uid), 0);
        } else if (container == kXray) {
            QCOMPARE(xrayUserIds(), (QStringList{ids[0], ids[2]}));
            QVERIFY(m_lab.calls().mid(callsBefore).contains("docker restart corvel-xray"));
        } else {
            const QString path = clientstable::wireGuardConfigPath(container);
            QCOMPARE(read(container, path),
                     (kInterface + peerSection(ids[0], 2) + peerSection(ids[2], 4)).toUtf8());
            const QString tool = clientstable::wireGuardTool(container);
            QVERIFY2(!sent.filter(QString("%1 syncconf %2 <(%1-quick strip %3)")
                                      .arg(tool, clientstable::wireGuardInterface(container), path))
                          .isEmpty(),
                     qPrintable(sent.join('\n')));
        }
    }
    // Ids from the table that the service never names so: refused before
    // any command, every file as it was.
    void refusals_data()
    {
        QTest::addColumn<DockerContainer>("container");
        QTest::addColumn<QString>("id");
        QTest::newRow("empty certificate") << kOpenVpn << "";
        QTest::newRow("quote") << kOpenVpn << "a' ; touch /tmp/owned ; '";
        QTest::newRow("double quote") << kOpenVpn << "a\" ; touch /tmp/owned ; \"";
        QTest::newRow("command") << kOpenVpn << "$(touch /tmp/owned)";
        QTest::newRow("backticks") << kOpenVpn << "`touch /tmp/owned`";
        QTest::newRow("line break") << kOpenVpn << "a\ntouch /tmp/owned";
        QTest::newRow("empty key") << kWireGuard << "";
        QTest::newRow("malformed key") << kWireGuard << "PublicKey";
        QTest::newRow("key with command") << kCwg2 << "$(touch /tmp/owned)AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
        QTest::newRow("not a UUID") << kXray << "own";
        QTest::newRow("UUID with quote") << kXray << uuid(1) + "'";
    }

    void refusals()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(DockerContainer, container);
        QFETCH(QString, id);
        const QString path = container == kOpenVpn ? QStringLiteral("/opt/corvel/openvpn/crl.pem")
                             : container == kXray  ? QStringLiteral("/opt/corvel/xray/server.json")
                                                   : clientstable::wireGuardConfigPath(container);
        if (container == kXray)
            QVERIFY(write(kXray, path, xrayServer({uuid(1)})));
        else if (container != kOpenVpn)
            QVERIFY(write(container, path, (kInterface + peerSection(newPublicKey(), 2)).toUtf8()));
        QVERIFY(writeTable(container, {row(id, "Bad")}));
        const QByteArray file = read(container, path);
        const QByteArray table = read(container, clientstable::tablePath(container));

        UsersController users(&m_settings->servers);
        QCOMPARE(users.updateClients(m_serverId, container), ErrorCode::NoError);
        QObject context;
        QStringList *seen = record(users, &context);
        const int before = m_lab.sshCommands().size();
        QCOMPARE(users.revokeClient(m_serverId, 0, container), ErrorCode::InternalError);
        QCOMPARE(*seen, (QStringList{"updated 1", "finished 101"}));
        QCOMPARE(users.revokeClient(m_serverId, ownConfig(container, id), container),
                 id.isEmpty() ? ErrorCode::NoError : ErrorCode::InternalError);
        // Only the own form's listing went out.
        const QStringList sent = m_lab.sshCommands().mid(before);
        for (const char *changing : {"easyrsa", "syncconf", "restart", "docker cp"})
            QVERIFY2(sent.filter(changing).isEmpty(), qPrintable(sent.join('\n')));
        QCOMPARE(read(container, path), file);
        QCOMPARE(read(container, clientstable::tablePath(container)), table);
        QVERIFY(!QFileInfo::exists(root(container) + "/tmp/owned"));
    }

    // Only the user's exact own client: an id that is a part of it is
    // someone else's.
    void ownClientByEquality_data()
    {
        QTest::addColumn<QString>("ownSuffix");
        QTest::addColumn<bool>("admin");
        QTest::newRow("exact") << "" << true;
        QTest::newRow("own id holds the revoked one") << "x" << false;
    }

    void ownClientByEquality()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QFETCH(QString, ownSuffix);
        QFETCH(bool, admin);
        const QString id = issueCertificate("own");
        setOwnOpenVpnClient(id + ownSuffix);
        QVERIFY(writeTable(kOpenVpn, {row(id, "Mine")}));
        UsersController users(&m_settings->servers);
        QSignalSpy revoked(&users, &UsersController::adminConfigRevoked);
        QCOMPARE(users.updateClients(m_serverId, kOpenVpn), ErrorCode::NoError);
        QCOMPARE(users.revokeClient(m_serverId, 0, kOpenVpn), ErrorCode::NoError);
        QCOMPARE(revoked.count(), admin ? 1 : 0);
        if (admin)
            QCOMPARE(revoked.first().at(0).toString(), m_serverId);
    }

    void nothingToRevoke()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        QVERIFY(writeTable(kXray, {row(uuid(1), "A")}));
        QVERIFY(write(kXray, "/opt/corvel/xray/server.json", xrayServer({uuid(1)})));
        UsersController users(&m_settings->servers);
        QObject context;
        QStringList *seen = record(users, &context);
        // A configuration whose client the table does not list.
        QCOMPARE(users.revokeClient(m_serverId, ownConfig(kXray, uuid(9)), kXray), ErrorCode::NoError);
        QCOMPARE(*seen, (QStringList{"updated 1"}));
        // Sftp has no revocation: nothing is sent, and the refusal is
        // reported, as the window waits for every outcome.
        seen->clear();
        const int before = m_lab.sshCommands().size();
        QCOMPARE(users.revokeClient(m_serverId, 0, DockerContainer::Sftp), ErrorCode::InternalError);
        QVERIFY(seen->filter("revoked").isEmpty());
        QCOMPARE(seen->filter("finished"), (QStringList{"finished 101"}));
        QCOMPARE(m_lab.sshCommands().mid(before).filter("restart").size(), 0);
        QCOMPARE(xrayServer({uuid(1)}), read(kXray, "/opt/corvel/xray/server.json"));
    }

    // Row revocations on pool threads while another thread appends: every
    // operation completes and the server's table holds all their outcomes.
    void concurrentOperations()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        constexpr int kRows = 6;
        constexpr int kRevocations = 3;
        QStringList ids;
        QJsonArray table;
        for (int i = 0; i < kRows; ++i) {
            ids << uuid(100 + i);
            table.append(row(ids.last(), QString::number(i)));
        }
        QVERIFY(writeTable(kXray, table));
        QVERIFY(write(kXray, "/opt/corvel/xray/server.json", xrayServer(ids)));
        UsersController users(&m_settings->servers);
        QCOMPARE(users.updateClients(m_serverId, kXray), ErrorCode::NoError);

        QList<QFuture<ErrorCode>> revocations;
        for (int i = 0; i < kRevocations; ++i)
            revocations << QtConcurrent::run([&] { return users.revokeClient(m_serverId, 0, kXray); });
        QStringList appended;
        std::thread appender([&] {
            for (int i = 0; i < kRevocations; ++i) {
                appended << uuid(200 + i);
                users.appendClient(m_serverId, appended.last(), "New", kXray);
            }
        });
        for (QFuture<ErrorCode> &revocation : revocations)
            QCOMPARE(revocation.result(), ErrorCode::NoError);
        appender.join();

        const QStringList onServer = idsOf(serverTable(kXray));
        QCOMPARE(onServer.size(), kRows);
        for (const QString &id : std::as_const(appended))
            QVERIFY(onServer.contains(id));
        // Exactly the revoked clients are gone from Xray's users too.
        const QStringList xrayUsers = xrayUserIds();
        QCOMPARE(xrayUsers.size(), kRows - kRevocations);
        for (const QString &id : std::as_const(xrayUsers))
            QVERIFY(onServer.contains(id));
        QCOMPARE(idsOf(users.clientsTable()), onServer);
    }

    // The connection drops after the certificate was revoked and before the
    // table is written: the SSH code, and the next listing shows the server.
    void droppedBeforeTableUpload()
    {
        KY_REQUIRE_SERVER_LAB(m_labError);
        const QString a = issueCertificate(), b = issueCertificate();
        const QString serial = certificateSerial(a);
        QVERIFY(writeTable(kOpenVpn, {row(a, "A"), row(b, "B")}));
        UsersController users(&m_settings->servers);
        QCOMPARE(users.updateClients(m_serverId, kOpenVpn), ErrorCode::NoError);
        m_lab.cutConnectionAt(ServerLab::Cut::Drop, "clientsTable");
        const ErrorCode error = users.revokeClient(m_serverId, 0, kOpenVpn);
        QVERIFY2(isSshError(error), qPrintable(QString::number(int(error))));
        m_lab.clearConnectionCut();
        QVERIFY(revokedSerials().contains(serial));
        QCOMPARE(users.updateClients(m_serverId, kOpenVpn), ErrorCode::NoError);
        QCOMPARE(idsOf(users.clientsTable()), idsOf(serverTable(kOpenVpn)));
        QCOMPARE(idsOf(users.clientsTable()), (QStringList{a, b}));
    }
};

QTEST_GUILESS_MAIN(TestUsersController)
#include "tst_userscontroller.moc"
