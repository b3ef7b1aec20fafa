// The server repository reads, classifies and writes its whole list at every
// start; this measures that for a list of 1,000 mixed records.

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

QJsonObject element(const char *id, const char *key, const QJsonObject &protocol)
{
    return QJsonObject{{"container", id}, {key, protocol}};
}

QJsonObject ownServer(QJsonObject protocol)
{
    protocol.remove("isThirdPartyConfig");
    return protocol;
}

// Backend, self-hosted, native, imported and legacy records in turn.
QJsonArray mixedRecords(int count)
{
    QJsonObject premium = json(R"({"name":"NL","config_version":2,"hostName":"198.51.100.1",
        "defaultContainer":"corvel-xray","api_config":{"service_type":"corvel-premium","service_protocol":"vless",
        "server_country_code":"NL","subscription":{"end_date":"2027-01-01T00:00:00Z"},
        "service_info":{"is_ad_visible":false,"is_renewal_available":true}},"auth_data":{"api_key":"k"}})");
    premium.insert("containers", QJsonArray{element("corvel-xray", "xray", fullXray())});

    QJsonObject selfHosted = json(R"({"description":"Home","hostName":"203.0.113.5","userName":"root",
        "password":"pw","port":22,"defaultContainer":"corvel-openvpn","dns1":"1.1.1.1"})");
    selfHosted.insert("containers", QJsonArray{element("corvel-cwg2", "cwg", ownServer(fullCwg())),
                                               element("corvel-openvpn", "openvpn", ownServer(fullOpenVpn())),
                                               element("corvel-dns", "dns", {})});

    QJsonObject native = json(R"({"hostName":"192.0.2.9","defaultContainer":"corvel-wireguard"})");
    native.insert("containers", QJsonArray{element("corvel-wireguard", "wireguard", ownServer(fullWireGuard()))});

    QJsonObject thirdParty = json(R"({"hostName":"192.0.2.10","defaultContainer":"corvel-xray"})");
    QJsonObject imported = fullXray();
    imported.insert("isThirdPartyConfig", true);
    thirdParty.insert("containers", QJsonArray{element("corvel-xray", "xray", imported)});

    const QJsonObject legacy = json(R"({"config_version":1,"description":"Old","api_endpoint":"e"})");

    const QList<QJsonObject> kinds{premium, selfHosted, native, thirdParty, legacy};
    QJsonArray records;
    for (int i = 0; i < count; ++i)
        records.append(kinds.at(i % kinds.size()));
    return records;
}

// What the repository does with each stored record on start.
QJsonObject rewrite(const QJsonObject &record)
{
    switch (getConfigType(record)) {
    case ServerConfigType::ApiV2Free:
    case ServerConfigType::ApiV2Premium:
    case ServerConfigType::ApiV2ExternalPremium:
        return ApiV2ServerConfig::fromJson(record).toJson();
    case ServerConfigType::SelfHosted:
        return SelfHostedServerConfig::fromJson(record).toJson();
    case ServerConfigType::Native:
        return NativeServerConfig::fromJson(record).toJson();
    case ServerConfigType::ThirdParty:
        return ThirdPartyServerConfig::fromJson(record).toJson();
    case ServerConfigType::LegacyApiV1Other:
    case ServerConfigType::LegacyApiV1:
    case ServerConfigType::Invalid:
        break;
    }
    LegacyApiV1ServerConfig::fromJson(record);
    return record; // the legacy kind has no writer and is stored as it is
}

} // namespace

class BenchServerList : public QObject
{
    Q_OBJECT

private slots:
    // Qt's own share: parsing and writing the same list without the model.
    void parseAndWriteThousandRecordsWithoutModel()
    {
        const QByteArray stored = QJsonDocument(mixedRecords(1000)).toJson(QJsonDocument::Compact);
        QByteArray written;
        QBENCHMARK {
            written = QJsonDocument(QJsonDocument::fromJson(stored).array()).toJson(QJsonDocument::Compact);
        }
        QCOMPARE(written, stored);
    }

    void readClassifyAndWriteThousandRecords()
    {
        const QByteArray stored = QJsonDocument(mixedRecords(1000)).toJson(QJsonDocument::Compact);
        QByteArray written;
        QBENCHMARK {
            const QJsonArray records = QJsonDocument::fromJson(stored).array();
            QJsonArray out;
            for (const QJsonValue &record : records)
                out.append(rewrite(record.toObject()));
            written = QJsonDocument(out).toJson(QJsonDocument::Compact);
        }
        const QJsonArray records = QJsonDocument::fromJson(stored).array();
        QCOMPARE(getConfigType(records.at(0).toObject()), ServerConfigType::ApiV2Premium);
        QCOMPARE(getConfigType(records.at(1).toObject()), ServerConfigType::SelfHosted);
        QCOMPARE(getConfigType(records.at(2).toObject()), ServerConfigType::Native);
        QCOMPARE(getConfigType(records.at(3).toObject()), ServerConfigType::ThirdParty);
        QCOMPARE(written, stored);
    }
};

QTEST_APPLESS_MAIN(BenchServerList)
#include "bench_serverlist.moc"
