// Server records: every kind read and written, the classifier's table of
// cases, resolvers and credentials, and records that are broken on purpose.

#include <QJsonArray>
#include <QTest>

#include "common/model/apiv2serverconfig.h"
#include "common/model/legacyapiv1serverconfig.h"
#include "common/model/nativeserverconfig.h"
#include "common/model/selfhostedserverconfig.h"
#include "common/model/serverconfigtype.h"
#include "common/model/thirdpartyserverconfig.h"
#include "modeltestjson.h"
#include "protocolsamples.h"

using namespace corvel;
using namespace modeltest;

namespace {

QJsonArray sampleContainers()
{
    return QJsonArray{QJsonObject{{"container", "corvel-openvpn"}, {"openvpn", fullOpenVpn()}},
                      QJsonObject{{"container", "corvel-xray"}, {"xray", fullXray()}},
                      QJsonObject{{"container", "corvel-dns"}, {"dns", QJsonObject()}}};
}

QJsonObject commonKeys()
{
    QJsonObject record = json(R"({"description":"Home","hostName":"203.0.113.5","defaultContainer":"corvel-xray",
                                  "dns1":"1.1.1.1","dns2":"9.9.9.9"})");
    record.insert("containers", sampleContainers());
    return record;
}

QJsonObject fullApiConfig()
{
    return json(R"({"service_type":"corvel-premium","service_protocol":"vless","user_country_code":"DE",
        "server_country_code":"NL","server_country_code_l10n":"nl","server_country_name":"Netherlands",
        "vpn_key":"stored-key","subscription":{"end_date":"2027-01-01T00:00:00Z"},"active_device_count":2,
        "max_device_count":5,"issued_configs":3,"available_countries":[{"server_country_code":"NL"}],
        "service_info":{"is_ad_visible":true,"is_renewal_available":true,"ad_header":"h","ad_description":"d",
                        "ad_endpoint":"example.org/ad"},
        "public_key":{"expires_at":"2026-12-31T00:00:00Z"},"stack_type":"v2","cli_version":"5",
        "is_test_purchase":true,"is_in_app_purchase":true,"subscription_expired_by_server":true})");
}

QJsonObject fullApiV2()
{
    QJsonObject record = commonKeys();
    record.insert("name", "Premium NL");
    record.insert("nameOverriddenByUser", true);
    record.insert("config_version", 2);
    record.insert("send_payload", QJsonArray{"AQID", QJsonObject{{"a", 1}}});
    record.insert("crc", 4242);
    record.insert("api_config", fullApiConfig());
    record.insert("auth_data", QJsonObject{{"api_key", "key-1"}});
    return record;
}

QJsonObject fullSelfHosted()
{
    QJsonObject record = commonKeys();
    record.insert("userName", "root");
    record.insert("password", "secret");
    record.insert("port", 2222);
    return record;
}

// Every value that is not already of the replacement's JSON type replaced.
QJsonObject withEveryValue(const QJsonObject &object, const QJsonValue &value)
{
    QJsonObject result;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().type() != value.type())
            result.insert(it.key(), value);
    }
    return result;
}

// Reads the record as the named kind and writes it back.
QJsonObject rewrite(const QString &kind, const QJsonObject &record)
{
    if (kind == QLatin1String("api"))
        return ApiV2ServerConfig::fromJson(record).toJson();
    if (kind == QLatin1String("selfhosted"))
        return SelfHostedServerConfig::fromJson(record).toJson();
    if (kind == QLatin1String("native"))
        return NativeServerConfig::fromJson(record).toJson();
    return ThirdPartyServerConfig::fromJson(record).toJson();
}

QJsonObject container(const char *id, const char *key, const QJsonObject &protocol)
{
    return QJsonObject{{"container", id}, {key, protocol}};
}

} // namespace

class TestServerRecords : public QObject
{
    Q_OBJECT

private:
    void addKinds()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QJsonObject>("full");
        QTest::addColumn<QJsonObject>("minimal");
        const QJsonObject apiMinimal =
            json(R"({"config_version":2,"api_config":{"service_info":{"is_ad_visible":false,
                                                                      "is_renewal_available":false}}})");
        QTest::newRow("backend") << "api" << fullApiV2() << apiMinimal;
        QTest::newRow("self-hosted") << "selfhosted" << fullSelfHosted() << QJsonObject();
        QTest::newRow("native") << "native" << commonKeys() << QJsonObject();
        QTest::newRow("third party") << "thirdparty" << commonKeys() << QJsonObject();
    }

private slots:
    void fullRecordWritesBackUnchanged_data() { addKinds(); }
    void fullRecordWritesBackUnchanged()
    {
        QFETCH(QString, kind);
        QFETCH(QJsonObject, full);
        COMPARE_JSON(rewrite(kind, full), full);
    }

    void minimalRecordReadsDefaults_data() { addKinds(); }
    void minimalRecordReadsDefaults()
    {
        QFETCH(QString, kind);
        QFETCH(QJsonObject, minimal);
        COMPARE_JSON(rewrite(kind, {}), minimal);
        COMPARE_JSON(rewrite(kind, minimal), minimal);
    }

    void wrongJsonTypesReadDefaults_data() { addKinds(); }
    void wrongJsonTypesReadDefaults()
    {
        QFETCH(QString, kind);
        QFETCH(QJsonObject, full);
        QFETCH(QJsonObject, minimal);
        COMPARE_JSON(rewrite(kind, withEveryValue(full, QJsonArray{1})), minimal);
        COMPARE_JSON(rewrite(kind, withEveryValue(full, QJsonValue::Null)), minimal);
        COMPARE_JSON(rewrite(kind, withEveryValue(full, QJsonObject{{"x", 1}})), minimal);
    }

    void unknownKeysAreDroppedOnWrite_data() { addKinds(); }
    void unknownKeysAreDroppedOnWrite()
    {
        QFETCH(QString, kind);
        QFETCH(QJsonObject, full);
        QJsonObject record = full;
        record.insert("storageServerId", "id-7");
        record.insert("futureKey", QJsonObject{{"a", 1}});
        if (record.contains("api_config")) {
            QJsonObject api = record.value("api_config").toObject();
            api.insert("future_flag", true);
            record.insert("api_config", api);
        }
        QJsonArray containers = record.value("containers").toArray();
        QJsonObject first = containers.first().toObject();
        first.insert("note", "x");
        containers.replace(0, first);
        record.insert("containers", containers);
        COMPARE_JSON(rewrite(kind, record), full);
    }

    void apiConfigWithWrongJsonTypesReadsDefaults()
    {
        const QJsonObject defaults = json(R"({"service_info":{"is_ad_visible":false,"is_renewal_available":false}})");
        for (const QJsonValue &wrong : {QJsonValue(QJsonArray{1}), QJsonValue("7"), QJsonValue(QJsonValue::Null)})
            COMPARE_JSON(ApiConfig::fromJson(withEveryValue(fullApiConfig(), wrong)).toJson(), defaults);
        COMPARE_JSON(ApiConfig::fromJson(json(R"({"subscription":{"end_date":5},"public_key":[],
                                                  "service_info":{"is_ad_visible":"yes","ad_header":1}})"))
                         .toJson(),
                     defaults);
    }

    void backendRecordWithEmptyApiConfigGetsServiceInfo()
    {
        const QJsonObject written = ApiV2ServerConfig::fromJson(json(R"({"config_version":2,"api_config":{}})")).toJson();
        QCOMPARE(written.value("config_version").toInt(), 2);
        COMPARE_JSON(written.value("api_config").toObject(),
                     json(R"({"service_info":{"is_ad_visible":false,"is_renewal_available":false}})"));
    }

    void legacyRecordReadsItsOwnKeys()
    {
        QJsonObject record = json(R"({"description":"Old","hostName":"h","crc":7,"config_version":1,
                                      "api_endpoint":"api.example.org","dns1":"1.1.1.1",
                                      "defaultContainer":"corvel-openvpn"})");
        record.insert("containers", sampleContainers());
        const LegacyApiV1ServerConfig legacy = LegacyApiV1ServerConfig::fromJson(record);
        QCOMPARE(legacy.description, QStringLiteral("Old"));
        QCOMPARE(legacy.displayName, QStringLiteral("Old"));
        QCOMPARE(legacy.hostName, QStringLiteral("h"));
        QCOMPARE(legacy.crc, 7);
        QCOMPARE(legacy.configVersion, 1);
        QCOMPARE(legacy.apiEndpoint, QStringLiteral("api.example.org"));
        QVERIFY(legacy.containers.isEmpty());
        QCOMPARE(legacy.defaultContainer, DockerContainer::None);
        QVERIFY(legacy.dns1.isEmpty());
        QCOMPARE(LegacyApiV1ServerConfig::fromJson({}).configVersion, 1);
    }

    void displayName_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("displayName");
        QTest::newRow("backend name") << "api" << json(R"({"name":"N","description":"D"})") << "N";
        QTest::newRow("backend description") << "api" << json(R"({"description":"D","hostName":"H"})") << "D";
        QTest::newRow("self-hosted description") << "selfhosted" << json(R"({"description":"D","hostName":"H"})")
                                                 << "D";
        QTest::newRow("self-hosted host") << "selfhosted" << json(R"({"hostName":"H","name":"N"})") << "H";
        QTest::newRow("native host") << "native" << json(R"({"hostName":"H"})") << "H";
        QTest::newRow("third party description") << "thirdparty" << json(R"({"description":"D"})") << "D";
    }
    void displayName()
    {
        QFETCH(QString, kind);
        QFETCH(QJsonObject, record);
        QString name;
        if (kind == QLatin1String("api"))
            name = ApiV2ServerConfig::fromJson(record).displayName;
        else if (kind == QLatin1String("selfhosted"))
            name = SelfHostedServerConfig::fromJson(record).displayName;
        else if (kind == QLatin1String("native"))
            name = NativeServerConfig::fromJson(record).displayName;
        else
            name = ThirdPartyServerConfig::fromJson(record).displayName;
        QTEST(name, "displayName");
        QVERIFY(!rewrite(kind, record).contains("displayName"));
    }

    void classifier_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<ServerConfigType>("type");
        const QJsonObject flagged = container("corvel-xray", "xray", json(R"({"isThirdPartyConfig":true})"));
        const auto with = [](QJsonObject record, const char *key, const QJsonValue &value) {
            record.insert(key, value);
            return record;
        };
        const QJsonObject creds = json(R"({"userName":"root","password":"pw","port":22})");

        QTest::newRow("legacy") << json(R"({"config_version":1})") << ServerConfigType::LegacyApiV1;
        QTest::newRow("legacy with endpoint") << json(R"({"config_version":1,"api_endpoint":"x"})")
                                              << ServerConfigType::LegacyApiV1;
        QTest::newRow("legacy with credentials") << with(creds, "config_version", 1) << ServerConfigType::LegacyApiV1;
        QTest::newRow("legacy as 1.0") << json(R"({"config_version":1.0})") << ServerConfigType::LegacyApiV1;
        QTest::newRow("premium") << json(R"({"config_version":2,"api_config":{"service_type":"corvel-premium"}})")
                                 << ServerConfigType::ApiV2Premium;
        QTest::newRow("premium other case")
            << json(R"({"config_version":2,"api_config":{"service_type":"Corvel-Premium"}})")
            << ServerConfigType::Native;
        QTest::newRow("free") << json(R"({"config_version":2,"api_config":{"service_type":"corvel-free"}})")
                              << ServerConfigType::ApiV2Free;
        QTest::newRow("external") << json(R"({"config_version":2,"api_config":{"service_type":"external-premium"}})")
                                  << ServerConfigType::ApiV2ExternalPremium;
        QTest::newRow("free with flagged container")
            << with(json(R"({"config_version":2,"api_config":{"service_type":"corvel-free"}})"), "containers",
                    QJsonArray{flagged})
            << ServerConfigType::ApiV2Free;
        QTest::newRow("service type on version 1")
            << json(R"({"config_version":1,"api_config":{"service_type":"corvel-premium"}})")
            << ServerConfigType::LegacyApiV1;
        QTest::newRow("service type without version")
            << json(R"({"api_config":{"service_type":"corvel-premium"}})") << ServerConfigType::Native;
        QTest::newRow("version 2 alone") << json(R"({"config_version":2})") << ServerConfigType::Native;
        QTest::newRow("version 2 with credentials") << with(creds, "config_version", 2) << ServerConfigType::SelfHosted;
        QTest::newRow("unknown service with flag")
            << with(json(R"({"config_version":2,"api_config":{"service_type":"other"}})"), "containers",
                    QJsonArray{flagged})
            << ServerConfigType::ThirdParty;
        QTest::newRow("api_config not an object") << json(R"({"config_version":2,"api_config":"corvel-premium"})")
                                                  << ServerConfigType::Native;
        QTest::newRow("version as text") << json(R"({"config_version":"1"})") << ServerConfigType::Native;
        QTest::newRow("version 3 with credentials") << with(creds, "config_version", 3) << ServerConfigType::SelfHosted;
        QTest::newRow("credentials") << creds << ServerConfigType::SelfHosted;
        QTest::newRow("port 0") << with(creds, "port", 0) << ServerConfigType::Native;
        QTest::newRow("no port") << json(R"({"userName":"root","password":"pw"})") << ServerConfigType::Native;
        QTest::newRow("port as text") << with(creds, "port", "22") << ServerConfigType::Native;
        QTest::newRow("negative port") << with(creds, "port", -22) << ServerConfigType::Native;
        QTest::newRow("no password") << json(R"({"userName":"root","port":22})") << ServerConfigType::Native;
        QTest::newRow("empty user") << with(creds, "userName", "") << ServerConfigType::Native;
        QTest::newRow("private key as password") << with(creds, "password", "-----BEGIN OPENSSH PRIVATE KEY-----")
                                                 << ServerConfigType::SelfHosted;
        QTest::newRow("flagged with credentials") << with(creds, "containers", QJsonArray{flagged})
                                                  << ServerConfigType::ThirdParty;
        QTest::newRow("flagged second container")
            << with({}, "containers",
                    QJsonArray{container("corvel-openvpn", "openvpn", {}),
                               container("corvel-cwg", "cwg", json(R"({"isThirdPartyConfig":true})"))})
            << ServerConfigType::ThirdParty;
        QTest::newRow("flag under container key") << with(creds, "containers",
                                                            QJsonArray{json(R"({"container":{"isThirdPartyConfig":true}})")})
                                                  << ServerConfigType::SelfHosted;
        QTest::newRow("flag false") << with({}, "containers",
                                            QJsonArray{container("corvel-xray", "xray",
                                                                 json(R"({"isThirdPartyConfig":false})"))})
                                    << ServerConfigType::Native;
        QTest::newRow("flag as text") << with({}, "containers",
                                              QJsonArray{container("corvel-xray", "xray",
                                                                   json(R"({"isThirdPartyConfig":"true"})"))})
                                      << ServerConfigType::Native;
        QTest::newRow("flag under any key") << with({}, "containers",
                                                    QJsonArray{container("corvel-xray", "anything",
                                                                         json(R"({"isThirdPartyConfig":true})"))})
                                            << ServerConfigType::ThirdParty;
        QTest::newRow("containers not an array") << with(creds, "containers", flagged) << ServerConfigType::SelfHosted;
        QTest::newRow("empty") << QJsonObject() << ServerConfigType::Native;
    }
    void classifier()
    {
        QFETCH(QJsonObject, record);
        QTEST(getConfigType(record), "type");
    }

    void kindPredicates_data()
    {
        QTest::addColumn<ServerConfigType>("type");
        QTest::addColumn<bool>("apiV2");
        QTest::addColumn<bool>("legacy");
        QTest::newRow("legacy other") << ServerConfigType::LegacyApiV1Other << false << true;
        QTest::newRow("free") << ServerConfigType::ApiV2Free << true << false;
        QTest::newRow("legacy") << ServerConfigType::LegacyApiV1 << false << true;
        QTest::newRow("premium") << ServerConfigType::ApiV2Premium << true << false;
        QTest::newRow("external") << ServerConfigType::ApiV2ExternalPremium << true << false;
        QTest::newRow("self-hosted") << ServerConfigType::SelfHosted << false << false;
        QTest::newRow("native") << ServerConfigType::Native << false << false;
        QTest::newRow("third party") << ServerConfigType::ThirdParty << false << false;
        QTest::newRow("invalid") << ServerConfigType::Invalid << false << false;
    }
    void kindPredicates()
    {
        QFETCH(ServerConfigType, type);
        QTEST(isApiV2ConfigType(type), "apiV2");
        QTEST(isLegacyApiConfigType(type), "legacy");
    }

    void isApiConfigByVersion_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<bool>("api");
        QTest::newRow("1") << json(R"({"config_version":1})") << true;
        QTest::newRow("2") << json(R"({"config_version":2})") << true;
        QTest::newRow("3") << json(R"({"config_version":3})") << false;
        QTest::newRow("text") << json(R"({"config_version":"2"})") << false;
        QTest::newRow("missing") << QJsonObject() << false;
    }
    void isApiConfigByVersion()
    {
        QFETCH(QJsonObject, record);
        QTEST(isApiConfig(record), "api");
    }

    void containersAreOrderedAndLaterDuplicatesWin()
    {
        QJsonObject record;
        record.insert("containers",
                      QJsonArray{container("corvel-xray", "xray", json(R"({"port":"1"})")),
                                 container("corvel-openvpn", "openvpn", json(R"({"port":"2"})")),
                                 container("corvel-xray", "xray", json(R"({"port":"3"})"))});
        const NativeServerConfig config = NativeServerConfig::fromJson(record);
        QCOMPARE(config.containers.keys(), (QList<DockerContainer>{DockerContainer::OpenVpn, DockerContainer::Xray}));
        QCOMPARE(config.containerConfig(DockerContainer::Xray).protocolConfig.port(), QStringLiteral("3"));
        const QJsonArray written = config.toJson().value("containers").toArray();
        QCOMPARE(written.size(), 2);
        QCOMPARE(written.at(0).toObject().value("container").toString(), QStringLiteral("corvel-openvpn"));
    }

    void containerElementsThatNameNoContainerAreSkipped()
    {
        QJsonObject record;
        record.insert("containers", QJsonArray{1, "corvel-xray", QJsonArray{}, QJsonValue::Null,
                                               json(R"({"container":"corvel-future","future":{}})"),
                                               json(R"({"container":"none"})"),
                                               container("corvel-dns", "dns", {})});
        const SelfHostedServerConfig config = SelfHostedServerConfig::fromJson(record);
        QCOMPARE(config.containers.keys(), QList<DockerContainer>{DockerContainer::Dns});
        COMPARE_JSON(config.toJson(), json(R"({"containers":[{"container":"corvel-dns","dns":{}}]})"));
    }

    void defaultContainer_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<DockerContainer>("container");
        QTest::newRow("xray") << QJsonValue("corvel-xray") << DockerContainer::Xray;
        QTest::newRow("none") << QJsonValue("none") << DockerContainer::None;
        QTest::newRow("unknown") << QJsonValue("corvel-future") << DockerContainer::None;
        QTest::newRow("number") << QJsonValue(8) << DockerContainer::None;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << DockerContainer::None;
    }
    void defaultContainer()
    {
        QFETCH(QJsonValue, value);
        QFETCH(DockerContainer, container);
        QJsonObject record;
        if (!value.isUndefined())
            record.insert("defaultContainer", value);
        const NativeServerConfig config = NativeServerConfig::fromJson(record);
        QCOMPARE(config.defaultContainer, container);
        QCOMPARE(config.toJson().contains("defaultContainer"), container != DockerContainer::None);
    }

    void dnsServers_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<bool>("familyResolver");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("secondary");
        const QJsonArray withDns{container("corvel-dns", "dns", {})};
        QJsonObject invalidWithDns = json(R"({"dns1":"dns.example.org","dns2":"1.2.3"})");
        invalidWithDns.insert("containers", withDns);
        QJsonObject validWithDns = json(R"({"dns1":"10.0.0.1","dns2":"10.0.0.2"})");
        validWithDns.insert("containers", withDns);
        QJsonObject emptyWithDns;
        emptyWithDns.insert("containers", withDns);

        QTest::newRow("own resolvers") << json(R"({"dns1":"10.0.0.1","dns2":"10.0.0.2"})") << false << "10.0.0.1"
                                       << "10.0.0.2";
        QTest::newRow("not addresses") << json(R"({"dns1":"dns.example.org","dns2":"1.2.3.4.5"})") << false
                                       << "8.8.8.8" << "8.8.4.4";
        QTest::newRow("out of range") << json(R"({"dns1":"256.1.1.1","dns2":"1.2.3.-4"})") << false << "8.8.8.8"
                                      << "8.8.4.4";
        QTest::newRow("missing") << QJsonObject() << true << "8.8.8.8" << "8.8.4.4";
        QTest::newRow("family resolver stands in") << invalidWithDns << true << "172.29.172.254" << "8.8.4.4";
        QTest::newRow("family resolver for empty") << emptyWithDns << true << "172.29.172.254" << "8.8.4.4";
        QTest::newRow("family resolver not asked") << invalidWithDns << false << "8.8.8.8" << "8.8.4.4";
        QTest::newRow("own resolver wins") << validWithDns << true << "10.0.0.1" << "10.0.0.2";
    }
    void dnsServers()
    {
        QFETCH(QJsonObject, record);
        QFETCH(bool, familyResolver);
        QFETCH(QString, primary);
        QFETCH(QString, secondary);
        const SelfHostedServerConfig selfHosted = SelfHostedServerConfig::fromJson(record);
        QCOMPARE(selfHosted.dnsServers(familyResolver, "8.8.8.8", "8.8.4.4"), qMakePair(primary, secondary));
        // The common form never puts the family resolver in.
        const QPair<QString, QString> common = NativeServerConfig::fromJson(record).dnsServers("8.8.8.8", "8.8.4.4");
        QCOMPARE(common.second, secondary);
        if (primary == QLatin1String(kFamilyResolverAddress))
            QCOMPARE(common.first, QStringLiteral("8.8.8.8"));
        else
            QCOMPARE(common.first, primary);
    }

    void credentials()
    {
        const SelfHostedServerConfig config = SelfHostedServerConfig::fromJson(fullSelfHosted());
        QCOMPARE(config.credentials(), (ServerCredentials{"203.0.113.5", "root", "secret", 2222}));
        QVERIFY(config.hasCredentials());
        const SelfHostedServerConfig noPort = SelfHostedServerConfig::fromJson(json(R"({"userName":"u","password":"p"})"));
        QCOMPARE(noPort.credentials().port, 0);
        QVERIFY(!noPort.hasCredentials());
    }

    void clearClientConfigOnlyForVpnContainers()
    {
        QJsonObject record = fullSelfHosted();
        SelfHostedServerConfig config = SelfHostedServerConfig::fromJson(record);
        QVERIFY(config.containerConfig(DockerContainer::OpenVpn).protocolConfig.hasClientConfig());
        config.clearClientConfig(DockerContainer::OpenVpn);
        QVERIFY(!config.containerConfig(DockerContainer::OpenVpn).protocolConfig.hasClientConfig());
        QVERIFY(config.containerConfig(DockerContainer::Xray).protocolConfig.hasClientConfig());

        const auto before = config.containers;
        config.clearClientConfig(DockerContainer::WireGuard);
        config.clearClientConfig(DockerContainer::Dns);
        QCOMPARE(config.containers, before);
    }

    void containerConfigOfMissingContainerIsDefault()
    {
        const NativeServerConfig config = NativeServerConfig::fromJson(commonKeys());
        QCOMPARE(config.containerConfig(DockerContainer::Sftp), ContainerConfig());
        NativeServerConfig edited = config;
        ContainerConfig sftp = ContainerConfig::fromJson(container("corvel-sftp", "sftp", fullSftp()));
        edited.setContainerConfig(DockerContainer::Sftp, sftp);
        QCOMPARE(edited.containerConfig(DockerContainer::Sftp), sftp);
    }

    void backendAccessors()
    {
        const ApiV2ServerConfig config = ApiV2ServerConfig::fromJson(fullApiV2());
        QCOMPARE(config.serviceType(), QStringLiteral("corvel-premium"));
        QCOMPARE(config.serviceProtocol(), QStringLiteral("vless"));
        QVERIFY(config.isCorvelPremium());
        QVERIFY(!config.isExternalPremium());
        QCOMPARE(config.vpnKey(), QStringLiteral("stored-key"));
        COMPARE_JSON(config.authDataToJson(), json(R"({"api_key":"key-1"})"));
        QCOMPARE(ApiV2ServerConfig{}.authDataToJson(), QJsonObject());
        QCOMPARE(ApiV2ServerConfig::apiKeyFromAuthData(json(R"({"api_key":5})")), QString());
    }

    void backendKeyIsBuiltWhenNoneIsStored_data()
    {
        QTest::addColumn<QString>("serviceType");
        QTest::addColumn<bool>("hasKey");
        QTest::newRow("premium") << "corvel-premium" << true;
        QTest::newRow("external") << "external-premium" << true;
        QTest::newRow("free") << "corvel-free" << false;
    }
    void backendKeyIsBuiltWhenNoneIsStored()
    {
        QFETCH(QString, serviceType);
        QFETCH(bool, hasKey);
        ApiV2ServerConfig config = ApiV2ServerConfig::fromJson(fullApiV2());
        config.apiConfig.vpnKey.clear();
        config.apiConfig.serviceType = serviceType;
        QCOMPARE(config.vpnKey().startsWith(QStringLiteral("vpn://")), hasKey);
        QCOMPARE(config.vpnKey().isEmpty(), !hasKey);
    }

    void apiSubscriptionExpiry_data()
    {
        QTest::addColumn<QString>("endDate");
        QTest::addColumn<bool>("expired");
        QTest::newRow("past with ms") << "2026-06-01T10:00:00.123Z" << true;
        QTest::newRow("past") << "2026-06-01T10:00:00Z" << true;
        QTest::newRow("past with offset") << "2026-06-01T12:00:00+03:00" << true;
        QTest::newRow("future") << "2026-06-01T12:00:01Z" << false;
        QTest::newRow("now") << "2026-06-01T12:00:00Z" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("unparsable") << "soon" << false;
    }
    void apiSubscriptionExpiry()
    {
        QFETCH(QString, endDate);
        ApiConfig api;
        api.subscriptionEndDate = endDate;
        QTEST(api.isSubscriptionExpired(QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC)), "expired");
    }

    void hugeAndDeepValuesAreCarriedThrough()
    {
        QJsonValue deep = QJsonArray{1};
        for (int i = 0; i < 500; ++i)
            deep = QJsonArray{deep};
        QJsonObject record = fullApiV2();
        record.insert("send_payload", QJsonArray{deep});
        record.insert("description", QString(4 * 1024 * 1024, QLatin1Char('d')));
        QJsonObject api = record.value("api_config").toObject();
        api.insert("available_countries", QJsonArray{deep});
        record.insert("api_config", api);
        QCOMPARE(getConfigType(record), ServerConfigType::ApiV2Premium);
        COMPARE_JSON(ApiV2ServerConfig::fromJson(record).toJson(), record);
    }

    void deepValuesWhereObjectsAreExpectedReadDefaults()
    {
        QJsonValue deep = QJsonObject{{"isThirdPartyConfig", true}};
        for (int i = 0; i < 500; ++i)
            deep = QJsonObject{{"xray", deep}};
        QJsonObject record;
        record.insert("containers", QJsonArray{QJsonObject{{"container", "corvel-xray"}, {"xray", deep}}});
        record.insert("api_config", deep);
        QCOMPARE(getConfigType(record), ServerConfigType::Native);
        const QJsonObject written = NativeServerConfig::fromJson(record).toJson();
        QCOMPARE(written.value("containers").toArray().size(), 1);
    }
};

QTEST_APPLESS_MAIN(TestServerRecords)
#include "tst_serverrecords.moc"
