/*
 * Checks that a key is built for the premium service types but not for free or self-hosted
 * records, and that its fields survive the way back. The round trip takes the key apart by hand,
 * with base64, a four-byte header and qUncompress, and also reads it through decodeVpnKey().
 */
#include "common/model/gatewayvpnkey.h"
#include "common/vpnkey/vpnkey.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// The top-level hostName is there to be left out of the key, and the quote inside api_key shows
// whether the writer escapes strings.
QJsonObject gatewayRecord(const QString &serviceType, const QString &name)
{
    return QJsonObject{{"config_version", 2},
                       {"name", name},
                       {"description", "d"},
                       {"hostName", "not in the key"},
                       {"api_config", QJsonObject{{"service_type", serviceType}, {"service_protocol", "vless"},
                                                  {"user_country_code", "DE"}, {"vpn_key", ""}}},
                       {"auth_data", QJsonObject{{"api_key", "k\"ey"}}}};
}

} // namespace

// The backend record's key writer and the key reader agree on the layout.
class TestGatewayVpnKey : public QObject
{
    Q_OBJECT

private slots:
    void onlyPremiumKindsGetAKey_data();
    void onlyPremiumKindsGetAKey();
    void keyReadsBackToTheRecordsFields();
};

void TestGatewayVpnKey::onlyPremiumKindsGetAKey_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<bool>("hasKey");
    QTest::newRow("corvel-premium") << gatewayRecord("corvel-premium", "n") << true;
    QTest::newRow("external-premium") << gatewayRecord("external-premium", "n") << true;
    QTest::newRow("corvel-free") << gatewayRecord("corvel-free", "n") << false;
    // Has no api_config and so no service type to judge by.
    QTest::newRow("self-hosted") << QJsonObject{{"hostName", "h"}, {"userName", "u"}, {"password", "p"}, {"port", 22}}
                                 << false;
}

void TestGatewayVpnKey::onlyPremiumKindsGetAKey()
{
    QFETCH(QJsonObject, record);
    QFETCH(bool, hasKey);
    QCOMPARE(!corvel::buildVpnKeyForApiConfig(record).isEmpty(), hasKey);
}

void TestGatewayVpnKey::keyReadsBackToTheRecordsFields()
{
    const QString key = corvel::buildVpnKeyForApiConfig(gatewayRecord("corvel-premium", QString::fromUtf8("Zürich")));
    const QByteArray bytes = QByteArray::fromBase64(key.mid(6).toLatin1(), QByteArray::Base64UrlEncoding);
    // The length 4 is needed because the literal starts with NUL. qUncompress takes these bytes as
    // a big-endian size hint of 255 and grows its buffer if the payload is longer.
    QCOMPARE(bytes.left(4), QByteArray("\x00\x00\x00\xFF", 4));
    // Packing the payload again must give the identical key, which ties the writer to the
    // encoder's Gateway form byte for byte.
    QCOMPARE(key, corvel::encodeVpnKey(qUncompress(bytes), corvel::VpnKeyForm::Gateway));

    const QByteArray payload = corvel::decodeVpnKey(key).payload;
    // Checks the raw text, since a parser would hide the difference: QJsonDocument writes ü as
    // UTF-8, not as this escape.
    QVERIFY(payload.contains(R"("name": "Z\u00fcrich")"));
    const QJsonObject decoded = QJsonDocument::fromJson(payload).object();
    QCOMPARE(decoded.value("name").toString(), QString::fromUtf8("Zürich"));
    QCOMPARE(decoded.value("config_version").toInt(), 2);
    QCOMPARE(decoded.value("auth_data").toObject().value("api_key").toString(), QString("k\"ey"));
    QCOMPARE(decoded.value("api_config").toObject().value("user_country_code").toString(), QString("DE"));
    QVERIFY(!decoded.contains("hostName"));
}

QTEST_APPLESS_MAIN(TestGatewayVpnKey)
#include "tst_gatewayvpnkey.moc"
