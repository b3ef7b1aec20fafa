// What the server list shows of each record kind: texts, flags, the
// protocol label and the subscription window with a fixed clock.

#include <QJsonArray>
#include <QTest>

#include "common/model/apiv2serverconfig.h"
#include "common/model/legacyapiv1serverconfig.h"
#include "common/model/nativeserverconfig.h"
#include "common/model/selfhostedserverconfig.h"
#include "common/model/serverdescription.h"
#include "common/model/thirdpartyserverconfig.h"
#include "modeltestjson.h"

using namespace corvel;
using namespace modeltest;

namespace {

const QDateTime kNow(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

QJsonObject container(const char *id, const char *key, const QJsonObject &protocol = {})
{
    return QJsonObject{{"container", id}, {key, protocol}};
}

QJsonObject record(const char *text, const QJsonArray &containers = {})
{
    QJsonObject object = json(text);
    if (!containers.isEmpty())
        object.insert("containers", containers);
    return object;
}

QJsonObject backend(const QJsonObject &apiConfig)
{
    QJsonObject object = json(R"({"config_version":2,"name":"Backend","description":"Plan","hostName":"h"})");
    object.insert("api_config", apiConfig);
    return object;
}

QString endDateIn(qint64 seconds)
{
    return kNow.addSecs(seconds).toString(Qt::ISODate);
}

constexpr qint64 kDay = 24 * 3600;

} // namespace

class TestServerDescription : public QObject
{
    Q_OBJECT

private slots:
    void selfHostedTexts_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<bool>("familyResolver");
        QTest::addColumn<bool>("writeAccess");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("collapsed");
        QTest::addColumn<QString>("expanded");

        const QJsonArray xrayAndDns{container("corvel-xray", "xray"), container("corvel-dns", "dns")};
        QTest::newRow("family resolver with DNS container")
            << record(R"({"hostName":"h","userName":"u","password":"p","defaultContainer":"corvel-xray"})",
                      xrayAndDns)
            << true << true << "Corvel DNS | " << "Corvel DNS | XRay | h" << "Corvel DNS | h";
        QTest::newRow("family resolver without DNS container")
            << record(R"({"hostName":"h","userName":"u","password":"p","defaultContainer":"corvel-xray"})",
                      {container("corvel-xray", "xray")})
            << true << true << "" << "XRay | h" << "h";
        QTest::newRow("family resolver not asked")
            << record(R"({"hostName":"h","userName":"u","password":"p","defaultContainer":"corvel-xray"})",
                      xrayAndDns)
            << false << true << "" << "XRay | h" << "h";
        QTest::newRow("no write access, family dns1")
            << record(R"({"hostName":"h","userName":"u","dns1":"172.29.172.254"})") << false << false
            << "Corvel DNS | " << "Corvel DNS | Not installed | h" << "Corvel DNS | h";
        QTest::newRow("write access ignores dns1")
            << record(R"({"hostName":"h","userName":"u","password":"p","dns1":"172.29.172.254"})") << false << true
            << "" << "Not installed | h" << "h";
        QTest::newRow("write access without port")
            << record(R"({"hostName":"h","userName":"u","password":"p","port":0})") << false << true << ""
            << "Not installed | h" << "h";
    }
    void selfHostedTexts()
    {
        QFETCH(QJsonObject, record);
        QFETCH(bool, familyResolver);
        const ServerDescription d = buildServerDescription(SelfHostedServerConfig::fromJson(record), familyResolver);
        QTEST(d.hasWriteAccess, "writeAccess");
        QTEST(d.baseDescription, "base");
        QTEST(d.collapsedDescription, "collapsed");
        QTEST(d.expandedDescription, "expanded");
        QCOMPARE(d.apiVersion, 0);
        QVERIFY(!d.isServerFromGatewayApi);
        QVERIFY(d.serverId.isEmpty());
    }

    void protocolLabel_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("collapsed");
        const QJsonObject v2 = json(R"({"S4":"10"})");
        QTest::newRow("legacy cwg, version 2")
            << record(R"({"hostName":"h","defaultContainer":"corvel-cwg"})", {container("corvel-cwg", "cwg", v2)})
            << "CorvelWG Legacy (version 2) | h";
        QTest::newRow("cwg2, version 2")
            << record(R"({"hostName":"h","defaultContainer":"corvel-cwg2"})", {container("corvel-cwg2", "cwg", v2)})
            << "CorvelWG (version 2) | h";
        QTest::newRow("imported cwg keeps its name")
            << record(R"({"hostName":"h","defaultContainer":"corvel-cwg"})",
                      {container("corvel-cwg", "cwg", json(R"({"S4":"10","isThirdPartyConfig":true})"))})
            << "CorvelWG (version 2) | h";
        QTest::newRow("client version first")
            << record(R"({"hostName":"h","defaultContainer":"corvel-cwg2"})",
                      {container("corvel-cwg2", "cwg", withClientPart(v2, json(R"({"RekeyTimeout":"5"})")))})
            << "CorvelWG (version 3.1) | h";
        QTest::newRow("cwg without inferred version")
            << record(R"({"hostName":"h","defaultContainer":"corvel-cwg"})", {container("corvel-cwg", "cwg")})
            << "CorvelWG Legacy | h";
        QTest::newRow("cwg default not installed")
            << record(R"({"hostName":"h","defaultContainer":"corvel-cwg2"})") << "CorvelWG | h";
        QTest::newRow("nothing installed") << record(R"({"hostName":"h"})") << "Not installed | h";
        QTest::newRow("openvpn") << record(R"({"hostName":"h","defaultContainer":"corvel-openvpn"})")
                                 << "OpenVPN | h";
    }
    void protocolLabel()
    {
        QFETCH(QJsonObject, record);
        QTEST(buildServerDescription(NativeServerConfig::fromJson(record), false).collapsedDescription, "collapsed");
        QTEST(buildServerDescription(ThirdPartyServerConfig::fromJson(record), false).collapsedDescription,
              "collapsed");
    }

    void installedContainers_data()
    {
        QTest::addColumn<QJsonArray>("containers");
        QTest::addColumn<bool>("installed");
        QTest::newRow("none") << QJsonArray() << false;
        QTest::newRow("dns only") << QJsonArray{container("corvel-dns", "dns")} << false;
        QTest::newRow("sftp only") << QJsonArray{container("corvel-sftp", "sftp")} << false;
        QTest::newRow("messenger proxy") << QJsonArray{container("corvel-mtproxy", "mtproxy")} << false;
        QTest::newRow("ssxray") << QJsonArray{container("corvel-ssxray", "ssxray")} << true;
        QTest::newRow("cloak") << QJsonArray{container("corvel-openvpn-cloak", "")} << true;
        QTest::newRow("dns and ipsec") << QJsonArray{container("corvel-dns", "dns"), container("corvel-ipsec", "ikev2")}
                                       << true;
    }
    void installedContainers()
    {
        QFETCH(QJsonArray, containers);
        QJsonObject object;
        object.insert("containers", containers);
        QTEST(buildServerDescription(SelfHostedServerConfig::fromJson(object), false).hasInstalledContainers,
              "installed");
    }

    void selfHostedCredentials_data()
    {
        QTest::addColumn<QJsonValue>("port");
        QTest::addColumn<int>("expected");
        QTest::newRow("stored") << QJsonValue(2222) << 2222;
        QTest::newRow("zero") << QJsonValue(0) << 22;
        QTest::newRow("negative") << QJsonValue(-1) << 22;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 22;
    }
    void selfHostedCredentials()
    {
        QFETCH(QJsonValue, port);
        QJsonObject object = json(R"({"hostName":"h","userName":"u","password":"p"})");
        if (!port.isUndefined())
            object.insert("port", port);
        const ServerDescription d = buildServerDescription(SelfHostedServerConfig::fromJson(object), false);
        QCOMPARE(d.credentials.hostName, QStringLiteral("h"));
        QCOMPARE(d.credentials.userName, QStringLiteral("u"));
        QCOMPARE(d.credentials.secretData, QStringLiteral("p"));
        QTEST(d.credentials.port, "expected");
    }

    void recordsWithoutSshAccess()
    {
        const QJsonObject object =
            record(R"({"hostName":"h","description":"Key","userName":"u","password":"p","port":22,
                      "dns1":"172.29.172.254"})");
        const ServerDescription native = buildServerDescription(NativeServerConfig::fromJson(object), false);
        QCOMPARE(native.credentials, (ServerCredentials{"h", "", "", 22}));
        QVERIFY(!native.hasWriteAccess);
        QCOMPARE(native.name, QStringLiteral("Key"));
        QCOMPARE(native.baseDescription, QStringLiteral("Corvel DNS | "));

        const ServerDescription imported = buildServerDescription(ThirdPartyServerConfig::fromJson(object), true);
        QCOMPARE(imported.credentials, ServerCredentials());
        QVERIFY(!imported.hasWriteAccess);
        QCOMPARE(imported.expandedDescription, QStringLiteral("Corvel DNS | h"));
    }

    void legacyBackendRecord()
    {
        const ServerDescription d = buildServerDescription(
            LegacyApiV1ServerConfig::fromJson(json(R"({"config_version":1,"description":"Old","hostName":"h"})")),
            true);
        QCOMPARE(d.apiVersion, 1);
        QCOMPARE(d.name, QStringLiteral("Old"));
        QCOMPARE(d.baseDescription, QStringLiteral("Old"));
        QCOMPARE(d.collapsedDescription, QStringLiteral("Old"));
        QCOMPARE(d.expandedDescription, QStringLiteral("Old"));
        QVERIFY(!d.isServerFromGatewayApi);
        QVERIFY(!d.hasWriteAccess);
    }

    void backendRecord()
    {
        const QJsonObject api = json(R"({"service_type":"external-premium","server_country_code":"NL",
            "server_country_code_l10n":"nl","server_country_name":"Netherlands",
            "available_countries":[{"server_country_code":"DE"}],
            "service_info":{"is_ad_visible":true,"is_renewal_available":true,"ad_header":"H",
                            "ad_description":"D","ad_endpoint":"E"}})");
        QJsonObject object = backend(api);
        object.insert("dns1", "172.29.172.254");
        const ServerDescription d = buildServerDescription(ApiV2ServerConfig::fromJson(object), true, kNow);
        QCOMPARE(d.apiVersion, 2);
        QVERIFY(d.hasCountryFlag);
        QVERIFY(d.isServerFromGatewayApi);
        QVERIFY(d.isPremium);
        QVERIFY(!d.hasWriteAccess);
        QCOMPARE(d.credentials, ServerCredentials());
        QCOMPARE(d.name, QStringLiteral("Backend"));
        QCOMPARE(d.baseDescription, QStringLiteral("Netherlands"));
        QCOMPARE(d.collapsedDescription, QStringLiteral("Netherlands"));
        QCOMPARE(d.expandedDescription, QStringLiteral("Netherlands"));
        QVERIFY(d.isCountrySelectionAvailable);
        QCOMPARE(d.availableCountries, api.value("available_countries").toArray());
        QCOMPARE(d.serverCountryCode, QStringLiteral("NL"));
        QCOMPARE(d.serverCountryCodeL10n, QStringLiteral("nl"));
        QVERIFY(d.isAdVisible);
        QCOMPARE(d.adHeader, QStringLiteral("H"));
        QCOMPARE(d.adDescription, QStringLiteral("D"));
        QCOMPARE(d.adEndpoint, QStringLiteral("E"));
        QVERIFY(d.isRenewalAvailable);
    }

    void backendBaseDescription_data()
    {
        QTest::addColumn<QJsonObject>("api");
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("premium");
        QTest::newRow("no country code") << json(R"({"service_type":"corvel-free","server_country_name":"NL"})")
                                         << "Plan" << false;
        QTest::newRow("country") << json(R"({"service_type":"corvel-premium","server_country_code":"NL"})") << ""
                                 << true;
    }
    void backendBaseDescription()
    {
        QFETCH(QJsonObject, api);
        const ServerDescription d = buildServerDescription(ApiV2ServerConfig::fromJson(backend(api)), false, kNow);
        QTEST(d.baseDescription, "base");
        QTEST(d.isPremium, "premium");
        QVERIFY(!d.isCountrySelectionAvailable);
    }

    void subscriptionFlags_data()
    {
        QTest::addColumn<QJsonObject>("api");
        QTest::addColumn<bool>("expired");
        QTest::addColumn<bool>("expiringSoon");
        const auto endingIn = [](qint64 seconds, const char *extra = "{}") {
            QJsonObject api = json(extra);
            api.insert("subscription", QJsonObject{{"end_date", endDateIn(seconds)}});
            return api;
        };
        QTest::newRow("no end date") << QJsonObject() << false << false;
        QTest::newRow("in 10 days") << endingIn(10 * kDay) << false << true;
        QTest::newRow("in exactly 30 days") << endingIn(30 * kDay) << false << true;
        QTest::newRow("in 30 days and a second") << endingIn(30 * kDay + 1) << false << false;
        QTest::newRow("in 40 days") << endingIn(40 * kDay) << false << false;
        QTest::newRow("now") << endingIn(0) << true << false;
        QTest::newRow("yesterday") << endingIn(-kDay) << true << false;
        QTest::newRow("with milliseconds")
            << QJsonObject{{"subscription", QJsonObject{{"end_date", "2026-06-01T11:59:59.500Z"}}}} << true << false;
        QTest::newRow("unparsable") << QJsonObject{{"subscription", QJsonObject{{"end_date", "never"}}}} << false
                                    << false;
        QTest::newRow("store purchase, past") << endingIn(-kDay, R"({"is_in_app_purchase":true})") << false << false;
        QTest::newRow("store purchase, expired by server")
            << endingIn(-kDay, R"({"is_in_app_purchase":true,"subscription_expired_by_server":true})") << false
            << false;
        QTest::newRow("expired by server, future date")
            << endingIn(10 * kDay, R"({"subscription_expired_by_server":true})") << true << false;
        QTest::newRow("expired by server, no date") << json(R"({"subscription_expired_by_server":true})") << true
                                                    << false;
    }
    void subscriptionFlags()
    {
        QFETCH(QJsonObject, api);
        const ServerDescription d = buildServerDescription(ApiV2ServerConfig::fromJson(backend(api)), false, kNow);
        QTEST(d.isSubscriptionExpired, "expired");
        QTEST(d.isSubscriptionExpiringSoon, "expiringSoon");
    }

    // A description kept until the announced moment reads the same as one
    // built afresh up to it, and differently from it on.
    void subscriptionFlagsChangeWhenAnnounced_data() { subscriptionFlags_data(); }
    void subscriptionFlagsChangeWhenAnnounced()
    {
        QFETCH(QJsonObject, api);
        const ApiV2ServerConfig record = ApiV2ServerConfig::fromJson(backend(api));
        const auto flags = [&record](const QDateTime &at) {
            const ServerDescription d = buildServerDescription(record, false, at);
            return std::pair(d.isSubscriptionExpired, d.isSubscriptionExpiringSoon);
        };
        const QDateTime changesAt = nextSubscriptionFlagsChange(record, kNow);
        if (!changesAt.isValid()) {
            QCOMPARE(flags(kNow.addYears(100)), flags(kNow));
            return;
        }
        QVERIFY(changesAt > kNow);
        QCOMPARE(flags(changesAt.addMSecs(-1)), flags(kNow));
        QVERIFY(flags(changesAt) != flags(kNow));
    }
};

QTEST_APPLESS_MAIN(TestServerDescription)
#include "tst_serverdescription.moc"
