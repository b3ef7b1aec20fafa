#include <QTest>

#include "client/config/sharelinks/trojanlinkparser.h"
#include "client/config/sharelinks/xrayoutboundbuilders.h"
#include "jsontestutil.h"

using namespace corvel;

namespace {

QString outbound(const QString &password, const QString &stream, int port = 443,
                 const QString &address = QStringLiteral("example.com"))
{
    return QStringLiteral(R"({"tag":"PROXY","protocol":"trojan","sendThrough":"0.0.0.0","mux":{},)"
                          R"("settings":{"servers":[{"address":"%1","port":%2,"password":"%3"}]},)"
                          R"("streamSettings":%4})")
        .arg(address, QString::number(port), password, stream);
}

} // namespace

class TestTrojanLink : public QObject
{
    Q_OBJECT
private slots:
    void parsesIntoConfiguration_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expectedOutbound");
        QTest::addColumn<QString>("expectedAlias");

        QTest::newRow("format: bare link is tls")
            << "trojan://password1234@example.com:443" << outbound("password1234", R"({"security":"tls"})") << "";
        QTest::newRow("format: sni and name")
            << "trojan://oVXhL9gy@example.com:8443?sni=front.example.com#My%20Trojan"
            << outbound("oVXhL9gy", R"({"security":"tls","tlsSettings":{"serverName":"front.example.com"}})", 8443)
            << "My Trojan";
        QTest::newRow("percent-encoded password")
            << "trojan://p%40ss%3Aw%25rd%20x@example.com:443?security=tls"
            << outbound("p@ss:w%rd x", R"({"security":"tls"})") << "";
        QTest::newRow("colon in user info is part of the password")
            << "trojan://user:pass@example.com:443?security=none" << outbound("user:pass", "{}") << "";
        QTest::newRow("explicit none keeps sni under reality key")
            << "trojan://pw@example.com:443?security=none&sni=a.example"
            << outbound("pw", R"({"realitySettings":{"serverName":"a.example"}})") << "";
        QTest::newRow("websocket over tls")
            << "trojan://pw@example.com:443?type=ws&path=%2Ftj&host=cdn.example.com&security=tls"
               "&sni=cdn.example.com&alpn=h2,http%2F1.1&fp=chrome#ws"
            << outbound("pw", R"({"network":"ws","security":"tls","wsSettings":{"path":"/tj",)"
                              R"("headers":{"Host":"cdn.example.com"}},"tlsSettings":{)"
                              R"("serverName":"cdn.example.com","alpn":["http/1.1"],"fingerprint":"chrome"}})")
            << "ws";
        QTest::newRow("grpc over reality, no flow or encryption")
            << "trojan://pw@example.com:443?type=grpc&serviceName=svc&mode=multi&security=reality&pbk=K&sid=01"
               "&flow=xtls-rprx-vision&encryption=none"
            << outbound("pw", R"({"network":"grpc","grpcSettings":{"serviceName":"svc","multiMode":true},)"
                              R"("security":"reality","realitySettings":{"publicKey":"K","shortId":"01"}})")
            << "";
        QTest::newRow("trailing white space trimmed")
            << "trojan://pw@example.com:443#n \n" << outbound("pw", R"({"security":"tls"})") << "n";
        QTest::newRow("ipv6 host")
            << "trojan://pw@[2001:db8::2]:443" << outbound("pw", R"({"security":"tls"})", 443, "2001:db8::2") << "";
    }
    void parsesIntoConfiguration()
    {
        QFETCH(QString, link);
        QFETCH(QString, expectedOutbound);
        QFETCH(QString, expectedAlias);
        QString alias = QStringLiteral("given");
        QString error;
        const QJsonObject config = parseTrojanLink(link, alias, error);
        COMPARE_JSON(firstOutbound(config), expectedOutbound);
        QCOMPARE(config["inbounds"].toArray(), QJsonArray{buildDefaultInbound()});
        QCOMPARE(alias, expectedAlias);
        QCOMPARE(error, QString());
    }

    void peerIsDeprecated()
    {
        QString alias, error;
        QTest::ignoreMessage(QtWarningMsg, "use of 'peer' in trojan url is deprecated");
        QJsonObject config = parseTrojanLink("trojan://pw@example.com:443?peer=p.example", alias, error);
        COMPARE_JSON(firstOutbound(config)["streamSettings"].toObject(), R"({"security":"tls"})");

        QTest::failOnWarning(QRegularExpression(".*"));
        config = parseTrojanLink("trojan://pw@example.com:443?peer=p.example&sni=s.example", alias, error);
        COMPARE_JSON(firstOutbound(config)["streamSettings"].toObject(),
                     R"({"security":"tls","tlsSettings":{"serverName":"s.example"}})");
    }

    void refusesLinksThatCannotConnect_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expectedError");
        QTest::newRow("leading white space") << " trojan://pw@example.com:443" << "Invalid Trojan URI";
        QTest::newRow("other scheme") << "vless://pw@example.com:443" << "Invalid Trojan URI";
        QTest::newRow("no host") << "trojan://pw@:443#n" << "Invalid Trojan URI: missing host";
        QTest::newRow("nothing after scheme") << "trojan://" << "Invalid Trojan URI: missing host";
        QTest::newRow("no port") << "trojan://pw@example.com#n" << "Invalid Trojan URI: missing or invalid port";
        QTest::newRow("port zero") << "trojan://pw@example.com:0" << "Invalid Trojan URI: missing or invalid port";
        QTest::newRow("port too large") << "trojan://pw@example.com:65536"
                                        << "Invalid Trojan URI: missing or invalid port";
        QTest::newRow("no password") << "trojan://example.com:443#n" << "Invalid Trojan URI: missing password";
    }
    void refusesLinksThatCannotConnect()
    {
        QFETCH(QString, link);
        QFETCH(QString, expectedError);
        QString alias = QStringLiteral("given");
        QString error;
        QVERIFY(parseTrojanLink(link, alias, error).isEmpty());
        QCOMPARE(error, expectedError);
        QCOMPARE(alias, QStringLiteral("given"));
    }
};

QTEST_GUILESS_MAIN(TestTrojanLink)
#include "tst_trojanlink.moc"
