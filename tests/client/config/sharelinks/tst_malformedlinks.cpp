#include <QTest>

#include <QRandomGenerator>

#include "client/config/sharelinks/ssdlinkparser.h"
#include "client/config/sharelinks/sslinkparser.h"
#include "client/config/sharelinks/trojanlinkparser.h"
#include "client/config/sharelinks/vlesslinkparser.h"
#include "client/config/sharelinks/vmesslinkparser.h"
#include "client/config/sharelinks/vmessurilinkparser.h"

using namespace corvel;

namespace {

using LinkParser = QJsonObject (*)(const QString &, QString &, QString &);

// The ssd parser reports through a list; fold it into the common shape.
QJsonObject parseSsdFirst(const QString &link, QString &name, QString &error)
{
    QString group;
    QStringList messages;
    const auto servers = parseSsdLink(link, group, messages);
    error = messages.join(QLatin1Char('\n'));
    if (servers.isEmpty())
        return {};
    name = servers.first().first;
    return servers.first().second;
}

const struct
{
    const char *scheme;
    LinkParser parse;
} kParsers[] = {
    {"vless://", parseVlessLink}, {"trojan://", parseTrojanLink}, {"ss://", parseSsLink},
    {"ssd://", parseSsdFirst},    {"vmess://", parseVmessLink},   {"vmess://", parseVmessUriLink},
};

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

class TestMalformedLinks : public QObject
{
    Q_OBJECT
private slots:
    void clearErrorAndNothingParsed_data()
    {
        QTest::addColumn<int>("parser");
        QTest::addColumn<QString>("link");

        QByteArray binary(4096, Qt::Uninitialized);
        QRandomGenerator generator(20261214);
        for (char &byte : binary)
            byte = char(generator.bounded(256));
        binary[0] = '\x80';  // never valid JSON or UTF-8 at the start

        const QString longText(64 * 1024, QLatin1Char('a'));
        const QString invalidUtf8 = QString::fromUtf8("\xff\xfe\xc3\x28 \xed\xa0\x80");

        for (int i = 0; i < int(std::size(kParsers)); ++i) {
            const QString scheme = QString::fromLatin1(kParsers[i].scheme);
            const QByteArray tag = QByteArray::number(i) + ' ' + kParsers[i].scheme;
            QTest::newRow(tag + " scheme only") << i << scheme;
            QTest::newRow(tag + " 64 KiB of letters") << i << scheme + longText;
            QTest::newRow(tag + " 64 KiB host") << i << scheme + "id@" + longText + ":443";
            QTest::newRow(tag + " 64 KiB query")
                << i << scheme + "id@example.com?" + QString("type=ws&").repeated(8 * 1024);
            QTest::newRow(tag + " percent garbage") << i << scheme + "%%%ZZ%ff%00%G0@%:%?%=%#%%";
            QTest::newRow(tag + " invalid utf-8") << i << scheme + invalidUtf8;
            QTest::newRow(tag + " control characters") << i << scheme + QString::fromLatin1("\0\r\n\t", 4);
            QTest::newRow(tag + " base64 of binary") << i << scheme + base64(binary);
            QTest::newRow(tag + " base64 of a json array") << i << scheme + base64("[\"add\",\"id\"]");
            QTest::newRow(tag + " base64 of a json string") << i << scheme + base64("\"x\"");
            QTest::newRow(tag + " missing host") << i << scheme + "id@:443";
            QTest::newRow(tag + " missing port") << i << scheme + "id@example.com";
            QTest::newRow(tag + " missing id") << i << scheme + "@example.com:443";
        }
    }
    void clearErrorAndNothingParsed()
    {
        QFETCH(int, parser);
        QFETCH(QString, link);
        QString name = QStringLiteral("given");
        QString error;
        const QJsonObject config = kParsers[parser].parse(link, name, error);
        QVERIFY2(config.isEmpty(), qPrintable(QJsonDocument(config).toJson()));
        QVERIFY(!error.isEmpty());
        QCOMPARE(name, QStringLiteral("given"));
    }
};

QTEST_GUILESS_MAIN(TestMalformedLinks)
#include "tst_malformedlinks.moc"
