/*
 * Pins what parseSsLink and parseSsdLink make of Shadowsocks links: the outbound, the name shown
 * for the server and the exact error text. One test compares a whole config with JSON written by
 * hand; the others compare the first outbound with one that outbound() puts together from the
 * builder functions. The alias, group and message arguments are read as well as written by the
 * parsers, so the tests preset some of them to see what is kept.
 */
#include <QTest>

#include "client/config/sharelinks/ssdlinkparser.h"
#include "client/config/sharelinks/sslinkparser.h"
#include "client/config/sharelinks/xrayoutboundbuilders.h"
#include "jsontestutil.h"

using namespace corvel;

namespace {

// By default the standard alphabet with padding; rows for the url-safe form pass their own
// options.
QString base64(const QString &text, QByteArray::Base64Options options = QByteArray::Base64Encoding)
{
    return QString::fromLatin1(text.toUtf8().toBase64(options));
}

// The expected outbound as compact text, to be compared with compact(firstOutbound(...)). The
// inner braces make a list of one server in the order address, method, password, port. Tag and
// send address are the ones spelled out in outboundShapeIsExact.
QString outbound(const QString &address, int port, const QString &method, const QString &password)
{
    return compact(buildOutboundEntry("PROXY", "shadowsocks",
                                      buildShadowsocksOutboundSettings({{address, method, password, port}}), {}, {},
                                      "0.0.0.0"));
}

// Wraps JSON as an ssd link, in url-safe base64 without padding.
QString ssdLink(const QString &json)
{
    return QStringLiteral("ssd://") + base64(json, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

class TestShadowsocksLinks : public QObject
{
    Q_OBJECT
private slots:
    // Compares the complete config, so an added or missing field fails here, including the empty
    // "mux" and "streamSettings" objects and the SOCKS inbound on port 10808. The order of keys in
    // the text does not matter, since both sides are rebuilt with sorted keys.
    void outboundShapeIsExact()
    {
        QString alias, error;
        const QJsonObject config = parseSsLink("ss://YWVzLTEyOC1nY206dGVzdA@192.168.100.1:8888#Example1", alias, error);
        COMPARE_JSON(config, R"({"inbounds":[{"listen":"127.0.0.1","port":10808,"protocol":"socks",)"
                             R"("settings":{"udp":true}}],"outbounds":[{"mux":{},"protocol":"shadowsocks",)"
                             R"("sendThrough":"0.0.0.0","settings":{"servers":[{"address":"192.168.100.1",)"
                             R"("method":"aes-128-gcm","password":"test","port":8888}]},"streamSettings":{},)"
                             R"("tag":"PROXY"}]})");
        QCOMPARE(alias, QStringLiteral("Example1"));
    }

    void parsesSsLink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("givenAlias");
        QTest::addColumn<QString>("expectedOutbound");
        QTest::addColumn<QString>("expectedAlias");

        QTest::newRow("SIP002 example 1")
            << "ss://YWVzLTEyOC1nY206dGVzdA@192.168.100.1:8888#Example1" << ""
            << outbound("192.168.100.1", 8888, "aes-128-gcm", "test") << "Example1";
        // The plugin parameter must neither appear in the outbound nor make the link fail, and the
        // slash before the query must not end up in the port.
        QTest::newRow("SIP002 example 2, plugin not read")
            << "ss://cmM0LW1kNTpwYXNzd2Q@192.168.100.1:8888/?plugin=obfs-local%3Bobfs%3Dhttp#Example2" << ""
            << outbound("192.168.100.1", 8888, "rc4-md5", "passwd") << "Example2";
        // The user info is plain text here, so it needs percent-decoding and no base64 step: %2B
        // becomes +, %2F becomes / and %3D becomes =. A + must stay a + and not turn into a space.
        QTest::newRow("SIP002 example 3, plain user info of a 2022 cipher")
            << "ss://2022-blake3-aes-256-gcm:YctPZ6U7xPPcU%2Bgp3u%2B0tx%2FtRizJN9K8y%2BuKlW2qjlI%3D"
               "@192.168.100.1:8888#Example3"
            << "" << outbound("192.168.100.1", 8888, "2022-blake3-aes-256-gcm",
                              "YctPZ6U7xPPcU+gp3u+0tx/tRizJN9K8y+uKlW2qjlI=")
            << "Example3";
        QTest::newRow("older form")
            << "ss://" + base64("bf-cfb:test@192.168.100.1:8888") + "#example-server" << ""
            << outbound("192.168.100.1", 8888, "bf-cfb", "test") << "example-server";
        QTest::newRow("older form, password with colon and at")
            << "ss://" + base64("aes-256-gcm:pa:ss@w@rd@10.0.0.1:8388") << ""
            << outbound("10.0.0.1", 8388, "aes-256-gcm", "pa:ss@w@rd") << "";
        // The encoded text contains both - and _, which the standard alphabet lacks, and its 43
        // bytes would need padding that is left out.
        QTest::newRow("older form, url-safe alphabet without padding")
            << "ss://" + base64("chacha20-ietf-poly1305:>>>???@h.example:443",
                                QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
            << "" << outbound("h.example", 443, "chacha20-ietf-poly1305", ">>>???") << "";
        // The brackets keep the colons of the address apart from the one before the port; the
        // stored address has none.
        QTest::newRow("older form, bracketed ipv6")
            << "ss://" + base64("aes-128-gcm:pw@[2001:db8::1]:8388") << ""
            << outbound("2001:db8::1", 8388, "aes-128-gcm", "pw") << "";
        QTest::newRow("url form, url-safe user info")
            << "ss://" + base64("aes-256-gcm:~~~>>>", QByteArray::Base64UrlEncoding) + "@[2001:db8::1]:8388" << ""
            << outbound("2001:db8::1", 8388, "aes-256-gcm", "~~~>>>") << "";
        QTest::newRow("fragment with encoded space")
            << "ss://YWVzLTEyOC1nY206dGVzdA@192.168.100.1:8888#My%20Server" << ""
            << outbound("192.168.100.1", 8888, "aes-128-gcm", "test") << "My Server";
        // A name passed in is put before the link's own with an underscore: "group" and "My
        // Server" give "group_My Server".
        QTest::newRow("given alias is prefixed")
            << "ss://YWVzLTEyOC1nY206dGVzdA@192.168.100.1:8888#My%20Server" << "group"
            << outbound("192.168.100.1", 8888, "aes-128-gcm", "test") << "group_My Server";
        // For "#a#b" the name is "b", and the first hash must not disturb the address or port.
        QTest::newRow("last hash starts the name")
            << "ss://YWVzLTEyOC1nY206dGVzdA@192.168.100.1:8888#a#b" << ""
            << outbound("192.168.100.1", 8888, "aes-128-gcm", "test") << "b";
    }
    void parsesSsLink()
    {
        QFETCH(QString, link);
        QFETCH(QString, givenAlias);
        QFETCH(QString, expectedOutbound);
        QFETCH(QString, expectedAlias);
        // The alias goes in as a prefix and comes out as the full name, so the test works on its
        // own copy.
        QString alias = givenAlias;
        QString error;
        const QJsonObject config = parseSsLink(link, alias, error);
        QCOMPARE(compact(firstOutbound(config)), expectedOutbound);
        QCOMPARE(alias, expectedAlias);
        QCOMPARE(error, QString());
    }

    // Each row breaks one part of the link, in the order scheme, method, address, port. The texts
    // are compared in full, so a change of wording in the parser has to be made here too.
    void refusesSsLinkThatCannotConnect_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expectedError");
        const QString noMethodColon = "Can't find the colon separator between method and password";
        const QString badPort = "SS URI has no valid port (1-65535)";
        const QString noAddress = "SS URI has no server address";
        QTest::newRow("too short") << "ss:/" << "SS URI is too short";
        // Five characters pass the length check that "ss:/" fails, so the first thing found
        // missing is the colon after the method.
        QTest::newRow("nothing after scheme") << "ss://" << noMethodColon;
        QTest::newRow("older: no colon") << "ss://" + base64("aes-128-gcm") << noMethodColon;
        QTest::newRow("older: no at")
            << "ss://" + base64("aes-128-gcm:pw") << "Can't find the at separator between password and hostname";
        QTest::newRow("older: no port colon")
            << "ss://" + base64("aes-128-gcm:pw@host") << "Can't find the colon separator between hostname and port";
        QTest::newRow("older: empty address") << "ss://" + base64("aes-128-gcm:pw@:8388") << noAddress;
        // Port 0 is refused in an ss link, and so is 65536, one above the highest port. Text in
        // place of a number gives the same message.
        QTest::newRow("older: port zero") << "ss://" + base64("aes-128-gcm:pw@h:0") << badPort;
        QTest::newRow("older: port too large") << "ss://" + base64("aes-128-gcm:pw@h:65536") << badPort;
        QTest::newRow("older: port not a number") << "ss://" + base64("aes-128-gcm:pw@h:http") << badPort;
        // A port that is missing and one that is empty after its colon give the same message in
        // the url form.
        QTest::newRow("url: no port") << "ss://YWVzLTEyOC1nY206dGVzdA@192.168.100.1#n" << badPort;
        QTest::newRow("url: empty port") << "ss://YWVzLTEyOC1nY206dGVzdA@192.168.100.1:#n" << badPort;
        QTest::newRow("url: empty host") << "ss://YWVzLTEyOC1nY206dGVzdA@:8388" << noAddress;
        QTest::newRow("url: user info without colon") << "ss://" + base64("aes-128-gcm") + "@h:8388" << noMethodColon;
    }
    void refusesSsLinkThatCannotConnect()
    {
        QFETCH(QString, link);
        QFETCH(QString, expectedError);
        QString alias = QStringLiteral("given");
        QString error;
        QVERIFY(parseSsLink(link, alias, error).isEmpty());
        QCOMPARE(error, expectedError);
        // A failed parse must not add a prefix or a name to the alias it was given.
        QCOMPARE(alias, QStringLiteral("given"));
    }

    // One group with usable, odd and broken entries. A broken server is skipped with a message and
    // does not end the parse, so 7 entries less 3 skipped ones leave 4.
    void parsesSsdGroup()
    {
        // The first server's own encryption and password are ignored in favour of the group's.
        // Port 70000 and the text "8443" are not valid port numbers, so both servers fall back to
        // the group's 443, and the remarks value 7 is dropped because it is not text. The three
        // entries without a usable server name are the ones skipped.
        const QString link = ssdLink(R"({"airport":"Air %1","port":443,"encryption":"aes-256-gcm","password":"pw",
            "servers":[{"server":"10.0.0.1","encryption":"none","password":"other"},
                       {"server":"s2.example","port":70000,"remarks":"two %2","ratio":0.5},
                       5,
                       {"server":"s3.example","port":"8443","remarks":7},
                       {"port":1},
                       {"server":null},
                       {"server":"s4.example","port":0,"ratio":-1}]})");
        QString group;
        // A message from before the call must stay in front, which shows that the parser appends
        // to the list.
        QStringList messages{"earlier"};
        const auto servers = parseSsdLink(link, group, messages);
        // "%1" in the airport and "%2" in the remarks must come out as typed; building the name
        // with chained arg() calls could replace them.
        QCOMPARE(group, QStringLiteral("Air %1"));
        QCOMPARE(messages, QStringList({"earlier", "Skipping invalid ssd server: server must be an object",
                                        "Skipping invalid ssd server: missing required field server",
                                        "Skipping invalid ssd server: field server should be of type 'string'"}));
        QCOMPARE(servers.size(), 4);
        // Without remarks the name shows address and port, and without a ratio the rate is 1.
        QCOMPARE(servers.at(0).first, QStringLiteral("Air %1 - 10.0.0.1:443 (rate 1)"));
        QCOMPARE(compact(firstOutbound(servers.at(0).second)), outbound("10.0.0.1", 443, "aes-256-gcm", "pw"));
        QCOMPARE(servers.at(0).second["inbounds"].toArray(), QJsonArray{buildDefaultInbound()});
        // Remarks take the place of address and port in the name.
        QCOMPARE(servers.at(1).first, QStringLiteral("Air %1 - two %2 (rate 0.5)"));
        QCOMPARE(compact(firstOutbound(servers.at(1).second)), outbound("s2.example", 443, "aes-256-gcm", "pw"));
        QCOMPARE(servers.at(2).first, QStringLiteral("Air %1 - s3.example:443 (rate 1)"));
        // Port 0 counts as a valid number in an ssd link, unlike in an ss link, so it is kept and
        // does not fall back to 443. The ratio -1 is shown as rate 1, as if it were absent.
        QCOMPARE(servers.at(3).first, QStringLiteral("Air %1 - s4.example:0 (rate 1)"));
        QCOMPARE(compact(firstOutbound(servers.at(3).second)), outbound("s4.example", 0, "aes-256-gcm", "pw"));
    }

    void ssdServerNameShowsRate_data()
    {
        // Each value is a piece of JSON that brings its own leading comma, so the empty one leaves
        // the server object well formed.
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<QString>("expectedRate");
        QTest::newRow("absent") << "" << "1";
        QTest::newRow("minus one") << R"(,"ratio":-1)" << "1";
        QTest::newRow("whole") << R"(,"ratio":2)" << "2";
        QTest::newRow("half") << R"(,"ratio":0.5)" << "0.5";
        // The rate is shown with at most six significant digits, and large values switch to an
        // exponent: 1234567 becomes 1.23457e+06.
        QTest::newRow("six significant digits") << R"(,"ratio":0.123456789)" << "0.123457";
        QTest::newRow("large") << R"(,"ratio":1234567)" << "1.23457e+06";
        // A ratio given as text is not converted; it counts as absent.
        QTest::newRow("not a number") << R"(,"ratio":"3")" << "1";
    }
    void ssdServerNameShowsRate()
    {
        QFETCH(QString, ratio);
        QFETCH(QString, expectedRate);
        const QString link = ssdLink(QStringLiteral(R"({"airport":"A","port":443,"encryption":"aes-256-gcm",)"
                                                    R"("password":"pw","servers":[{"server":"s","remarks":"r"%1}]})")
                                         .arg(ratio));
        QString group;
        QStringList messages;
        const auto servers = parseSsdLink(link, group, messages);
        QCOMPARE(servers.size(), 1);
        QCOMPARE(servers.at(0).first, QStringLiteral("A - r (rate %1)").arg(expectedRate));
    }

    void refusesBrokenSsdGroup_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expectedMessage");
        QTest::addColumn<QString>("expectedGroup");
        // The remaining fields in good form, so that the port is the one thing wrong in the rows
        // that use this.
        const QString tail = R"("encryption":"aes-256-gcm","password":"pw","servers":[{"server":"a"}])";
        // The scheme is compared with case, so capitals are refused before the payload is looked
        // at.
        QTest::newRow("no prefix") << "SSD://e30" << "Invalid ssd link: should begin with ssd://" << "";
        QTest::newRow("empty payload") << "ssd://" << "Invalid ssd link: base64 parse failed" << "";
        QTest::newRow("not json") << ssdLink("{airport") << "Invalid ssd link: json parse failed" << "";
        // Valid JSON that is not an object is reported as lacking its first required field.
        QTest::newRow("array") << ssdLink("[1]") << "Invalid ssd link: json: field airport must exist" << "";
        // A null airport counts as missing, while the number in the next row counts as a wrong
        // type.
        QTest::newRow("airport null")
            << ssdLink(R"({"airport":null})") << "Invalid ssd link: json: field airport must exist" << "";
        QTest::newRow("airport not text")
            << ssdLink(R"({"airport":1})") << "Invalid ssd link: json: field airport must be of type 'string'" << "";
        // From here on the group is "G": it is set as soon as the airport has been read and stays
        // set when a later field is refused.
        QTest::newRow("port missing")
            << ssdLink(R"({"airport":"G"})") << "Invalid ssd link: json: field port must exist" << "G";
        // The group's port must be a JSON number. Text is not converted, 1.5 is not rounded, and
        // there is nothing to fall back to as there is for a single server's port.
        QTest::newRow("port as text")
            << ssdLink(R"({"airport":"G","port":"443",)" + tail + "}")
            << "Invalid ssd link: json: field port must be valid port number" << "G";
        QTest::newRow("port fraction")
            << ssdLink(R"({"airport":"G","port":1.5,)" + tail + "}")
            << "Invalid ssd link: json: field port must be valid port number" << "G";
        QTest::newRow("port too large")
            << ssdLink(R"({"airport":"G","port":65536,)" + tail + "}")
            << "Invalid ssd link: json: field port must be valid port number" << "G";
        // The cipher name is matched without regard to case, and the refusal comes even though the
        // server list is empty.
        QTest::newRow("rc4-md5 in capitals")
            << ssdLink(R"({"airport":"G","port":1,"encryption":"RC4-MD5","password":"pw","servers":[]})")
            << "Invalid ssd link: rc4-md5 encryption is not supported by v2ray-core" << "G";
        QTest::newRow("password missing")
            << ssdLink(R"({"airport":"G","port":1,"encryption":"none","servers":[]})")
            << "Invalid ssd link: json: field password must exist" << "G";
        QTest::newRow("servers not an array")
            << ssdLink(R"({"airport":"G","port":1,"encryption":"none","password":"p","servers":{}})")
            << "Invalid ssd link: json: field servers must be an array" << "G";
    }
    void refusesBrokenSsdGroup()
    {
        QFETCH(QString, link);
        QFETCH(QString, expectedMessage);
        QFETCH(QString, expectedGroup);
        QString group;
        QStringList messages;
        QVERIFY(parseSsdLink(link, group, messages).isEmpty());
        // Exactly one message: the parser stops at the first fault in the group's own fields and
        // does not collect further ones.
        QCOMPARE(messages, QStringList{expectedMessage});
        QCOMPARE(group, expectedGroup);
    }

    // An empty server list is not an error, and neither is group port 0. The result is then empty
    // with no message, so a caller cannot take an empty result alone as a sign of failure.
    void ssdGroupWithoutUsableServerIsEmpty()
    {
        QString group;
        QStringList messages;
        QVERIFY(parseSsdLink(ssdLink(R"({"airport":"G","port":0,"encryption":"none","password":"p","servers":[]})"),
                             group, messages)
                    .isEmpty());
        QVERIFY(messages.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestShadowsocksLinks)
#include "tst_shadowsockslinks.moc"
