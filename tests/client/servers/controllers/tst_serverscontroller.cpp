#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <functional>

#include "client/servers/controllers/serverscontroller.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureserversrepository.h"
#include "serverrecords.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/keyringsettings.h"

using namespace corvel;

namespace {

// One read of the controller, written as text so every answer fits one column.
using Probe = std::function<QString(const ServersController &)>;

QString text(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
QString text(const ServerCredentials &c)
{
    return QStringLiteral("%1|%2|%3|%4").arg(c.hostName, c.userName, c.secretData).arg(c.port);
}

QJsonObject gatewayRecord()
{
    QJsonObject record = records::gateway(records::xrayContainer("reality"));
    record.insert("name", "Gateway One");
    record.insert("api_config", QJsonObject{{"service_type", "corvel-free"},
                                            {"service_protocol", "vless"},
                                            {"user_country_code", "DE"}});
    return record;
}

} // namespace

Q_DECLARE_METATYPE(Probe)
class TestServersController;
using DescriptionChange = std::function<void(TestServersController &, ServersController &)>;
Q_DECLARE_METATYPE(DescriptionChange)

// The server list as the window's controllers read and change it, over the
// real repositories on a store that holds every kind of record.
class TestServersController : public QObject
{
    Q_OBJECT

    std::unique_ptr<KeyringSettings> m_settings;
    std::unique_ptr<SecureServersRepository> m_servers;
    std::unique_ptr<SecureAppSettingsRepository> m_appSettings;

    void openRepositories()
    {
        m_servers = std::make_unique<SecureServersRepository>(m_settings->store());
        m_appSettings = std::make_unique<SecureAppSettingsRepository>(m_settings->store());
    }

    QString add(const QString &id, const QJsonObject &record)
    {
        return m_servers->addServer(id, record, getConfigType(record));
    }

    // Every kind, in this order: gw, legacy, self, native, third, noport, nameless.
    void storeEveryKind()
    {
        add("gw", gatewayRecord());
        add("legacy", records::legacy());
        add("self", records::selfHosted(records::openVpnContainer()));
        add("native", records::native(records::xrayContainer("tls")));
        add("third", records::native(records::openVpnContainer(true)));
        add("noport", QJsonObject{{"hostName", "203.0.113.9"}, {"userName", "root"}, {"password", "pw"}, {"port", 0}});
        add("nameless", records::withContainer({}, records::xrayContainer("tls")));
    }

private slots:
    void init()
    {
        m_settings = std::make_unique<KeyringSettings>();
        if (!m_settings->available())
            KY_FIXTURE_UNAVAILABLE(m_settings->unavailableReason());
        openRepositories();
    }

    void cleanup()
    {
        m_appSettings.reset();
        m_servers.reset();
        m_settings.reset();
    }

    void storeHoldsEveryKind()
    {
        storeEveryKind();
        const QList<ServerConfigType> kinds{ServerConfigType::ApiV2Free, ServerConfigType::LegacyApiV1,
                                            ServerConfigType::SelfHosted, ServerConfigType::Native,
                                            ServerConfigType::ThirdParty, ServerConfigType::Native,
                                            ServerConfigType::Native};
        const QStringList ids = m_servers->serverIds();
        QCOMPARE(ids.size(), kinds.size());
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(m_servers->serverConfigType(ids.at(i)), kinds.at(i));
    }

    void reads_data()
    {
        QTest::addColumn<Probe>("probe");
        QTest::addColumn<QString>("expected");

        auto row = [](const char *tag, Probe probe, const QString &expected) {
            QTest::newRow(tag) << probe << expected;
        };
        row("count", [](auto &c) { return QString::number(c.getServersCount()); }, "7");
        row("id at 0", [](auto &c) { return c.getServerId(0); }, "gw");
        row("id at -1", [](auto &c) { return c.getServerId(-1); }, "");
        row("id past the end", [](auto &c) { return c.getServerId(7); }, "");
        row("default is the first", [](auto &c) { return c.getDefaultServerId(); }, "gw");
        row("name of a gateway", [](auto &c) { return c.getServerName("gw"); }, "Gateway One");
        row("name stored", [](auto &c) { return c.getServerName("self"); }, "Mine");
        row("name without one is the position", [](auto &c) { return c.getServerName("nameless"); }, "7");
        row("name of an unknown id is the id", [](auto &c) { return c.getServerName("nope"); }, "nope");
        row("name of an empty id", [](auto &c) { return c.getServerName(""); }, "");
        row("credentials of a self-hosted server", [](auto &c) { return text(c.getServerCredentials("self")); },
            "203.0.113.5|root|pw|22");
        row("credentials with port 0 are empty", [](auto &c) { return text(c.getServerCredentials("noport")); },
            "|||22");
        row("credentials of a native server", [](auto &c) { return text(c.getServerCredentials("native")); },
            "|||22");
        row("credentials of an unknown id", [](auto &c) { return text(c.getServerCredentials("nope")); }, "|||22");
        row("default container", [](auto &c) { return QString::number(int(c.getDefaultContainer("self"))); }, "4");
        row("default container of a legacy record",
            [](auto &c) { return QString::number(int(c.getDefaultContainer("legacy"))); }, "0");
        row("default container of an unknown id",
            [](auto &c) { return QString::number(int(c.getDefaultContainer("nope"))); }, "0");
        row("containers of a gateway", [](auto &c) { return QString::number(c.getServerContainersMap("gw").size()); },
            "1");
        row("containers of an unknown id",
            [](auto &c) { return QString::number(c.getServerContainersMap("nope").size()); }, "0");
        row("configuration of a stored container",
            [](auto &c) { return QString::number(int(c.getContainerConfig("native", DockerContainer::Xray).container)); },
            "8");
        row("configuration of a container the server lacks",
            [](auto &c) { return QString::number(int(c.getContainerConfig("self", DockerContainer::Xray).container)); },
            "0");
        row("configuration on an unknown id",
            [](auto &c) { return QString::number(int(c.getContainerConfig("nope", DockerContainer::Xray).container)); },
            "0");
        row("VPN containers installed", [](auto &c) { return text(c.hasInstalledVpnContainers("self")); }, "true");
        row("no VPN containers on a legacy record",
            [](auto &c) { return text(c.hasInstalledVpnContainers("legacy")); }, "false");
        row("no VPN containers on an unknown id", [](auto &c) { return text(c.hasInstalledVpnContainers("nope")); },
            "false");
        row("self-hosted record", [](auto &c) { return text(c.getSelfHostedServerConfig("self").has_value()); },
            "true");
        row("no self-hosted record of a native server",
            [](auto &c) { return text(c.getSelfHostedServerConfig("native").has_value()); }, "false");
        row("gateway record", [](auto &c) { return text(c.getApiV2ServerConfig("gw").has_value()); }, "true");
        row("gateway already stored",
            [](auto &c) { return text(c.isServerFromApiAlreadyExists("DE", "corvel-free", "vless")); }, "true");
        row("gateway compared case by case",
            [](auto &c) { return text(c.isServerFromApiAlreadyExists("de", "corvel-free", "vless")); }, "false");
        row("gateway of another protocol",
            [](auto &c) { return text(c.isServerFromApiAlreadyExists("DE", "corvel-free", "openvpn")); }, "false");
    }

    void reads()
    {
        QFETCH(Probe, probe);
        QFETCH(QString, expected);
        storeEveryKind();
        const ServersController controller(m_servers.get(), m_appSettings.get());
        QCOMPARE(probe(controller), expected);
    }

    void descriptionsFollowTheList()
    {
        storeEveryKind();
        const ServersController controller(m_servers.get(), m_appSettings.get());
        const QList<ServerDescription> rows = controller.getServerDescriptions(false);
        QStringList ids;
        for (const ServerDescription &row : rows)
            ids << row.serverId;
        QCOMPARE(ids, m_servers->serverIds());
        QVERIFY(rows.first().isServerFromGatewayApi);
        QVERIFY(!rows.at(2).isServerFromGatewayApi);
    }

    // Descriptions kept from an earlier refresh read exactly as a refresh
    // from scratch after every kind of change.
    void keptDescriptionsFollowEveryChange_data()
    {
        using Change = DescriptionChange;
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("resolver");
        QTest::newRow("rename") << Change([](auto &, auto &c) { QVERIFY(c.editServerName("self", "Renamed")); })
                                << false;
        QTest::newRow("default container")
            << Change([](auto &, auto &c) { c.setDefaultContainer("native", DockerContainer::OpenVpn); }) << false;
        QTest::newRow("add") << Change([](auto &t, auto &) { t.add("more", records::legacy()); }) << false;
        QTest::newRow("remove") << Change([](auto &, auto &c) { c.removeServer("self"); }) << false;
        QTest::newRow("default server") << Change([](auto &, auto &c) { c.setDefaultServer("third"); }) << false;
        QTest::newRow("resolver asked for") << Change([](auto &, auto &) {}) << true;
        // A restored backup: the same id, other content, read again.
        QTest::newRow("list read again") << Change([](auto &t, auto &) {
            QJsonObject restored = records::selfHosted(records::xrayContainer("tls"));
            restored.insert("storageServerId", "self");
            QVERIFY(t.m_settings->store()->setValue(SecureServersRepository::kServersListKey,
                                                    QJsonDocument(QJsonArray{restored}).toJson(QJsonDocument::Compact)));
            t.m_servers->invalidateCache();
        }) << false;
    }
    void keptDescriptionsFollowEveryChange()
    {
        using Change = DescriptionChange;
        QFETCH(Change, change);
        QFETCH(bool, resolver);
        storeEveryKind();
        ServersController controller(m_servers.get(), m_appSettings.get());
        controller.getServerDescriptions(false); // kept from here on
        change(*this, controller);
        const QList<ServerDescription> kept = controller.getServerDescriptions(resolver);
        const ServersController fresh(m_servers.get(), m_appSettings.get());
        QCOMPARE(kept, fresh.getServerDescriptions(resolver));
        QCOMPARE(kept.size(), m_servers->serversCount());
    }

    // A backend subscription turns expiring soon while the list is shown,
    // without any change of the record.
    void keptDescriptionsFollowTheClock()
    {
        QJsonObject record = gatewayRecord();
        QJsonObject api = record.value("api_config").toObject();
        api.insert("subscription", QJsonObject{{"end_date", "2026-07-31T12:00:00Z"}});
        record.insert("api_config", api);
        add("gw", record);
        ServersController controller(m_servers.get(), m_appSettings.get());
        QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
        controller.setClock([&now] { return now; });

        QVERIFY(!controller.getServerDescriptions(false).first().isSubscriptionExpiringSoon);
        now = QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC);
        QVERIFY(controller.getServerDescriptions(false).first().isSubscriptionExpiringSoon);
        now = QDateTime(QDate(2026, 7, 31), QTime(12, 0), Qt::UTC);
        const ServerDescription ended = controller.getServerDescriptions(false).first();
        QVERIFY(ended.isSubscriptionExpired);
        QVERIFY(!ended.isSubscriptionExpiringSoon);
    }

    void renames_data()
    {
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<bool>("renamed");
        QTest::addColumn<QString>("nameAfter");

        QTest::newRow("gateway") << "gw" << true << "Renamed";
        QTest::newRow("self-hosted") << "self" << true << "Renamed";
        QTest::newRow("native") << "native" << true << "Renamed";
        QTest::newRow("another provider's") << "third" << true << "Renamed";
        QTest::newRow("legacy keeps its name") << "legacy" << false << "2";
        QTest::newRow("unknown id") << "nope" << false << "nope";
    }

    void renames()
    {
        QFETCH(QString, serverId);
        QFETCH(bool, renamed);
        QFETCH(QString, nameAfter);
        storeEveryKind();
        ServersController controller(m_servers.get(), m_appSettings.get());
        QSignalSpy edited(m_servers.get(), &SecureServersRepository::serverEdited);

        QCOMPARE(controller.editServerName(serverId, "Renamed"), renamed);
        QCOMPARE(edited.count(), renamed ? 1 : 0);

        // What a restart reads back.
        m_settings->reopen();
        openRepositories();
        const ServersController reread(m_servers.get(), m_appSettings.get());
        QCOMPARE(reread.getServerName(serverId), nameAfter);
        if (serverId == "gw")
            QVERIFY(m_servers->apiV2Server("gw")->nameOverriddenByUser);
    }

    void gatewayRenameIsMarkedAsTheUsers()
    {
        storeEveryKind();
        ServersController controller(m_servers.get(), m_appSettings.get());
        QVERIFY(!m_servers->apiV2Server("gw")->nameOverriddenByUser);
        QVERIFY(controller.editServerName("gw", "Mine now"));
        const ApiV2ServerConfig record = *m_servers->apiV2Server("gw");
        QCOMPARE(record.name, QString("Mine now"));
        QVERIFY(record.nameOverriddenByUser);
    }

    void refusedRenameAnswersFalseAndChangesNothing()
    {
        storeEveryKind();
        ServersController controller(m_servers.get(), m_appSettings.get());
        // A folder where the settings file was: no write can replace it, not
        // even as root.
        const QString file = m_settings->settingsFile();
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkpath(file));
        QSignalSpy edited(m_servers.get(), &SecureServersRepository::serverEdited);

        QVERIFY(!controller.editServerName("self", "Renamed"));
        QCOMPARE(edited.count(), 0);
        QCOMPARE(controller.getServerName("self"), QString("Mine"));
    }

    void defaultContainerIsStoredByKind_data()
    {
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<int>("expected");
        QTest::newRow("gateway") << "gw" << int(DockerContainer::OpenVpn);
        QTest::newRow("self-hosted") << "self" << int(DockerContainer::OpenVpn);
        QTest::newRow("native") << "native" << int(DockerContainer::OpenVpn);
        QTest::newRow("legacy unchanged") << "legacy" << int(DockerContainer::None);
    }

    void defaultContainerIsStoredByKind()
    {
        QFETCH(QString, serverId);
        QFETCH(int, expected);
        storeEveryKind();
        ServersController controller(m_servers.get(), m_appSettings.get());
        controller.setDefaultContainer(serverId, DockerContainer::OpenVpn);
        QCOMPARE(int(controller.getDefaultContainer(serverId)), expected);
    }

    void defaultIsRepairedAtConstruction_data()
    {
        QTest::addColumn<QString>("storedDefault");
        QTest::addColumn<QString>("expected");
        QTest::newRow("names a removed server") << "gone" << "gw";
        QTest::newRow("empty") << "" << "gw";
        QTest::newRow("valid stays") << "native" << "native";
    }

    void defaultIsRepairedAtConstruction()
    {
        QFETCH(QString, storedDefault);
        QFETCH(QString, expected);
        storeEveryKind();
        m_servers.reset();
        m_settings->store()->setValue(SecureServersRepository::kDefaultServerIdKey, storedDefault);
        openRepositories();

        const ServersController controller(m_servers.get(), m_appSettings.get());
        QCOMPARE(controller.getDefaultServerId(), expected);
    }

    void emptyStoreKeepsAnEmptyDefault()
    {
        const ServersController controller(m_servers.get(), m_appSettings.get());
        QCOMPARE(controller.getDefaultServerId(), QString());
        QCOMPARE(controller.getServersCount(), 0);
        QVERIFY(controller.getServerDescriptions(false).isEmpty());
    }

    void oddStoredElementsAreSkipped()
    {
        // A list written by something else: an element that is no object and
        // one that names a kind nobody knows.
        const QJsonArray stored{5, QJsonObject{{"config_version", 7}, {"hostName", "odd.example"}},
                                gatewayRecord(), "text"};
        QVERIFY(m_settings->store()->setValue(SecureServersRepository::kServersListKey,
                                              QJsonDocument(stored).toJson(QJsonDocument::Compact)));
        openRepositories();
        const ServersController controller(m_servers.get(), m_appSettings.get());
        const QList<ServerDescription> rows = controller.getServerDescriptions(false);
        QVERIFY(rows.size() <= controller.getServersCount());
        for (int i = 0; i < rows.size(); ++i)
            QVERIFY(m_servers->serverIds().contains(rows.at(i).serverId));
        QCOMPARE(controller.getDefaultServerId(), m_servers->serverIdAt(0));
    }

    void undecryptableListGivesNeutralAnswers()
    {
        storeEveryKind();
        m_servers.reset();
        m_appSettings.reset();
        // Bytes no key decrypts, where the encrypted list was.
        QSettings(KeyringSettings::kOrganization, KeyringSettings::kApplication)
            .setValue(SecureServersRepository::kServersListKey, SecureQSettings::kMagic + QByteArray(48, char(0x5a)));
        m_settings->reopen();
        openRepositories();

        ServersController controller(m_servers.get(), m_appSettings.get());
        QCOMPARE(controller.getServersCount(), 0);
        QVERIFY(controller.getServerDescriptions(false).isEmpty());
        QVERIFY(!controller.editServerName("self", "Renamed"));
        QCOMPARE(controller.getServerName("self"), QString("self"));
    }
};

QTEST_GUILESS_MAIN(TestServersController)
#include "tst_serverscontroller.moc"
