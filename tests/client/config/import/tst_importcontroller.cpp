/*
 * Drives the import controller from input to stored server. extractConfigFromData turns a text,
 * link or key into a record, importConfig stores the record and answers with importFinished or
 * importErrorOccurred, and the tests then read the repository of the fixture. They cover which
 * kind a record becomes, when a gateway record counts as a duplicate, and that bad or oversized
 * input is refused within fixed CPU and memory limits. The signal spies have to exist before the
 * import they count, since a spy sees only what is emitted after it connects.
 */
#include "importfixture.h"
#include "resourceprobe.h"

#include "client/config/import/configformat.h"
#include "common/model/apiv2serverconfig.h"
#include "common/model/nativeserverconfig.h"
#include "common/model/selfhostedserverconfig.h"
#include "common/model/serverconfigtype.h"
#include "common/model/thirdpartyserverconfig.h"
#include "common/vpnkey/vpnkey.h"
#include "tests/support/sourcepath.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using corvel::ErrorCode;
using corvel::ServerConfigType;

namespace {

// Login data and containers together make this record the SelfHosted kind; nativeRecord is derived
// from it by taking the login away.
QJsonObject selfHostedRecord()
{
    return QJsonObject{{"hostName", "203.0.113.20"}, {"userName", "root"}, {"password", "secret"}, {"port", 22},
                       {"containers", QJsonArray{QJsonObject{{"container", "corvel-xray"}}}},
                       {"defaultContainer", "corvel-xray"}, {"description", "Mine"}};
}

// Without user name, password and port the same record is expected to be of the Native kind.
QJsonObject nativeRecord()
{
    QJsonObject record = selfHostedRecord();
    record.remove("userName");
    record.remove("password");
    record.remove("port");
    return record;
}

// The name is a parameter so that gatewayRecordWithCrc can vary the content, and with it the
// checksum, without touching the fields that make this a gateway record.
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

// The lines "client" and "dev tun" are both needed for the text to be recognised as OpenVPN.
QString openVpnText()
{
    return "client\ndev tun\nremote vpn.example.org 1194\ndhcp-option DNS 10.0.0.1\n";
}

// Only method and password are encoded; host, port and name stay readable. The 14 bytes become 20
// characters, the last of them a padding "=", so the row also covers a link with padding.
QString ssLink()
{
    return "ss://" + QString::fromLatin1(QByteArray("aes-256-gcm:pw").toBase64(QByteArray::Base64UrlEncoding))
           + "@203.0.113.9:8388#Shadow";
}

// The indented form is part of the definition: the compact form of the same record gives other
// bytes and so another checksum. The order in which keys were inserted does not matter, because
// QJsonObject keeps them sorted.
quint16 crcOf(const QJsonObject &record)
{
    return qChecksum(QJsonDocument(record).toJson(QJsonDocument::Indented));
}

// The record as its kind reads and writes it.
QJsonObject modelView(const QJsonObject &record)
{
    // Passing the expected record through its model class applies the same reading and writing
    // that the stored one goes through, so a field the model does not keep is not reported as a
    // difference. A kind without a case gives an empty object.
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

// Asks the typed getters in turn and takes the first that has a server for this id. An id that
// none of them knows gives an empty object, which callers have to check for.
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
    // A plain search over "Premium 0", "Premium 1" and so on. The checksum has 65536 possible
    // values, so with an even spread a match takes about that many tries; the loop has no other
    // end.
    for (int i = 0;; ++i) {
        const QJsonObject candidate = gatewayRecord("Premium " + QString::number(i));
        if (crcOf(candidate) == crc && candidate != differentFrom)
            return candidate;
    }
}

// A key of a self-hosted record with a proxy document whose VLESS user id is given.
QString keyWithVlessUser(const QString &id)
{
    const QJsonObject vnext{{"address", "203.0.113.2"}, {"port", 443},
                            {"users", QJsonArray{QJsonObject{{"id", id}, {"encryption", "none"}}}}};
    const QJsonObject outbound{{"protocol", "vless"}, {"settings", QJsonObject{{"vnext", QJsonArray{vnext}}}}};
    const QJsonObject document{{"inbounds", QJsonArray{}}, {"outbounds", QJsonArray{outbound}}};
    // The proxy document is stored as text inside the record, not as a nested object, so its user
    // id is only seen by code that parses last_config again.
    const QJsonObject xray{{"last_config", QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact))}};
    QJsonObject record = selfHostedRecord();
    // Replaces the container list of selfHostedRecord, whose entry has no proxy document.
    record.insert("containers", QJsonArray{QJsonObject{{"container", "corvel-xray"}, {"xray", xray}}});
    return corvel::exportVpnKey(record);
}

// A reproducer kept with the fuzzing corpus of the parser it feeds.
QString corpusText(const QString &name)
{
    // Stops the whole run if the file is missing. An empty text in its place could be refused as
    // well, and the row would pass without ever having tested its input.
    QFile file(sourceFilePath(QStringLiteral("tests/fuzz/corpus/") + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing corpus file %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

// A gateway record nested `depth` levels deep below "auth_data".
QJsonObject nestedGatewayRecord(int depth)
{
    // Starts with one empty array and wraps it depth - 1 times. The record and "auth_data" add two
    // more levels, so a depth of 62 gives a record nested 64 deep.
    QJsonArray nested;
    for (int level = 1; level < depth; ++level) {
        QJsonArray outer;
        outer.append(nested);
        nested = outer;
    }
    QJsonObject record = gatewayRecord();
    record.insert("auth_data", QJsonObject{{"api_key", "key-1"}, {"nested", nested}});
    return record;
}

// Bad input must end quickly and in little memory, also on a slow machine.
constexpr qint64 kMaxCpuMilliseconds = 2000;
// 65536 KiB. The 64 MiB that the "zlib bomb" row unpacks to would use this up alone, so a full
// unpacking cannot pass.
constexpr qint64 kMaxAddedPeakKiB = 64 * 1024;

} // namespace

// Each test creates its own ImportFixture, so the server counts below start from zero in every
// test and every data row.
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
    void samePasteWithALineBreakIsADuplicate();
    void directRecordBeyondBoundsIsRefused_data();
    void directRecordBeyondBoundsIsRefused();
    void nestedRecordsAreStoredCompact();
};

void TestImportController::initTestCase()
{
    // Redirects the standard locations to test folders, so that nothing is written among the
    // user's own files. QtTest calls this slot before the others, hence before the first fixture
    // exists.
    QStandardPaths::setTestModeEnabled(true);
}

void TestImportController::importedRecordReadsBackEqual_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<ServerConfigType>("kind");
    // True for the gateway rows, the only ones here whose stored record gains a "crc".
    QTest::addColumn<bool>("withCrc");

    QTest::newRow("key of a self-hosted server") << corvel::exportVpnKey(selfHostedRecord())
                                                 << ServerConfigType::SelfHosted << false;
    QTest::newRow("key of a server without SSH access") << corvel::exportVpnKey(nativeRecord())
                                                        << ServerConfigType::Native << false;
    QTest::newRow("key of a self-hosted server with a proxy document")
        << keyWithVlessUser("1b7f4d4e-8c1e-4b5e-9a7e-000000000000") << ServerConfigType::SelfHosted << false;
    QTest::newRow("vless link") << vlessLink() << ServerConfigType::ThirdParty << false;
    QTest::newRow("ss link") << ssLink() << ServerConfigType::ThirdParty << false;
    QTest::newRow("OpenVPN file") << openVpnText() << ServerConfigType::ThirdParty << false;
    QTest::newRow("gateway record") << QString::fromUtf8(QJsonDocument(gatewayRecord()).toJson())
                                    << ServerConfigType::ApiV2Premium << true;
    // The same gateway record as in the row above, but wrapped in a key, so both ways in must lead
    // to the same kind and to a checksum.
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

    // Connected after the extraction, so the counts cover importConfig alone.
    QSignalSpy finished(fixture.controller.get(), &corvel::ImportController::importFinished);
    QSignalSpy failed(fixture.controller.get(), &corvel::ImportController::importErrorOccurred);
    fixture.controller->importConfig(extracted.config);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(failed.count(), 0);

    // Built from the extracted record and not from the row's source, because the extraction may
    // add fields. The checksum is taken over the record before "crc" is inserted, so it never
    // covers itself.
    QJsonObject expected = extracted.config;
    if (withCrc)
        expected.insert("crc", int(crcOf(extracted.config)));

    fixture.reopen();
    QCOMPARE(fixture.servers->serversCount(), 1);
    const QString id = fixture.servers->serverIdAt(0);
    QCOMPARE(fixture.servers->serverConfigType(id), kind);
    const QJsonObject stored = storedView(*fixture.servers, id);
    // storedView and modelView both fall back to an empty object; without this check two empty
    // ones would compare equal and the test would pass.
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
    // The second argument is true for a duplicate; recordWithoutAnythingToConnectIsRefused expects
    // false for an invalid record.
    QCOMPARE(failed.at(0).at(1).toBool(), true);
    QCOMPARE(fixture.servers->serversCount(), 1);

    // A record passed in directly, without the text it came from, is judged by its content.
    fixture.controller->importConfig(gatewayRecord());
    // The record extracted from the text counts as a different one, so the first direct import is
    // stored and only this repetition is refused. That brings the totals to 2 finished, 2 failed
    // and 2 servers.
    fixture.controller->importConfig(gatewayRecord());
    QCOMPARE(finished.count(), 2);
    QCOMPARE(failed.count(), 2);
    QCOMPARE(fixture.servers->serversCount(), 2);
}

void TestImportController::gatewayRecordWithContainersIsStoredEachTime()
{
    ImportFixture fixture;
    QJsonObject record = gatewayRecord();
    // The containers are the only difference from the record that is refused the second time
    // above. With them no checksum is stored, so there is nothing to recognise a repetition by.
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
    // Same 16-bit checksum, different name. An equal checksum alone must not lose the user a
    // server, so the contents have to be compared as well.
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
    // A config_version without gateway data does not make this a gateway record: it is stored as
    // self-hosted and gets no checksum.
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
    // Differs from a usable record only in the type of the port, so a number written as text is
    // not converted.
    QTest::newRow("port as text") << QJsonObject{{"hostName", "h"}, {"userName", "u"}, {"password", "p"}, {"port", "22"}};
    QTest::newRow("fractional port") << QJsonObject{{"hostName", "h"}, {"userName", "u"}, {"password", "p"}, {"port", 22.5}};
    QTest::newRow("no password") << QJsonObject{{"hostName", "h"}, {"userName", "u"}, {"port", 22}};
    // JSON numbers are held as doubles, and converting one that does not fit into an integer type
    // is undefined in C++, so the range has to be checked before the conversion.
    QTest::newRow("port beyond any integer")
        << QJsonObject{{"hostName", "h"}, {"userName", "u"}, {"password", "p"}, {"port", 1e300}};
    // Gateway keys that name no service: no server, and no checksum would
    // ever find them again.
    QTest::newRow("gateway key with only account data")
        << QJsonObject{{"config_version", 2}, {"auth_data", QJsonObject{{"api_key", "key-1"}}}};
    QTest::newRow("gateway key of an unknown service")
        << QJsonObject{{"config_version", 2}, {"name", "N"}, {"api_config", QJsonObject{{"service_type", "other"}}},
                       {"auth_data", QJsonObject{{"api_key", "key-1"}}}};
}

void TestImportController::recordWithoutAnythingToConnectIsRefused()
{
    QFETCH(QJsonObject, record);
    ImportFixture fixture;
    QSignalSpy finished(fixture.controller.get(), &corvel::ImportController::importFinished);
    QSignalSpy failed(fixture.controller.get(), &corvel::ImportController::importErrorOccurred);
    // Imported twice to show that a refusal leaves nothing behind: both calls fail, and no server
    // is stored.
    fixture.controller->importConfig(record);
    fixture.controller->importConfig(record);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(failed.count(), 2);
    QCOMPARE(failed.at(0).at(0).value<ErrorCode>(), ErrorCode::ImportInvalidConfigError);
    QCOMPARE(failed.at(0).at(1).toBool(), false);
    QCOMPARE(fixture.servers->serversCount(), 0);
    // Extracted from its text (a pasted record, or the key of one), it is refused at once.
    const QString text = QString::fromUtf8(QJsonDocument(record).toJson());
    // Only texts that are recognised as this format get as far as the check of the record. The
    // rows "empty", "description only" and "no password" carry none of its marks and are skipped
    // here.
    if (corvel::checkConfigFormat(text) == corvel::ConfigFormat::Corvel) {
        for (const QString &input : {text, corvel::encodeVpnKey(text.toUtf8(), corvel::VpnKeyForm::Gateway)})
            QCOMPARE(fixture.controller->extractConfigFromData(input).errorCode, ErrorCode::ImportInvalidConfigError);
    }
}

void TestImportController::failedStoreIsReportedAsFailure()
{
    // A credential store that cannot be reached: the encrypted list cannot be written.
    auto credentials = std::make_shared<MemoryCredentialStore>();
    // The faults are set before the fixture receives the store, so they hold from its first access
    // on.
    credentials->setReadFailure(MemoryCredentialStore::Fault::Refused);
    credentials->setWriteFailure(MemoryCredentialStore::Fault::Refused);
    ImportFixture fixture(credentials);

    QSignalSpy finished(fixture.controller.get(), &corvel::ImportController::importFinished);
    QSignalSpy failed(fixture.controller.get(), &corvel::ImportController::importErrorOccurred);
    fixture.controller->importConfig(selfHostedRecord());
    QCOMPARE(finished.count(), 0);
    QCOMPARE(failed.count(), 1);
    // The record itself is valid, so the error must not blame the input as
    // ImportInvalidConfigError would.
    QCOMPARE(failed.at(0).at(0).value<ErrorCode>(), ErrorCode::InternalError);
    QCOMPARE(fixture.servers->serversCount(), 0);
}

void TestImportController::badInputStoresNothing_data()
{
    QTest::addColumn<QString>("input");
    // 10 << 20 is 10,485,760 characters, none of which hints at a format.
    QTest::newRow("10 MiB paste") << QString(10 << 20, 'x');
    // The first four bytes stand where qCompress puts the uncompressed size, high byte first:
    // 2,147,483,647. Whoever allocates that much on the word of the header fails the memory limit;
    // the 32 bytes behind it are no zlib stream.
    const QByteArray forged = QByteArray("\x7F\xFF\xFF\xFF", 4) + QByteArray(32, '\x33');
    QTest::newRow("forged length") << "vpn://" + QString::fromLatin1(forged.toBase64(QByteArray::Base64UrlEncoding));
    // 64 MiB of one repeated character shrink to roughly a thousandth, so a limit on the length of
    // the key does not help; the output has to be bounded while it is unpacked.
    const QByteArray bomb = qCompress(QByteArray(64 << 20, '{'), 9);
    QTest::newRow("zlib bomb") << "vpn://" + QString::fromLatin1(bomb.toBase64(QByteArray::Base64UrlEncoding));
    QTest::newRow("NUL bytes") << QString(4096, QChar(0));
    // The word "containers" gets this past the format check, so it is the JSON parsing behind it
    // that must cope with the broken bytes.
    QTest::newRow("invalid UTF-8") << QString::fromUtf8("containers \xc3\x28\xa0\xa1");
    QTest::newRow("nested 10,000 deep") << "{\"containers\": " + QString(10000, '[') + QString(10000, ']') + "}";
    QTest::newRow("forged length, garbage stream") << corpusText("vpnkey/forged-length-garbage.key");
    QTest::newRow("zlib bomb of spaces") << corpusText("vpnkey/zlib-bomb.key");
    QTest::newRow("200 KB nested Xray text") << corpusText("xray_json/nested-arrays-200k.json");
    QTest::newRow("42 KB nested Xray file") << corpusText("import_file/nested-arrays-42k.json");
    QTest::newRow("small key of a 2 MB nested record") << corpusText("vpnkey/nested-record.key");
    QTest::newRow("small key of a 15 MB OpenVPN text") << corpusText("vpnkey/openvpn-script-lines.key");
    // 64 arrays inside one object make 65 levels, one more than the deepest record that
    // directRecordBeyondBoundsIsRefused_data expects to be stored.
    QTest::newRow("nested 65 deep") << "{\"containers\": " + QString(64, '[') + QString(64, ']') + "}";
    // A key is held to the rules a link is.
    QTest::newRow("key whose proxy document's user id is no UUID") << keyWithVlessUser("drEwvgYhS15C");
    QJsonObject named = selfHostedRecord();
    named.insert("description", "Mine,vless://c1f2a3b4-5d6e-4f70-8a9b-0c1d2e3f4a5b@203.0.113.2:443");
    QTest::newRow("key whose name holds a link") << corvel::exportVpnKey(named);
}

void TestImportController::badInputStoresNothing()
{
    QFETCH(QString, input);
    ImportFixture fixture;
    QSignalSpy failed(fixture.controller.get(), &corvel::ImportController::importErrorOccurred);

    // Started after the fixture and the spy are set up, so that their cost is not charged to the
    // import.
    ResourceProbe probe;
    QVERIFY2(probe.start(), "the peak memory mark of this process cannot be reset");
    const corvel::ExtractedConfig extracted = fixture.controller->extractConfigFromData(input);
    // Even when a caller goes on with the empty record, nothing is stored.
    fixture.controller->importConfig(extracted.config);
    // Both values are taken before the message and the checks below, which use time and memory of
    // their own.
    const qint64 cpuMilliseconds = probe.cpuMilliseconds();
    const qint64 addedPeakKiB = probe.addedPeakKiB();
    qInfo("%lld ms of CPU time, %lld KiB added to the peak", cpuMilliseconds, addedPeakKiB);

    QCOMPARE(extracted.errorCode, ErrorCode::ImportInvalidConfigError);
    QVERIFY(extracted.config.isEmpty());
    // The extraction reports its failure only through the returned errorCode; the single signal
    // comes from importing the empty record.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).value<ErrorCode>(), ErrorCode::ImportInvalidConfigError);
    QVERIFY2(cpuMilliseconds < kMaxCpuMilliseconds, qPrintable(QString::number(cpuMilliseconds) + " ms"));
    QVERIFY2(addedPeakKiB < kMaxAddedPeakKiB, qPrintable(QString::number(addedPeakKiB) + " KiB"));
    fixture.reopen();
    QCOMPARE(fixture.servers->serversCount(), 0);
}

void TestImportController::samePasteWithALineBreakIsADuplicate()
{
    ImportFixture fixture;
    const QString key = corvel::encodeVpnKey(QJsonDocument(gatewayRecord()).toJson(), corvel::VpnKeyForm::Gateway);
    QSignalSpy finished(fixture.controller.get(), &corvel::ImportController::importFinished);
    QSignalSpy failed(fixture.controller.get(), &corvel::ImportController::importErrorOccurred);

    fixture.controller->importConfig(fixture.controller->extractConfigFromData(key).config);
    // If the blank and the line break were kept with the key, the record would differ from the
    // first one and be stored as a second server.
    fixture.controller->importConfig(fixture.controller->extractConfigFromData(" " + key + "\r\n").config);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).value<ErrorCode>(), ErrorCode::ApiConfigAlreadyAdded);
    QCOMPARE(fixture.servers->serversCount(), 1);
    // What is kept is the key itself.
    const auto stored = fixture.servers->apiV2Server(fixture.servers->serverIds().at(0));
    QVERIFY(stored);
    QCOMPARE(stored->toJson().value("api_config").toObject().value("vpn_key").toString(), key);
}

void TestImportController::directRecordBeyondBoundsIsRefused_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<bool>("stored");
    // The argument counts only the arrays: 62 of them plus the record and "auth_data" make 64
    // levels, the last depth that is accepted.
    QTest::newRow("nested 64 deep") << nestedGatewayRecord(62) << true;
    QTest::newRow("nested 65 deep") << nestedGatewayRecord(63) << false;
    QTest::newRow("nested 1,000 deep") << nestedGatewayRecord(1000) << false;
    QJsonArray wide;
    // Flat but wide: about 2 MB in compact form. Indented, every number gets its own line with 12
    // spaces in front, which makes nearly 6 MB. A size check on the compact form would therefore
    // miss this record.
    for (int i = 0; i < 300000; ++i)
        wide.append(i);
    QJsonObject wideRecord = gatewayRecord();
    wideRecord.insert("auth_data", QJsonObject{{"api_key", "key-1"}, {"wide", wide}});
    QTest::newRow("indented form over the input limit") << wideRecord << false;
}

// A record handed over by a caller, not extracted from a text: the checksum
// writes it indented, so the same bounds hold.
void TestImportController::directRecordBeyondBoundsIsRefused()
{
    QFETCH(QJsonObject, record);
    QFETCH(bool, stored);
    ImportFixture fixture;
    QSignalSpy failed(fixture.controller.get(), &corvel::ImportController::importErrorOccurred);

    ResourceProbe probe;
    QVERIFY(probe.start());
    // Goes straight to importConfig, so the limits of extractConfigFromData cannot help here.
    fixture.controller->importConfig(record);
    QVERIFY2(probe.cpuMilliseconds() < kMaxCpuMilliseconds, "took too long");
    QVERIFY2(probe.addedPeakKiB() < kMaxAddedPeakKiB, "took too much memory");

    // Exactly one outcome per row: either a stored server and no error, or one error and no
    // server.
    QCOMPARE(fixture.servers->serversCount(), stored ? 1 : 0);
    QCOMPARE(failed.count(), stored ? 0 : 1);
    if (!stored)
        QCOMPARE(failed.at(0).at(0).value<ErrorCode>(), ErrorCode::ImportInvalidConfigError);
}

// The stored list and the imported documents in it are written without
// indentation, so a record costs its own size on every later save.
void TestImportController::nestedRecordsAreStoredCompact()
{
    ImportFixture fixture;
    // Cuts each run of 1000 brackets down to 20, so the text stays within the accepted depth while
    // its many arrays remain; indentation would inflate them most.
    const QString xray = corpusText("xray_json/nested-arrays-200k.json")
                             .replace(QString(1000, '['), QString(20, '['))
                             .replace(QString(1000, ']'), QString(20, ']'));
    const corvel::ExtractedConfig extracted = fixture.controller->extractConfigFromData(xray);
    QCOMPARE(extracted.errorCode, ErrorCode::NoError);
    const QString lastConfig = extracted.config["containers"][0]["xray"]["last_config"].toString();
    // The embedded document has to be compact already after the extraction. Inside the stored list
    // its line breaks would be escaped, so the last check of this test could not see them.
    QCOMPARE(lastConfig.toUtf8(), QJsonDocument::fromJson(xray.toUtf8()).toJson(QJsonDocument::Compact));

    fixture.controller->importConfig(extracted.config);
    QCOMPARE(fixture.servers->serversCount(), 1);
    // Reads the raw setting, because a parsed list would no longer show how it was written.
    const QByteArray storedList = fixture.settings->value("Servers/serversList").toByteArray();
    // Without the spaces of the room the stored text keeps behind the array.
    const QByteArray records = storedList.trimmed();
    // Some growth over the input is expected, since the quotes of the embedded document are
    // escaped and the record adds its own fields; twice the size leaves room for that but not for
    // indentation.
    QVERIFY2(records.size() < 2 * xray.size(), qPrintable(QString::number(records.size())));
    // A line break followed by four spaces is how QJsonDocument's indented form begins a nested
    // line, so this covers the list itself.
    QVERIFY(!storedList.contains("\n    "));
}

QTEST_GUILESS_MAIN(TestImportController)
#include "tst_importcontroller.moc"
