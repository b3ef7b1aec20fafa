#include "importfixture.h"

#include "common/model/apiv2serverconfig.h"
#include "common/model/nativeserverconfig.h"
#include "common/model/selfhostedserverconfig.h"
#include "common/model/serverconfigtype.h"
#include "common/model/thirdpartyserverconfig.h"
#include "common/vpnkey/vpnkey.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using corvel::ErrorCode;
using corvel::ServerConfigType;

namespace {

QJsonObject selfHostedRecord()
{
    return QJsonObject{{"hostName", "203.0.113.20"}, {"userName", "root"}, {"password", "secret"}, {"port", 22},
                       {"containers", QJsonArray{QJsonObject{{"container", "corvel-xray"}}}},
                       {"defaultContainer", "corvel-xray"}, {"description", "Mine"}};
}

QJsonObject nativeRecord()
{
    QJsonObject record = selfHostedRecord();
    record.remove("userName");
    record.remove("password");
    record.remove("port");
    return record;
}

QJsonObject gatewayRecord(const QString &name = "Premium")
{
    return QJsonObject{{"config_version", 2},
                       {"name", name},
                       {"api_config", QJsonObject{{"service_type", "corvel-premium"}, {"service_protocol", "vless"}}},
                       {"auth_data", QJsonObject{{"api_key", "key-1"}}}};
}

QString vlessLink()
{
    return "vless://1b7f4d4e-8c1e-4b5e-9a7e-000000000000@203.0.113.7:443?type=tcp&security=reality&sni=example.com"
           "&fp=chrome&pbk=abc&sid=ab12&flow=xtls-rprx-vision#Link";
}

QString openVpnText()
{
    return "client\ndev tun\nremote vpn.example.org 1194\ndhcp-option DNS 10.0.0.1\n";
}

QString ssLink()
{
    return "ss://" + QString::fromLatin1(QByteArray("aes-256-gcm:pw").toBase64(QByteArray::Base64UrlEncoding))
           + "@203.0.113.9:8388#Shadow";
}

quint16 crcOf(const QJsonObject &record)
{
    return qChecksum(QJsonDocument(record).toJson(QJsonDocument::Indented));
}

// The record as its kind reads and writes it.
QJsonObject modelView(const QJsonObject &record)
{
    switch (corvel::getConfigType(record)) {
    case ServerConfigType::ApiV2Free:
    case ServerConfigType::ApiV2Premium:
    case ServerConfigType::ApiV2ExternalPremium:
        return corvel::ApiV2ServerConfig::fromJson(record).toJson();
    case ServerConfigType::SelfHosted:
        return corvel::SelfHostedServerConfig::fromJson(record).toJson();
    case ServerConfigType::Native:
        return corvel::NativeServerConfig::fromJson(record).toJson();
    case ServerConfigType::ThirdParty:
        return corvel::ThirdPartyServerConfig::fromJson(record).toJson();
    default:
        return {};
    }
}

QJsonObject storedView(const SecureServersRepository &servers, const QString &id)
{
    if (const auto server = servers.apiV2Server(id))
        return server->toJson();
    if (const auto server = servers.selfHostedServer(id))
        return server->toJson();
    if (const auto server = servers.nativeServer(id))
        return server->toJson();
    if (const auto server = servers.thirdPartyServer(id))
        return server->toJson();
    return {};
}

// A different gateway record whose checksum is the same.
QJsonObject gatewayRecordWithCrc(quint16 crc, const QJsonObject &differentFrom)
{
    for (int i = 0;; ++i) {
        const QJsonObject candidate = gatewayRecord("Premium " + QString::number(i));
        if (crcOf(candidate) == crc && candidate != differentFrom)
            return candidate;
    }
}

} // namespace

class TestImportController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void importedRecordReadsBackEqual_data();
    void importedRecordReadsBackEqual();
    void sameGatewayRecordIsRefusedTheSecondTime();
    void gatewayRecordWithContainersIsStoredEachTime();
    void checksumCollisionIsNoDuplicate();
    void credentialsWithoutContainersAreStoredWithoutCrc();
    void recordWithoutAnythingToConnectIsRefused_data();
    void recordWithoutAnythingToConnectIsRefused();
    void failedStoreIsReportedAsFailure();
    void badInputStoresNothing_data();
    void badInputStoresNothing();
};

void TestImportController::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestImportController::importedRecordReadsBackEqual_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<ServerConfigType>("kind");
    QTest::addColumn<bool>("withCrc");

    QTest::newRow("key of a self-hosted server") << corvel::exportVpnKey(selfHostedRecord())
                                                 << ServerConfigType::SelfHosted << false;
    QTest::newRow("key of a server without SSH access") << corvel::exportVpnKey(nativeRecord())
                                                        << ServerConfigType::Native << false;
    QTest::newRow("vless link") << vlessLink() << ServerConfigType::ThirdParty << false;
    QTest::newRow("ss link") << ssLink() << ServerConfigType::ThirdParty << false;
    QTest::newRow("OpenVPN file") << openVpnText() << ServerConfigType::ThirdParty << false;
    QTest::newRow("gateway record") << QString::fromUtf8(QJsonDocument(gatewayRecord()).toJson())
                                    << ServerConfigType::ApiV2Premium << true;
    QTest::newRow("gateway key") << corvel::encodeVpnKey(QJsonDocument(gatewayRecord()).toJson(),
                                                         corvel::VpnKeyForm::Gateway)
                                 << ServerConfigType::ApiV2Premium << true;
}

void TestImportController::importedRecordReadsBackEqual()
{
    QFETCH(QString, input);
    QFETCH(ServerConfigType, kind);
    QFETCH(bool, withCrc);

    ImportFixture fixture;
    const corvel::ExtractedConfig extracted = fixture.controller->extractConfigFromData(input);
    QCOMPARE(extracted.errorCode, ErrorCode::NoError);

    QSignalSpy finished(fixture.controller.get(), &corvel::ImportController::importFinished);
    QSignalSpy failed(fixture.controller.get(), &corvel::ImportController::importErrorOccurred);
    fixture.controller->importConfig(extracted.config);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(failed.count(), 0);

    QJsonObject expected = extracted.config;
    if (withCrc)
        expected.insert("crc", int(crcOf(extracted.config)));

    fixture.reopen();
    QCOMPARE(fixture.servers->serversCount(), 1);
    const QString id = fixture.servers->serverIdAt(0);
    QCOMPARE(fixture.servers->serverConfigType(id), kind);
    const QJsonObject stored = storedView(*fixture.servers, id);
    QVERIFY(!stored.isEmpty());
    QCOMPARE(stored, modelView(expected));
}

void TestImportController::sameGatewayRecordIsRefusedTheSecondTime()
{
    ImportFixture fixture;
    const QString input = QString::fromUtf8(QJsonDocument(gatewayRecord()).toJson());
    QSignalSpy finished(fixture.controller.get(), &corvel::ImportController::importFinished);
    QSignalSpy failed(fixture.controller.get(), &corvel::ImportController::importErrorOccurred);

    fixture.controller->importConfig(fixture.controller->extractConfigFromData(input).config);
    fixture.controller->importConfig(fixture.controller->extractConfigFromData(input).config);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).value<ErrorCode>(), ErrorCode::ApiConfigAlreadyAdded);
    QCOMPARE(failed.at(0).at(1).toBool(), true);
    QCOMPARE(fixture.servers->serversCount(), 1);

    // A record passed in directly, without the text it came from, is judged by its content.
    fixture.controller->importConfig(gatewayRecord());
    fixture.controller->importConfig(gatewayRecord());
    QCOMPARE(finished.count(), 2);
    QCOMPARE(failed.count(), 2);
    QCOMPARE(fixture.servers->serversCount(), 2);
}

void TestImportController::gatewayRecordWithContainersIsStoredEachTime()
{
    ImportFixture fixture;
    QJsonObject record = gatewayRecord();
    record.insert("containers", QJsonArray{QJsonObject{{"container", "corvel-xray"}}});
    fixture.controller->importConfig(record);
    fixture.controller->importConfig(record);
    QCOMPARE(fixture.servers->serversCount(), 2);
    QVERIFY(!fixture.servers->apiV2Server(fixture.servers->serverIdAt(0))->crc);
}

void TestImportController::checksumCollisionIsNoDuplicate()
{
    ImportFixture fixture;
    const QJsonObject first = gatewayRecord();
    const QJsonObject second = gatewayRecordWithCrc(crcOf(first), first);
    QSignalSpy failed(fixture.controller.get(), &corvel::ImportController::importErrorOccurred);
    fixture.controller->importConfig(first);
    fixture.controller->importConfig(second);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(fixture.servers->serversCount(), 2);
    // Both keep the checksum they were imported with.
    QCOMPARE(fixture.servers->apiV2Server(fixture.servers->serverIdAt(1))->crc, int(crcOf(first)));
}

void TestImportController::credentialsWithoutContainersAreStoredWithoutCrc()
{
    ImportFixture fixture;
    const QJsonObject record{{"hostName", "203.0.113.30"}, {"userName", "u"}, {"password", "p"}, {"port", 22},
                             {"config_version", 2}};
    QSignalSpy finished(fixture.controller.get(), &corvel::ImportController::importFinished);
    fixture.controller->importConfig(record);
    QCOMPARE(finished.count(), 1);
    const auto stored = fixture.servers->selfHostedServer(fixture.servers->serverIdAt(0));
    QVERIFY(stored);
    QCOMPARE(stored->toJson().contains("crc"), false);
}

void TestImportController::recordWithoutAnythingToConnectIsRefused_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::newRow("empty") << QJsonObject();
    QTest::newRow("description only") << QJsonObject{{"description", "x"}};
    QTest::newRow("port as text") << QJsonObject{{"hostName", "h"}, {"userName", "u"}, {"password", "p"}, {"port", "22"}};
    QTest::newRow("fractional port") << QJsonObject{{"hostName", "h"}, {"userName", "u"}, {"password", "p"}, {"port", 22.5}};
    QTest::newRow("no password") << QJsonObject{{"hostName", "h"}, {"userName", "u"}, {"port", 22}};
    QTest::newRow("port beyond any integer")
        << QJsonObject{{"hostName", "h"}, {"userName", "u"}, {"password", "p"}, {"port", 1e300}};
}

void TestImportController::recordWithoutAnythingToConnectIsRefused()
{
    QFETCH(QJsonObject, record);
    ImportFixture fixture;
    QSignalSpy finished(fixture.controller.get(), &corvel::ImportController::importFinished);
    QSignalSpy failed(fixture.controller.get(), &corvel::ImportController::importErrorOccurred);
    fixture.controller->importConfig(record);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).value<ErrorCode>(), ErrorCode::ImportInvalidConfigError);
    QCOMPARE(failed.at(0).at(1).toBool(), false);
    QCOMPARE(fixture.servers->serversCount(), 0);
}

void TestImportController::failedStoreIsReportedAsFailure()
{
    // A credential store that cannot be reached: the encrypted list cannot be written.
    auto credentials = std::make_shared<MemoryCredentialStore>();
    credentials->setReadFailure(CredentialStore::Status::Error);
    credentials->setWriteFailure(CredentialStore::Status::Error);
    ImportFixture fixture(credentials);

    QSignalSpy finished(fixture.controller.get(), &corvel::ImportController::importFinished);
    QSignalSpy failed(fixture.controller.get(), &corvel::ImportController::importErrorOccurred);
    fixture.controller->importConfig(selfHostedRecord());
    QCOMPARE(finished.count(), 0);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).value<ErrorCode>(), ErrorCode::InternalError);
    QCOMPARE(fixture.servers->serversCount(), 0);
}

void TestImportController::badInputStoresNothing_data()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("10 MiB paste") << QString(10 << 20, 'x');
    const QByteArray forged = QByteArray("\x7F\xFF\xFF\xFF", 4) + QByteArray(32, '\x33');
    QTest::newRow("forged length") << "vpn://" + QString::fromLatin1(forged.toBase64(QByteArray::Base64UrlEncoding));
    const QByteArray bomb = qCompress(QByteArray(64 << 20, '{'), 9);
    QTest::newRow("zlib bomb") << "vpn://" + QString::fromLatin1(bomb.toBase64(QByteArray::Base64UrlEncoding));
    QTest::newRow("NUL bytes") << QString(4096, QChar(0));
    QTest::newRow("invalid UTF-8") << QString::fromUtf8("containers \xc3\x28\xa0\xa1");
    QTest::newRow("nested 10,000 deep") << "{\"containers\": " + QString(10000, '[') + QString(10000, ']') + "}";
}

void TestImportController::badInputStoresNothing()
{
    QFETCH(QString, input);
    ImportFixture fixture;
    const corvel::ExtractedConfig extracted = fixture.controller->extractConfigFromData(input);
    QCOMPARE(extracted.errorCode, ErrorCode::ImportInvalidConfigError);
    QVERIFY(extracted.config.isEmpty());
    // Even when a caller goes on with the empty record, nothing is stored.
    fixture.controller->importConfig(extracted.config);
    fixture.reopen();
    QCOMPARE(fixture.servers->serversCount(), 0);
}

QTEST_GUILESS_MAIN(TestImportController)
#include "tst_importcontroller.moc"
