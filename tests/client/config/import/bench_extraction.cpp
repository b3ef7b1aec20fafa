#include "client/config/import/configextractor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

#include "common/vpnkey/vpnkey.h"

namespace {

constexpr int kInputSize = (1 << 20) - 4096;

QString randomText(int size)
{
    QString text;
    text.reserve(size);
    QRandomGenerator generator(11);
    for (int i = 0; i < size; ++i)
        text += QChar('a' + generator.bounded(26));
    return text;
}

QString largeOpenVpnFile()
{
    QString text = "client\ndev tun\nremote vpn.example.org 1194\n";
    while (text.size() < kInputSize)
        text += "setenv comment " + randomText(60) + "\n";
    return text.left(kInputSize);
}

QString largeXrayDocument()
{
    QJsonArray rules;
    const QString filler = randomText(kInputSize - 2048);
    const QJsonObject vnext{{"address", "203.0.113.7"}, {"port", 443}, {"users", QJsonArray{QJsonObject{{"id", "u"}}}}};
    const QJsonObject document{
        {"inbounds", QJsonArray{}},
        {"outbounds", QJsonArray{QJsonObject{{"protocol", "vless"}, {"settings", QJsonObject{{"vnext", QJsonArray{vnext}}}}}}},
        {"routing", QJsonObject{{"comment", filler}}}};
    return QString::fromUtf8(QJsonDocument(document).toJson());
}

QString largeKey()
{
    // Random letters compress to about five eighths, so the key stays under the limit.
    const QJsonObject record{{"hostName", "203.0.113.7"},
                             {"containers", QJsonArray{QJsonObject{{"container", "corvel-xray"}}}},
                             {"description", randomText(kInputSize)}};
    return corvel::exportVpnKey(record);
}

} // namespace

class BenchExtraction : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void extractOneMebibyte_data();
    void extractOneMebibyte();
};

void BenchExtraction::extractOneMebibyte_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("OpenVPN file") << largeOpenVpnFile() << true;
    QTest::newRow("Xray document") << largeXrayDocument() << true;
    QTest::newRow("vpn:// key") << largeKey() << true;
    QTest::newRow("unrecognised text") << randomText(kInputSize) << false;
}

void BenchExtraction::extractOneMebibyte()
{
    QFETCH(QString, data);
    QFETCH(bool, accepted);
    const corvel::ConfigExtractor extractor([] { return QStringLiteral("Server 1"); });
    QVERIFY(data.toUtf8().size() <= (1 << 20));
    corvel::ExtractedConfig result;
    QBENCHMARK {
        result = extractor.extractFromData(data, QString());
    }
    QCOMPARE(result.errorCode == corvel::ErrorCode::NoError, accepted);
}

QTEST_GUILESS_MAIN(BenchExtraction)
#include "bench_extraction.moc"
