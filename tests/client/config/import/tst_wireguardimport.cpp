/*
 * Tests the import step for WireGuard records, which are JSON objects with a list of containers.
 * One group checks which records count as WireGuard family, another which defaults
 * processNativeWireGuardConfig adds to the client part of a container. The last test takes apart
 * the junk tag that those defaults store under I1 and checks it as DNS wire data.
 */
#include "client/config/import/wireguardimport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

class TestWireGuardImport : public QObject
{
    Q_OBJECT

private slots:
    void wireGuardFamily_data();
    void wireGuardFamily();
    void obfuscationDefaults();
    void recordWithoutContainersIsKept();
    void junkTagIsADnsAnswer();
};

void TestWireGuardImport::wireGuardFamily_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<bool>("family");
    const auto withContainer = [](const char *id) {
        return QJsonObject{{"containers", QJsonArray{QJsonObject{{"container", id}}}}};
    };
    QTest::newRow("wireguard container") << withContainer("corvel-wireguard") << true;
    QTest::newRow("cwg container") << withContainer("corvel-cwg") << true;
    QTest::newRow("cwg2 container") << withContainer("corvel-cwg2") << true;
    QTest::newRow("default container only") << QJsonObject{{"defaultContainer", "corvel-cwg"}} << true;
    // The match must not stop at the first list entry, which is of another kind here.
    QTest::newRow("second container") << QJsonObject{{"containers", QJsonArray{QJsonObject{{"container", "corvel-xray"}},
                                                                               QJsonObject{{"container", "corvel-wireguard"}}}}}
                                      << true;
    QTest::newRow("openvpn") << withContainer("corvel-openvpn") << false;
    // Ids are matched with their prefix, so the bare protocol name does not count.
    QTest::newRow("unknown id") << withContainer("wireguard") << false;
    QTest::newRow("empty") << QJsonObject() << false;
}

void TestWireGuardImport::wireGuardFamily()
{
    QFETCH(QJsonObject, record);
    QFETCH(bool, family);
    QCOMPARE(corvel::hasWireGuardFamilyContainer(record), family);
}

void TestWireGuardImport::obfuscationDefaults()
{
    const QJsonObject clientPart{{"config", "[Interface]"}, {"port", "51820"}};
    // last_config holds a JSON document as a string inside the outer JSON, so the test serializes
    // it here and has to parse it again from the result.
    const QJsonObject wireguard{{"last_config", QString::fromUtf8(QJsonDocument(clientPart).toJson())}};
    const QJsonObject record{
        {"containers", QJsonArray{QJsonObject{{"container", "corvel-wireguard"}, {"wireguard", wireguard}}}},
        {"hostName", "h"}};

    const QJsonObject result = corvel::processNativeWireGuardConfig(record);
    QCOMPARE(result.value("hostName").toString(), QString("h"));
    const QJsonObject entry = result.value("containers").toArray().at(0).toObject();
    QCOMPARE(entry.value("container").toString(), QString("corvel-wireguard"));
    const QJsonObject part =
        QJsonDocument::fromJson(entry.value("wireguard").toObject().value("last_config").toString().toUtf8()).object();
    QCOMPARE(part.value("config").toString(), QString("[Interface]"));
    // Jc may be any of three values, so the test accepts the set and not one number.
    QVERIFY(QStringList({"4", "5", "6"}).contains(part.value("Jc").toString()));
    // The parameters must be JSON strings: toString() on a JSON number returns an empty string and
    // the comparison would fail.
    QCOMPARE(part.value("Jmin").toString(), QString("10"));
    QCOMPARE(part.value("Jmax").toString(), QString("50"));
    for (const char *key : {"S1", "S2", "S3", "S4"})
        QCOMPARE(part.value(key).toString(), QString("0"));
    QCOMPARE(part.value("H4").toString(), QString("4"));
    QCOMPARE(part.value("I1").toString(), corvel::wireGuardDnsJunkTag());
    // This one is a real JSON boolean; the string "true" would not compare equal.
    QCOMPARE(part.value("isObfuscationEnabled"), QJsonValue(true));
}

void TestWireGuardImport::recordWithoutContainersIsKept()
{
    // With no containers there is nothing to fill in, and the record must come back equal, without
    // an added empty list.
    const QJsonObject record{{"hostName", "h"}};
    QCOMPARE(corvel::processNativeWireGuardConfig(record), record);
}

void TestWireGuardImport::junkTagIsADnsAnswer()
{
    const QString tag = corvel::wireGuardDnsJunkTag();
    QVERIFY(tag.startsWith("<r 2><b 0x"));
    QVERIFY(tag.endsWith(">"));
    // The prefix checked above is 10 characters long; taking 11 off the size also drops the
    // closing bracket, which leaves only hex digits.
    const QByteArray body = QByteArray::fromHex(tag.mid(10, tag.size() - 11).toLatin1());
    // A DNS header has 12 bytes and the hex starts after its 2-byte ID: flags 8580 (an
    // authoritative response), one question, one answer and no further records.
    QCOMPARE(body.left(10), QByteArray::fromHex("85800001000100000000"));
    // The answer: pointer to the question, A, IN, TTL 4186, 4 bytes, 77.88.55.55.
    QCOMPARE(body.right(16), QByteArray::fromHex("c00c00010001" "0000105a" "0004" "4d583737"));
    // 26 is the 10 header bytes plus the 16 answer bytes. The question ends with the zero byte
    // that closes the name, then type A and class IN. The answer's pointer c00c means offset 12,
    // where the question starts once the ID is counted.
    const QByteArray question = body.mid(10, body.size() - 26);
    QVERIFY(question.endsWith(QByteArray::fromHex("0000010001")));
}

QTEST_APPLESS_MAIN(TestWireGuardImport)
#include "tst_wireguardimport.moc"
