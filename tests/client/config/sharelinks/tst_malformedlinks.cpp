/*
 * Feeds broken links to the share link parsers and checks that each gives an empty config, an
 * error and an untouched name. A second test writes one server in many spellings into links that
 * are otherwise good, and lets only the canonical address and the host name through. Rows of both
 * tests carry an index into kParsers, so the order of that table ties each link to its parser.
 */
#include <QTest>

#include <QJsonArray>
#include <QJsonDocument>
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
    // The name is written only once a server has been read, so a refused link leaves the caller's
    // name as it was. Of several servers the first is returned, and the messages are joined into
    // one error text.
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

QString base64Json(const QJsonObject &object)
{
    return base64(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A link each parser reads, to the server at host (%1).
struct LinkTemplate
{
    // Index into kParsers.
    int parser;
    const char *name;
    // A plain function pointer, so the lambdas in the table cannot capture anything. Each puts the
    // host in before any base64 step, so that the encoded forms carry the odd spelling too.
    QString (*link)(const QString &host);
};

const LinkTemplate kLinkTemplates[] = {
    {0, "vless", [](const QString &host) {
         return "vless://1b7f4d4e-8c1e-4b5e-9a7e-000000000000@" + host + ":443?security=none#n";
     }},
    {1, "trojan", [](const QString &host) { return "trojan://pw@" + host + ":443?security=tls#t"; }},
    {2, "ss", [](const QString &host) {
         return "ss://" + QString::fromLatin1(QByteArray("aes-256-gcm:pw").toBase64(QByteArray::Base64UrlEncoding))
                + "@" + host + ":8388#s";
     }},
    {2, "ss in base64", [](const QString &host) {
         // Here the whole of method, password, host and port is encoded, whereas the row above
         // encodes just the user info.
         return "ss://" + base64("aes-256-gcm:pw@" + host.toUtf8() + ":8388") + "#s";
     }},
    {3, "ssd", [](const QString &host) {
         return "ssd://" + base64Json({{"airport", "a"}, {"port", 8388}, {"encryption", "aes-256-gcm"},
                                       {"password", "pw"}, {"servers", QJsonArray{QJsonObject{{"server", host}}}}});
     }},
    {4, "vmess", [](const QString &host) {
         return "vmess://" + base64Json({{"v", "2"}, {"add", host}, {"port", "443"},
                                         {"id", "1b7f4d4e-8c1e-4b5e-9a7e-000000000000"}, {"net", "tcp"}});
     }},
    {5, "vmess URI", [](const QString &host) {
         return "vmess://tcp:1b7f4d4e-8c1e-4b5e-9a7e-000000000000-0@" + host + ":443#n";
     }},
};

} // namespace

class TestMalformedLinks : public QObject
{
    Q_OBJECT
private slots:
    void clearErrorAndNothingParsed_data()
    {
        QTest::addColumn<int>("parser");
        QTest::addColumn<QString>("link");

        // The fixed seed gives the same 4096 bytes in every run, so a failing row can be repeated.
        QByteArray binary(4096, Qt::Uninitialized);
        QRandomGenerator generator(20261214);
        for (char &byte : binary)
            byte = char(generator.bounded(256));
        binary[0] = '\x80';  // never valid JSON or UTF-8 at the start

        // 65536 letters are also well-formed base64, as the length is a multiple of 4, so a parser
        // that decodes first gets 49152 bytes of junk.
        const QString longText(64 * 1024, QLatin1Char('a'));
        // Holds two bytes that never occur in UTF-8, a lead byte without its continuation and an
        // encoded surrogate. fromUtf8 puts replacement characters in their place, and those are
        // what the parsers see.
        const QString invalidUtf8 = QString::fromUtf8("\xff\xfe\xc3\x28 \xed\xa0\x80");

        for (int i = 0; i < int(std::size(kParsers)); ++i) {
            const QString scheme = QString::fromLatin1(kParsers[i].scheme);
            const QByteArray tag = QByteArray::number(i) + ' ' + kParsers[i].scheme;
            QTest::newRow(tag + " scheme only") << i << scheme;
            QTest::newRow(tag + " 64 KiB of letters") << i << scheme + longText;
            QTest::newRow(tag + " 64 KiB host") << i << scheme + "id@" + longText + ":443";
            // "type=ws&" has 8 characters, and 8 * 8192 = 64 KiB.
            QTest::newRow(tag + " 64 KiB query")
                << i << scheme + "id@example.com?" + QString("type=ws&").repeated(8 * 1024);
            QTest::newRow(tag + " percent garbage") << i << scheme + "%%%ZZ%ff%00%G0@%:%?%=%#%%";
            QTest::newRow(tag + " invalid utf-8") << i << scheme + invalidUtf8;
            // The length is passed because the text starts with a null character and would
            // otherwise end there.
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
        // A value the parser has to leave alone when it fails; an empty start would not show that.
        QString name = QStringLiteral("given");
        QString error;
        const QJsonObject config = kParsers[parser].parse(link, name, error);
        QVERIFY2(config.isEmpty(), qPrintable(QJsonDocument(config).toJson()));
        QVERIFY(!error.isEmpty());
        QCOMPARE(name, QStringLiteral("given"));
    }

    // A URL parser reads number forms of an IPv4 address into another
    // address; no parser may store a server so written.
    void numberFormsOfAnAddressAreRefused_data()
    {
        QTest::addColumn<int>("parser");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("accepted");

        const QList<std::pair<const char *, QString>> hosts = {
            {"canonical", "203.0.113.8"},
            {"host name", "vpn.example.net"},
            {"leading zero", "203.0.113.010"},
            {"octal", "010.0.0.1"},
            {"one number", "3405803783"},
            {"hexadecimal", "0xCB.0.113.9"},
            {"two parts", "10.1"},
            {"trailing dot", "203.0.113.8."},
            {"percent-encoded", "%30%31%30.0.0.1"},
            {"full-width digits", QString::fromUtf8("\xef\xbc\x90\xef\xbc\x91\xef\xbc\x90.0.0.1")},
        };
        for (const LinkTemplate &form : kLinkTemplates) {
            for (const auto &[name, host] : hosts) {
                // QByteArrayView compares the characters; == on the bare pointers would compare
                // addresses.
                const bool accepted = QByteArrayView(name) == "canonical" || QByteArrayView(name) == "host name";
                QTest::newRow(QByteArray(form.name) + ", " + name) << form.parser << form.link(host) << accepted;
            }
        }
    }
    void numberFormsOfAnAddressAreRefused()
    {
        QFETCH(int, parser);
        QFETCH(QString, link);
        QFETCH(bool, accepted);
        QString name;
        QString error;
        const QJsonObject config = kParsers[parser].parse(link, name, error);
        // Covers both cases: an accepted host must give a config, a refused one an empty object.
        QVERIFY2(config.isEmpty() != accepted, qPrintable(error));
        if (accepted)
            return;
        QVERIFY(!error.isEmpty());
        const QString text = QString::fromUtf8(QJsonDocument(config).toJson());
        // The addresses that the refused rows turn into when their parts are read as numbers.
        QVERIFY(!text.contains("203.0.113") && !text.contains("8.0.0.1") && !text.contains("10.0.0.1"));
    }
};

QTEST_GUILESS_MAIN(TestMalformedLinks)
#include "tst_malformedlinks.moc"
