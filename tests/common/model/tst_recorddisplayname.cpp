// The name a list shows without reading each record must be the name the
// record's reader gives.

#include <QJsonArray>
#include <QTest>

#include "common/model/apiv2serverconfig.h"
#include "common/model/legacyapiv1serverconfig.h"
#include "common/model/nativeserverconfig.h"
#include "common/model/recorddisplayname.h"
#include "common/model/selfhostedserverconfig.h"
#include "common/model/thirdpartyserverconfig.h"
#include "serverlistsamples.h"

using namespace corvel;

namespace {

QString readerDisplayName(const QJsonObject &record, ServerConfigType kind)
{
    if (isApiV2ConfigType(kind))
        return ApiV2ServerConfig::fromJson(record).displayName;
    if (isLegacyApiConfigType(kind))
        return LegacyApiV1ServerConfig::fromJson(record).displayName;
    switch (kind) {
    case ServerConfigType::SelfHosted:
        return SelfHostedServerConfig::fromJson(record).displayName;
    case ServerConfigType::Native:
        return NativeServerConfig::fromJson(record).displayName;
    case ServerConfigType::ThirdParty:
        return ThirdPartyServerConfig::fromJson(record).displayName;
    default:
        return {};
    }
}

QJsonObject gateway(const QJsonObject &members)
{
    QJsonObject record = members;
    record.insert("config_version", 2);
    record.insert("api_config", QJsonObject{{"service_type", "corvel-premium"}});
    return record;
}

} // namespace

class TestRecordDisplayName : public QObject
{
    Q_OBJECT

private slots:
    void sameAsTheReader_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::newRow("gateway name") << gateway({{"name", "N"}, {"description", "D"}});
        QTest::newRow("gateway description") << gateway({{"description", "D"}, {"hostName", "h"}});
        QTest::newRow("gateway nothing") << gateway({{"hostName", "h"}});
        QTest::newRow("gateway name not text") << gateway({{"name", 5}, {"description", "D"}});
        QTest::newRow("legacy") << QJsonObject{{"config_version", 1}, {"description", "D"}, {"hostName", "h"}};
        QTest::newRow("legacy no description") << QJsonObject{{"config_version", 1}, {"hostName", "h"}};
        QTest::newRow("native host") << QJsonObject{{"hostName", "h"}};
        QTest::newRow("native empty description") << QJsonObject{{"hostName", "h"}, {"description", ""}};
        QTest::newRow("self-hosted") << QJsonObject{{"hostName", "h"}, {"description", "D"}, {"userName", "u"},
                                                    {"password", "p"}, {"port", 22}};
        QTest::newRow("empty") << QJsonObject{};
        int n = 0;
        for (const QJsonArray &list : {modeltest::typicalServerList(200), modeltest::fullyPopulatedServerList(50)})
            for (const QJsonValue &record : list)
                QTest::addRow("sample %d", n++) << record.toObject();
    }
    void sameAsTheReader()
    {
        QFETCH(QJsonObject, record);
        const ServerConfigType kind = getConfigType(record);
        QCOMPARE(recordDisplayName(record, kind), readerDisplayName(record, kind));
    }
};

QTEST_APPLESS_MAIN(TestRecordDisplayName)
#include "tst_recorddisplayname.moc"
