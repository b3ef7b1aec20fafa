/*
 * Measures how long ConfigExtractor takes on large inputs, none above 1 MiB, both accepted and
 * refused. The generators build the texts in the data function, outside the timed part; the
 * benchmark then checks the size, times the extraction and compares the outcome with the row's
 * expectation.
 */
#include "client/config/import/configextractor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

#include "common/vpnkey/vpnkey.h"

namespace {

// Stays 4096 below 1 MiB, 1,044,480 characters, to leave room for the JSON around a filler.
constexpr int kInputSize = (1 << 20) - 4096;

// The fixed seed gives the same letters for the same size on each call, so runs stay comparable.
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
    // Cuts the last line short to hit the size exactly.
    return text.left(kInputSize);
}

QString largeXrayDocument()
{
    QJsonArray rules;
    const QString filler = randomText(kInputSize - 2048);
    const QJsonObject vnext{{"address", "203.0.113.7"}, {"port", 443}, {"users", QJsonArray{QJsonObject{{"id", "b831381d-6324-4d53-ad4f-8cda48b30811"}}}}};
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

// One script line after another: each is judged and few are shown.
QString scriptLinesOpenVpnFile()
{
    QString text = "client\ndev tun\nremote vpn.example.org 1194\n";
    // A line is five characters, so stopping within five of the target keeps the last one from
    // passing it; that makes 208,887 script lines.
    while (text.size() < kInputSize - 5)
        text += "up a\n";
    return text;
}

// A key of a few KB whose payload inflates to millions of script lines.
QString scriptLinesKey()
{
    QByteArray text = "client\ndev tun\nremote vpn.example.org 1194\n";
    // Three million lines of five bytes are 15 MB, but such repetition compresses to very little,
    // so the key itself passes the size check.
    text += QByteArray("up a\n").repeated(3000000);
    return corvel::encodeVpnKey(text, corvel::VpnKeyForm::Export);
}

QString nestedXrayDocument()
{
    // The blocks lie side by side in the rules array, so the depth is about 1000 while the length
    // is 100 times 2000 characters.
    const QString block = QString(1000, '[') + QString(1000, ']');
    QStringList blocks;
    for (int i = 0; i < 100; ++i)
        blocks << block;
    return R"({"inbounds":[],"outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":"203.0.113.7",)"
           R"("port":443,"users":[{"id":"b831381d-6324-4d53-ad4f-8cda48b30811"}]}]}}],"routing":{"rules":[)"
           + blocks.join(',') + "]}}";
}

} // namespace

class BenchExtraction : public QObject
{
    Q_OBJECT

private slots:
    // Redirects the standard paths to test folders before a row runs, keeping the user's own
    // folders out of it.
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
    QTest::newRow("OpenVPN file of script lines") << scriptLinesOpenVpnFile() << true;
    QTest::newRow("key of a 15 MB OpenVPN text") << scriptLinesKey() << false;
    QTest::newRow("200 KB nested Xray document") << nestedXrayDocument() << false;
}

void BenchExtraction::extractOneMebibyte()
{
    QFETCH(QString, data);
    QFETCH(bool, accepted);
    const corvel::ConfigExtractor extractor([] { return QStringLiteral("Server 1"); });
    // Counts UTF-8 bytes, not characters, and stays outside the timing.
    QVERIFY(data.toUtf8().size() <= (1 << 20));
    // Declared outside the timed block, which may run many times; the last result is the one
    // checked.
    corvel::ExtractedConfig result;
    QBENCHMARK {
        result = extractor.extractFromData(data, QString());
    }
    // Checks acceptance or refusal, not which error was given.
    QCOMPARE(result.errorCode == corvel::ErrorCode::NoError, accepted);
}

QTEST_GUILESS_MAIN(BenchExtraction)
#include "bench_extraction.moc"
