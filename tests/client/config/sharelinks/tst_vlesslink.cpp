#include <QTest>

#include "client/config/sharelinks/jsonpath.h"
#include "client/config/sharelinks/vlesslinkbuilder.h"
#include "client/config/sharelinks/vlesslinkparser.h"
#include "client/config/sharelinks/xrayoutboundbuilders.h"
#include "jsontestutil.h"

using namespace corvel;

Q_DECLARE_METATYPE(corvel::VlessLinkParams)

namespace {

// The outbound of a link to example.com:443 with id "id"; extraUser and
// stream are spliced in.
QString outbound(const QString &stream, const QString &extraUser = QString(),
                 const QString &address = QStringLiteral("example.com"), int port = 443,
                 const QString &id = QStringLiteral("id"))
{
    return QStringLiteral(R"({"protocol":"vless","settings":{"vnext":[{"address":"%1","port":%2,)"
                          R"("users":[{"id":"%3","encryption":"none"%4}]}]},"streamSettings":%5})")
        .arg(address, QString::number(port), id, extraUser, stream);
}

VlessLinkParams params(const QString &network, const QString &security)
{
    VlessLinkParams p;
    p.address = QStringLiteral("vpn.example.net");
    p.uuid = QStringLiteral("9f1c2b1e-7a55-4d0c-8f0e-2b7c3f4d5e6a");
    p.port = 8443;
    p.encryption = QStringLiteral("none");
    p.network = network;
    p.security = security;
    p.sni = QStringLiteral("www.example.org");
    p.fingerprint = QStringLiteral("chrome");
    if (network != QLatin1String("kcp"))
        p.flow = QStringLiteral("xtls-rprx-vision");
    if (security == QLatin1String("reality")) {
        p.publicKey = QStringLiteral("Q3uZ-vj_6ZrC1QqYkqG2U9eD7m0bYl7hL8aJx3q9WnE");
        p.shortId = QStringLiteral("6ba85179e30d4fc2");
        p.spiderX = QStringLiteral("/");
    } else {
        p.alpn = QStringLiteral("h2,http/1.1");
    }
    if (network == QLatin1String("xhttp")) {
        p.flow.clear();
        p.host = QStringLiteral("cdn.example.org");
        p.path = QStringLiteral("/xh 100%/a,b");
        p.mode = QStringLiteral("stream-one");
    }
    return p;
}

} // namespace

class TestVlessLink : public QObject
{
    Q_OBJECT
private slots:
    void parsesIntoConfiguration_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expectedOutbound");

        QTest::newRow("no query") << "vless://id@example.com:443" << outbound("{}");
        QTest::newRow("bracketed ipv6")
            << "vless://id@[2001:db8::1]:443" << outbound("{}", {}, "2001:db8::1");
        QTest::newRow("type tcp") << "vless://id@example.com:443?type=tcp" << outbound("{}");
        QTest::newRow("type TCP in capitals")
            << "vless://id@example.com:443?type=TCP&headerType=http" << outbound(R"({"network":"TCP"})");
        QTest::newRow("xhttp")
            << "vless://id@example.com:443?type=xhttp&host=cdn.example.org&path=%2Fxh%2Fa&mode=packet-up"
            << outbound(R"({"network":"xhttp","xhttpSettings":{"host":"cdn.example.org","path":"/xh/a",)"
                        R"("mode":"packet-up"}})");
        QTest::newRow("xhttp without parameters")
            << "vless://id@example.com:443?type=xhttp" << outbound(R"({"network":"xhttp"})");
        QTest::newRow("reality without flow")
            << "vless://id@example.com:443?security=reality&pbk=KEY&sid=ab12"
            << outbound(R"({"security":"reality","realitySettings":{"publicKey":"KEY","shortId":"ab12"}})",
                        R"(,"flow":"")");
        QTest::newRow("tls keeps its flow")
            << "vless://id@example.com:443?security=tls&flow=xtls-rprx-vision&sni=example.com"
            << outbound(R"({"security":"tls","tlsSettings":{"serverName":"example.com"}})",
                        R"(,"flow":"xtls-rprx-vision")");
        QTest::newRow("tls fingerprint")
            << "vless://id@example.com:443?security=tls&fp=firefox"
            << outbound(R"({"security":"tls","tlsSettings":{"fingerprint":"firefox"}})", R"(,"flow":"")");
        QTest::newRow("no security ignores flow and reality items")
            << "vless://id@example.com:443?flow=xtls-rprx-vision&pbk=KEY&sni=example.com"
            << outbound(R"({"realitySettings":{"serverName":"example.com"}})");
        QTest::newRow("alpn keeps h2 over raw tcp")
            << "vless://id@example.com:443?security=tls&alpn=h2,http%2F1.1"
            << outbound(R"({"security":"tls","tlsSettings":{"alpn":["h2","http/1.1"]}})", R"(,"flow":"")");
        QTest::newRow("alpn drops h2 for websocket")
            << "vless://id@example.com:443?type=ws&security=tls&alpn=h2,http%2F1.1"
            << outbound(R"({"network":"ws","security":"tls","tlsSettings":{"alpn":["http/1.1"]}})",
                        R"(,"flow":"")");
        QTest::newRow("alpn of only h2 for websocket")
            << "vless://id@example.com:443?type=ws&security=tls&alpn=h2"
            << outbound(R"({"network":"ws","security":"tls"})", R"(,"flow":"")");
        QTest::newRow("ws lone slash path")
            << "vless://id@example.com:443?type=ws&path=%2F" << outbound(R"({"network":"ws"})");
        QTest::newRow("ws path and host")
            << "vless://id@example.com:443?type=ws&path=%2Fws&host=front.example.com"
            << outbound(R"({"network":"ws","wsSettings":{"path":"/ws","headers":{"Host":"front.example.com"}}})");
        QTest::newRow("http hosts keep empty parts")
            << "vless://id@example.com:443?type=http&host=a.example.com,,b.example.com&path=%2Fh2"
            << outbound(R"({"network":"http","httpSettings":{"path":"/h2",)"
                        R"("host":["a.example.com","","b.example.com"]}})");
        QTest::newRow("grpc gun mode")
            << "vless://id@example.com:443?type=grpc&serviceName=svc&mode=gun"
            << outbound(R"({"network":"grpc","grpcSettings":{"serviceName":"svc","multiMode":false}})");
        QTest::newRow("grpc without mode")
            << "vless://id@example.com:443?type=grpc" << outbound(R"({"network":"grpc"})");
        QTest::newRow("quic header without quicSecurity")
            << "vless://id@example.com:443?type=quic&headerType=srtp&key=k" << outbound(R"({"network":"quic"})");
        QTest::newRow("quic with security")
            << "vless://id@example.com:443?type=quic&quicSecurity=aes-128-gcm&headerType=srtp"
            << outbound(R"({"network":"quic","quicSettings":{"security":"aes-128-gcm","key":"",)"
                        R"("header":{"type":"srtp"}}})");
        QTest::newRow("repeated item: first counts")
            << "vless://id@example.com:443?security=tls&security=reality" << outbound(R"({"security":"tls"})",
                                                                                        R"(,"flow":"")");
        QTest::newRow("encryption given")
            << "vless://id@example.com:443?encryption=aes" << outbound("{}").replace("\"none\"", "\"aes\"");

        // Shapes of the public share-link format's own examples.
        QTest::newRow("format: tcp xtls splice")
            << "vless://b0dd64e4-0fbd-4038-9139-d1f32a68a0dc@example.net:3279?security=xtls&flow=rprx-xtls-splice"
               "#VLESSTCPXTLSSplice"
            << outbound(R"({"security":"xtls"})", R"(,"flow":"rprx-xtls-splice")", "example.net", 3279,
                        "b0dd64e4-0fbd-4038-9139-d1f32a68a0dc");
        QTest::newRow("format: mkcp seed wireguard")
            << "vless://399ce595-894d-4d40-add1-7d87f1a3bd10@example.net:41971?type=kcp&headerType=wireguard"
               "&seed=69f04be3-d64e-45a3-8550-af3172c63055#VLESSmKCPSeedWG"
            << outbound(R"({"network":"kcp","kcpSettings":{"seed":"69f04be3-d64e-45a3-8550-af3172c63055",)"
                        R"("header":{"type":"wireguard"}}})",
                        {}, "example.net", 41971, "399ce595-894d-4d40-add1-7d87f1a3bd10");
        QTest::newRow("format: websocket tls")
            << "vless://399ce595-894d-4d40-add1-7d87f1a3bd10@example.net:443?type=ws&security=tls"
               "&host=example.net&path=%2Fsomewhere#VLESSWebSocketTLS"
            << outbound(R"({"network":"ws","security":"tls","wsSettings":{"path":"/somewhere",)"
                        R"("headers":{"Host":"example.net"}}})",
                        R"(,"flow":"")", "example.net", 443, "399ce595-894d-4d40-add1-7d87f1a3bd10");
        QTest::newRow("format: reality vision")
            << "vless://e55c5c1b-0ea8-4b63-a1a1-1c5bd16f6d11@203.0.113.7:443?encryption=none&security=reality"
               "&sni=www.example.com&fp=chrome&pbk=SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc&sid=6ba85179e30d4fc2"
               "&spiderX=%2F&type=tcp&headerType=none&flow=xtls-rprx-vision#REALITY"
            << outbound(R"({"security":"reality","realitySettings":{"serverName":"www.example.com",)"
                        R"("fingerprint":"chrome","publicKey":"SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc",)"
                        R"("shortId":"6ba85179e30d4fc2","spiderX":"/"}})",
                        R"(,"flow":"xtls-rprx-vision")", "203.0.113.7", 443,
                        "e55c5c1b-0ea8-4b63-a1a1-1c5bd16f6d11");
        QTest::newRow("format: xhttp tls")
            << "vless://e55c5c1b-0ea8-4b63-a1a1-1c5bd16f6d11@example.net:443?encryption=none&security=tls"
               "&sni=example.net&alpn=h2&fp=chrome&type=xhttp&host=example.net&path=%2Fsplit&mode=auto#XHTTP"
            << outbound(R"({"network":"xhttp","security":"tls","tlsSettings":{"serverName":"example.net",)"
                        R"("alpn":["h2"],"fingerprint":"chrome"},"xhttpSettings":{"host":"example.net",)"
                        R"("path":"/split","mode":"auto"}})",
                        R"(,"flow":"")", "example.net", 443, "e55c5c1b-0ea8-4b63-a1a1-1c5bd16f6d11");
    }
    void parsesIntoConfiguration()
    {
        QFETCH(QString, link);
        QFETCH(QString, expectedOutbound);
        QString alias = QStringLiteral("kept");
        QString error = QStringLiteral("untouched");
        const QJsonObject config = parseVlessLink(link, alias, error);
        COMPARE_JSON(firstOutbound(config), expectedOutbound);
        QCOMPARE(error, QStringLiteral("untouched"));
    }

    void configurationHasTheDefaultInbound()
    {
        QString alias, error;
        const QJsonObject config = parseVlessLink(QStringLiteral("vless://id@example.com:443"), alias, error);
        QCOMPARE(config.keys(), QStringList({"inbounds", "outbounds"}));
        QCOMPARE(config.value("inbounds").toArray(), QJsonArray{buildDefaultInbound()});
        QCOMPARE(config.value("outbounds").toArray().size(), 1);
    }

    void fragmentReplacesAliasOnlyWhenPresent_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expectedAlias");
        QTest::newRow("fragment") << "vless://id@example.com:443#My%20Server" << "My Server";
        QTest::newRow("encoded hash and percent") << "vless://id@example.com:443#a%23b%25c" << "a#b%c";
        QTest::newRow("empty fragment") << "vless://id@example.com:443#" << "given";
        QTest::newRow("no fragment") << "vless://id@example.com:443" << "given";
    }
    void fragmentReplacesAliasOnlyWhenPresent()
    {
        QFETCH(QString, link);
        QFETCH(QString, expectedAlias);
        QString alias = QStringLiteral("given");
        QString error;
        QVERIFY(!parseVlessLink(link, alias, error).isEmpty());
        QCOMPARE(alias, expectedAlias);
    }

    void refusesBrokenLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expectedError");
        QTest::addColumn<QString>("expectedAlias");
        QTest::newRow("other scheme") << "vmess://id@example.com:443" << "VLESS link should start with vless://"
                                      << "given";
        QTest::newRow("capital scheme") << "VLESS://id@example.com:443" << "VLESS link should start with vless://"
                                        << "given";
        QTest::newRow("empty host") << "vless://id@:443#n" << "empty host" << "given";
        QTest::newRow("missing port") << "vless://id@example.com#n" << "missing port" << "given";
        QTest::newRow("missing uuid takes the fragment first") << "vless://example.com:443#n" << "missing uuid"
                                                               << "n";
        QTest::newRow("port out of range") << "vless://id@example.com:70000"
                                           << "link parse failed: Invalid port or port number out of range;"
                                           << "given";
    }
    void refusesBrokenLinks()
    {
        QFETCH(QString, link);
        QFETCH(QString, expectedError);
        QFETCH(QString, expectedAlias);
        QString alias = QStringLiteral("given");
        QString error;
        QVERIFY(parseVlessLink(link, alias, error).isEmpty());
        // Qt's own text of a URL error goes on with details of the link.
        QVERIFY2(error == expectedError || (expectedError.endsWith(';') && error.startsWith(expectedError)),
                 qPrintable(error));
        QCOMPARE(alias, expectedAlias);
    }

    void buildsLink_data()
    {
        QTest::addColumn<VlessLinkParams>("input");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");

        VlessLinkParams reality;
        reality.address = QStringLiteral("198.51.100.4");
        reality.uuid = QStringLiteral("id");
        reality.port = 443;
        reality.flow = QStringLiteral("xtls-rprx-vision");
        reality.encryption = QStringLiteral("none");
        reality.network = QStringLiteral("tcp");
        reality.security = QStringLiteral("reality");
        reality.sni = QStringLiteral("www.example.com");
        reality.fingerprint = QStringLiteral("chrome");
        reality.publicKey = QStringLiteral("PBK");
        reality.shortId = QStringLiteral("0123abcd");
        QTest::newRow("reality over tcp")
            << reality << "Kestrel Yard"
            << "vless://id@198.51.100.4:443?encryption=none&security=reality&flow=xtls-rprx-vision"
               "&sni=www.example.com&fp=chrome&pbk=PBK&sid=0123abcd#Kestrel%20Yard";

        VlessLinkParams tls = reality;
        tls.security = QStringLiteral("tls");
        tls.alpn = QStringLiteral("h2");
        QTest::newRow("tls keeps flow, fingerprint and alpn; no reality items")
            << tls << ""
            << "vless://id@198.51.100.4:443?encryption=none&security=tls&flow=xtls-rprx-vision"
               "&sni=www.example.com&alpn=h2&fp=chrome";

        VlessLinkParams xhttp = tls;
        xhttp.network = QStringLiteral("xhttp");
        xhttp.host = QStringLiteral("cdn.example.com");
        xhttp.path = QStringLiteral("/xh");
        xhttp.mode = QStringLiteral("stream-one");
        xhttp.alpn = QStringLiteral("h2,http/1.1");
        QTest::newRow("xhttp carries its transport, never a flow")
            << xhttp << "n"
            << "vless://id@198.51.100.4:443?type=xhttp&host=cdn.example.com&path=%2Fxh&mode=stream-one"
               "&encryption=none&security=tls&sni=www.example.com&alpn=h2%2Chttp%2F1.1&fp=chrome#n";

        VlessLinkParams none;
        none.address = QStringLiteral("2001:db8::1");
        none.uuid = QStringLiteral("id");
        none.port = 443;
        none.flow = QStringLiteral("xtls-rprx-vision");
        none.security = QStringLiteral("none");
        none.fingerprint = QStringLiteral("chrome");
        none.network = QStringLiteral("kcp");
        QTest::newRow("no security: no flow, no fingerprint; ipv6 bracketed")
            << none << "" << "vless://id@[2001:db8::1]:443?type=kcp";
    }
    void buildsLink()
    {
        QFETCH(VlessLinkParams, input);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(buildVlessLink(input, name), expected);
    }

    void roundTripKeepsEveryValue_data()
    {
        QTest::addColumn<VlessLinkParams>("input");
        for (const char *security : {"reality", "tls"}) {
            for (const char *network : {"tcp", "xhttp", "kcp"}) {
                QTest::addRow("%s over %s", security, network) << params(network, security);
            }
        }
    }
    void roundTripKeepsEveryValue()
    {
        QFETCH(VlessLinkParams, input);
        QString alias;
        QString error;
        const QJsonObject config = parseVlessLink(buildVlessLink(input, QStringLiteral("Kestrel Yard #1")),
                                                  alias, error);
        QVERIFY2(!config.isEmpty(), qPrintable(error));
        QCOMPARE(alias, QStringLiteral("Kestrel Yard #1"));

        const QJsonObject out = firstOutbound(config);
        const QJsonObject server = out["settings"]["vnext"][0].toObject();
        const QJsonObject user = server["users"][0].toObject();
        const QJsonObject stream = out["streamSettings"].toObject();
        QCOMPARE(server["address"].toString(), input.address);
        QCOMPARE(server["port"].toInt(), input.port);
        QCOMPARE(user["id"].toString(), input.uuid);
        QCOMPARE(user["encryption"].toString(), input.encryption);
        QCOMPARE(user["flow"].toString(), input.flow);
        QCOMPARE(stream["network"].toString(QStringLiteral("tcp")), input.network);
        QCOMPARE(stream["security"].toString(), input.security);

        const QString tlsKey = input.security == QLatin1String("tls") ? "tlsSettings" : "realitySettings";
        const QJsonObject tls = stream[tlsKey].toObject();
        QCOMPARE(tls["serverName"].toString(), input.sni);
        QCOMPARE(tls["fingerprint"].toString(), input.fingerprint);
        QCOMPARE(tls["publicKey"].toString(), input.publicKey);
        QCOMPARE(tls["shortId"].toString(), input.shortId);
        QCOMPARE(tls["spiderX"].toString(), input.spiderX);
        QStringList alpn;
        for (const QJsonValue &entry : tls["alpn"].toArray())
            alpn << entry.toString();
        QCOMPARE(alpn.join(QLatin1Char(',')), input.alpn);

        const QJsonObject xhttp = stream["xhttpSettings"].toObject();
        QCOMPARE(xhttp["host"].toString(), input.host);
        QCOMPARE(xhttp["path"].toString(), input.path);
        QCOMPARE(xhttp["mode"].toString(), input.mode);
    }

    void setJsonValueAtPathBuildsAndKeeps_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("creates nested arrays")
            << "{}" << "settings.vnext[0].users[0].id" << QJsonValue("x")
            << R"({"settings":{"vnext":[{"users":[{"id":"x"}]}]}})";
        QTest::newRow("keeps siblings")
            << R"({"a":1,"settings":{"vnext":[{"address":"h"}],"b":true}})" << "settings.vnext[0].port"
            << QJsonValue(443) << R"({"a":1,"settings":{"vnext":[{"address":"h","port":443}],"b":true}})";
        QTest::newRow("pads arrays with null")
            << R"({"l":[1]})" << "l[3]" << QJsonValue(true) << R"({"l":[1,null,null,true]})";
        QTest::newRow("replaces a value of the wrong kind")
            << R"({"s":"text"})" << "s.k" << QJsonValue(1) << R"({"s":{"k":1}})";
        QTest::newRow("string array")
            << "{}" << "tls.alpn" << QJsonValue(QJsonArray{"h2", ""}) << R"({"tls":{"alpn":["h2",""]}})";
    }
    void setJsonValueAtPathBuildsAndKeeps()
    {
        QFETCH(QString, root);
        QFETCH(QString, path);
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        QJsonObject object = jsonObject(root);
        setJsonValueAtPath(object, jsonPath(path), value);
        COMPARE_JSON(object, expected);
    }
};

QTEST_GUILESS_MAIN(TestVlessLink)
#include "tst_vlesslink.moc"
