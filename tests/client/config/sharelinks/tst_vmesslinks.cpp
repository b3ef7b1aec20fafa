#include <QTest>

#include "client/config/sharelinks/vmesslinkparser.h"
#include "client/config/sharelinks/vmessurilinkparser.h"
#include "client/config/sharelinks/xrayoutboundbuilders.h"
#include "jsontestutil.h"

using namespace corvel;

namespace {

QString vmessJsonLink(const QString &json, const QString &prefix = QStringLiteral("vmess://"))
{
    return prefix + QString::fromLatin1(json.toUtf8().toBase64());
}

QString outbound(const QString &server, const QString &stream)
{
    return QStringLiteral(R"({"tag":"PROXY","protocol":"vmess","sendThrough":"0.0.0.0","mux":{},)"
                          R"("settings":{"vnext":[%1]},"streamSettings":%2})")
        .arg(server, stream);
}

const char kId[] = "1386f85e-657b-4d6e-9d56-78badb75e1fd";

// Server example.com:443 with user kId and the JSON form's default cipher.
QString defaultServer()
{
    return QStringLiteral(R"({"address":"example.com","port":443,"users":[{"id":"%1","security":"aes-128-gcm"}]})")
        .arg(QLatin1String(kId));
}

// A JSON-form object to example.com:443 with kId; extra members spliced in.
QString vmessObject(const QString &extra)
{
    return QStringLiteral(R"({"v":"2","ps":"R","add":"example.com","port":"443","id":"%1"%2})")
        .arg(QLatin1String(kId), extra.isEmpty() ? QString() : QStringLiteral(",") + extra);
}

} // namespace

class TestVmessLinks : public QObject
{
    Q_OBJECT
private slots:
    void parsesJsonForm_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expectedOutbound");
        QTest::addColumn<QString>("expectedName");

        QTest::newRow("format: documented example")
            << vmessJsonLink(R"({"v":"2","ps":"remark","add":"111.111.111.111","port":"32000",
                "id":"1386f85e-657b-4d6e-9d56-78badb75e1fd","aid":"100","scy":"zero","net":"tcp","type":"none",
                "host":"www.bbb.com","path":"/","tls":"tls","sni":"www.ccc.com","alpn":"h2","fp":"chrome"})")
            << outbound(R"({"address":"111.111.111.111","port":32000,"users":[{"id":"1386f85e-657b-4d6e-9d56-78badb75e1fd",)"
                        R"("alterId":100,"security":"zero"}]})",
                        R"({"security":"tls","tlsSettings":{"serverName":"www.bbb.com"}})")
            << "remark";
        QTest::newRow("format: websocket tls, numbers as numbers")
            << vmessJsonLink(vmessObject(R"("aid":0,"net":"ws","host":"cdn.example.com","path":"/ray","tls":"tls")")
                                 .replace(R"("port":"443")", R"("port":443)"))
            << outbound(defaultServer(), R"({"network":"ws","security":"tls","wsSettings":{"path":"/ray",)"
                                         R"("headers":{"Host":"cdn.example.com"}},)"
                                         R"("tlsSettings":{"serverName":"cdn.example.com"}})")
            << "R";
        QTest::newRow("upper-case prefix") << vmessJsonLink(vmessObject({}), "VMESS://")
                                           << outbound(defaultServer(), "{}") << "R";
        QTest::newRow("surrounding white space") << " \n" + vmessJsonLink(vmessObject({})) + "\n"
                                                 << outbound(defaultServer(), "{}") << "R";
        QTest::newRow("url-safe base64")
            << "vmess://" + QString::fromLatin1(vmessObject(R"("path":"???>>>")").toUtf8().toBase64(
                   QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
            << outbound(defaultServer(), "{}") << "R";
        QTest::newRow("v1 ws: path;host")
            << vmessJsonLink(R"({"add":"example.com","port":443,"id":"1386f85e-657b-4d6e-9d56-78badb75e1fd",
                                 "ps":"R","net":"ws","host":"/p ath;h.example"})")
            << outbound(defaultServer(), R"({"network":"ws","wsSettings":{"path":"/path","headers":{"Host":"h.example"}}})")
            << "R";
        QTest::newRow("v1 h2: host only")
            << vmessJsonLink(R"({"add":"example.com","port":443,"id":"1386f85e-657b-4d6e-9d56-78badb75e1fd",
                                 "ps":"R","net":"h2","host":"/p"})")
            << outbound(defaultServer(), R"({"network":"http","httpSettings":{"path":"/p"}})") << "R";
        QTest::newRow("v1 ws: three parts")
            << vmessJsonLink(R"({"add":"example.com","port":443,"id":"1386f85e-657b-4d6e-9d56-78badb75e1fd",
                                 "ps":"R","net":"ws","host":"a;b;c","path":"/x"})")
            << outbound(defaultServer(), R"({"network":"ws"})") << "R";
        QTest::newRow("v1 tcp not rewritten")
            << vmessJsonLink(R"({"add":"example.com","port":443,"id":"1386f85e-657b-4d6e-9d56-78badb75e1fd",
                                 "ps":"R","net":"tcp","host":"a;b","tls":"tls"})")
            << outbound(defaultServer(), R"({"security":"tls","tlsSettings":{"serverName":"a;b"}})") << "R";
        QTest::newRow("remark from address and port")
            << vmessJsonLink(vmessObject({}).replace(R"("ps":"R",)", ""))
            << outbound(defaultServer(), "{}") << "example.com:443";
        QTest::newRow("blank remark")
            << vmessJsonLink(vmessObject({}).replace(R"("ps":"R")", R"("ps":"   ")"))
            << outbound(defaultServer(), "{}") << "example.com:443";
        QTest::newRow("whole-number remark")
            << vmessJsonLink(vmessObject({}).replace(R"("ps":"R")", R"("ps":12)"))
            << outbound(defaultServer(), "{}") << "12";
        QTest::newRow("remark beyond 64-bit integers")
            << vmessJsonLink(vmessObject({}).replace(R"("ps":"R")", R"("ps":1e300)"))
            << outbound(defaultServer(), "{}") << "1e+300";
        QTest::newRow("words outside their lists")
            << vmessJsonLink(vmessObject(R"("scy":"weird","tls":"TLS","net":"xyz","type":"http")"))
            << outbound(defaultServer(), R"({"tcpSettings":{"header":{"type":"http"}}})") << "R";
        QTest::newRow("known cipher")
            << vmessJsonLink(vmessObject(R"("scy":"chacha20-poly1305")"))
            << outbound(QString(defaultServer()).replace("aes-128-gcm", "chacha20-poly1305"), "{}") << "R";
        QTest::newRow("tcp drops packet disguise")
            << vmessJsonLink(vmessObject(R"("net":"tcp","type":"srtp")")) << outbound(defaultServer(), "{}") << "R";
        QTest::newRow("kcp keeps packet disguise")
            << vmessJsonLink(vmessObject(R"("net":"kcp","type":"srtp")"))
            << outbound(defaultServer(), R"({"network":"kcp","kcpSettings":{"header":{"type":"srtp"}}})") << "R";
        QTest::newRow("aid missing though alterId given")
            << vmessJsonLink(vmessObject(R"("alterId":64)")) << outbound(defaultServer(), "{}") << "R";
        QTest::newRow("quic without host, path and type")
            << vmessJsonLink(vmessObject(R"("net":"quic")")) << outbound(defaultServer(), R"({"network":"quic"})")
            << "R";
        QTest::newRow("quic with host, path and type")
            << vmessJsonLink(vmessObject(R"("net":"quic","host":"aes-128-gcm","path":"k","type":"wechat-video")"))
            << outbound(defaultServer(), R"({"network":"quic","quicSettings":{"security":"aes-128-gcm","key":"k",)"
                                         R"("header":{"type":"wechat-video"}}})")
            << "R";
        QTest::newRow("tls with empty host")
            << vmessJsonLink(vmessObject(R"("tls":"tls","host":"")"))
            << outbound(defaultServer(), R"({"security":"tls"})") << "R";
        QTest::newRow("h2 hosts split, empty parts dropped")
            << vmessJsonLink(vmessObject(R"("net":"h2","host":"a.example, b.example,,","path":"/h")"))
            << outbound(defaultServer(), R"({"network":"http","httpSettings":{"host":["a.example","b.example"],)"
                                         R"("path":"/h"}})")
            << "R";
        QTest::newRow("grpc service from path")
            << vmessJsonLink(vmessObject(R"("net":"grpc","path":"svc")"))
            << outbound(defaultServer(), R"({"network":"grpc","grpcSettings":{"serviceName":"svc"}})") << "R";
    }
    void parsesJsonForm()
    {
        QFETCH(QString, link);
        QFETCH(QString, expectedOutbound);
        QFETCH(QString, expectedName);
        QString name;
        QString error = QStringLiteral("stale");
        if (QString(QTest::currentDataTag()).startsWith("v1 "))
            QTest::ignoreMessage(QtDebugMsg, "Detected deprecated vmess v1. Trying to upgrade...");
        const QJsonObject config = parseVmessLink(link, name, error);
        COMPARE_JSON(firstOutbound(config), expectedOutbound);
        QCOMPARE(config["inbounds"].toArray(), QJsonArray{buildDefaultInbound()});
        QCOMPARE(name, expectedName);
        QCOMPARE(error, QString());
    }

    void nameHintIsPrefixed()
    {
        QString name = QStringLiteral("hint");
        QString error;
        QVERIFY(!parseVmessLink(vmessJsonLink(vmessObject({})), name, error).isEmpty());
        QCOMPARE(name, QStringLiteral("hint_R"));
        name = QStringLiteral("hint");
        QVERIFY(!parseVmessUriLink("vmess://tcp:id-0@example.com:443#%20R%20", name, error).isEmpty());
        QCOMPARE(name, QStringLiteral("hint_R"));
    }

    void refusesBrokenJsonForm_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expectedError");
        QTest::newRow("other scheme") << "vless://e30=" << "VMess string should start with 'vmess://'";
        QTest::newRow("bare prefix") << "vmess://" << "VMess string should be a valid base64 string";
        QTest::newRow("not json") << vmessJsonLink("{\"add\":") << "unterminated object";
        QTest::newRow("json array") << vmessJsonLink("[1,2]") << "JSON should not be empty";
        QTest::newRow("empty object") << vmessJsonLink("{}") << "JSON should not be empty";
        QTest::newRow("missing add")
            << vmessJsonLink(vmessObject({}).replace(R"("add":"example.com",)", "")) << "add does not exist.";
        QTest::newRow("blank id")
            << vmessJsonLink(vmessObject({}).replace(kId, " ")) << "id does not exist.";
        QTest::newRow("missing port")
            << vmessJsonLink(vmessObject({}).replace(R"("port":"443",)", ""))
            << "port does not exist or is not a valid port.";
        QTest::newRow("port not a number")
            << vmessJsonLink(vmessObject({}).replace(R"("port":"443")", R"("port":"https")"))
            << "port does not exist or is not a valid port.";
    }
    void refusesBrokenJsonForm()
    {
        QFETCH(QString, link);
        QFETCH(QString, expectedError);
        QString name = QStringLiteral("given");
        QString error;
        QVERIFY(parseVmessLink(link, name, error).isEmpty());
        QCOMPARE(error, expectedError);
        QCOMPARE(name, QStringLiteral("given"));
    }

    void parsesUriForm_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expectedOutbound");
        QTest::addColumn<QString>("expectedName");
        const QString server = R"({"address":"example.net","port":%1,"users":[{"id":"%2"%3}]})";
        const QString uuid = QStringLiteral("7db04e8f-7cfc-46e0-9e18-d329c22ec353");

        QTest::newRow("format: tcp naked")
            << "vmess://tcp:" + uuid + "-0@example.net:31415?encryption=none#VMessTCPNaked"
            << outbound(server.arg("31415", uuid, ""), R"({"security":""})") << "VMessTCPNaked";
        QTest::newRow("format: tcp tls")
            << "vmess://tcp+tls:" + uuid + "-0@example.net:443?tlsServerName=example.net#VMessTCPTLS"
            << outbound(server.arg("443", uuid, ""), R"({"security":"tls","tlsSettings":{"serverName":"example.net"}})")
            << "VMessTCPTLS";
        QTest::newRow("format: websocket tls")
            << "vmess://ws+tls:" + uuid + "-0@example.net:443/?path=%2Fsomewhere&host=example.net"
               "&tlsServerName=example.net#VMessWebSocketTLS"
            << outbound(server.arg("443", uuid, ""),
                        R"({"network":"ws","security":"tls","wsSettings":{"path":"/somewhere",)"
                        R"("headers":{"Host":"example.net"}},"tlsSettings":{"serverName":"example.net"}})")
            << "VMessWebSocketTLS";
        QTest::newRow("format: websocket without host")
            << "vmess://ws:" + uuid + "-4@example.net:8080#n"
            << outbound(server.arg("8080", uuid, R"(,"alterId":4)"),
                        R"({"network":"ws","security":"","wsSettings":{"headers":{"Host":""}}})")
            << "n";
        QTest::newRow("format: mkcp seed")
            << "vmess://kcp:" + uuid + "-0@example.net:50288?type=wechat-video&seed=s33d#VMessmKCPSeed"
            << outbound(server.arg("50288", uuid, ""),
                        R"({"network":"kcp","security":"","kcpSettings":{"seed":"s33d","header":{"type":"wechat-video"}}})")
            << "VMessmKCPSeed";
        QTest::newRow("format: http")
            << "vmess://http:" + uuid + "-0@example.net:443?path=%2Fh&host=h.example"
            << outbound(server.arg("443", uuid, ""),
                        R"({"network":"http","security":"","httpSettings":{"host":["h.example"],"path":"/h"}})")
            << "";
        QTest::newRow("http without host keeps one empty host")
            << "vmess://http:" + uuid + "-0@example.net:443"
            << outbound(server.arg("443", uuid, ""), R"({"network":"http","security":"","httpSettings":{"host":[""]}})")
            << "";
        QTest::newRow("quic")
            << "vmess://quic:" + uuid + "-0@example.net:443?security=aes-128-gcm&key=k&type=srtp"
            << outbound(server.arg("443", uuid, ""),
                        R"({"network":"quic","security":"","quicSettings":{"security":"aes-128-gcm","key":"k",)"
                        R"("header":{"type":"srtp"}}})")
            << "";
        QTest::newRow("grpc tls")
            << "vmess://grpc+tls:" + uuid + "-0@example.net:443?serviceName=svc"
            << outbound(server.arg("443", uuid, ""),
                        R"({"network":"grpc","security":"tls","grpcSettings":{"serviceName":"svc"}})")
            << "";
        QTest::newRow("password without dash")
            << "vmess://tcp:abc@example.net:1" << outbound(server.arg("1", "abc", ""), R"({"security":""})") << "";
    }
    void parsesUriForm()
    {
        QFETCH(QString, link);
        QFETCH(QString, expectedOutbound);
        QFETCH(QString, expectedName);
        QString name;
        QString error;
        const QJsonObject config = parseVmessUriLink(link, name, error);
        COMPARE_JSON(firstOutbound(config), expectedOutbound);
        QCOMPARE(config["inbounds"].toArray(), QJsonArray{buildDefaultInbound()});
        QCOMPARE(name, expectedName);
        QCOMPARE(error, QString());
    }

    void allowInsecureIsOnOnlyForTrueWords_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("insecure");
        QTest::newRow("absent") << "" << false;
        QTest::newRow("0") << "allowInsecure=0" << false;
        QTest::newRow("false") << "allowInsecure=false" << false;
        QTest::newRow("lower-case no") << "allowInsecure=no" << false;
        QTest::newRow("lower-case off") << "allowInsecure=off" << false;
        QTest::newRow("FALSE") << "allowInsecure=FALSE" << false;
        QTest::newRow("true") << "allowInsecure=true" << true;
        QTest::newRow("1") << "allowInsecure=1" << true;
        QTest::newRow("TRUE") << "allowInsecure=TRUE" << true;
        QTest::newRow("yes") << "allowInsecure=yes" << true;
        QTest::newRow("On") << "allowInsecure=On" << true;
        QTest::newRow("empty") << "allowInsecure=" << false;
        QTest::newRow("unknown word") << "allowInsecure=maybe" << false;
        QTest::newRow("misspelt") << "allowInsecure=ture" << false;
        QTest::newRow("other item only") << "foo=bar" << false;
    }
    void allowInsecureIsOnOnlyForTrueWords()
    {
        QFETCH(QString, query);
        QFETCH(bool, insecure);
        QString name, error;
        const QJsonObject config = parseVmessUriLink("vmess://tcp+tls:id-0@example.net:443?" + query, name, error);
        const QJsonObject stream = firstOutbound(config)["streamSettings"].toObject();
        QCOMPARE(stream["security"].toString(), QStringLiteral("tls"));
        QCOMPARE(stream["tlsSettings"]["allowInsecure"].toBool(), insecure);
        QCOMPARE(stream["tlsSettings"].toObject().contains("allowInsecure"), insecure);
    }

    void refusesBrokenUriForm_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expectedError");
        QTest::newRow("h2") << "vmess://h2:id-0@example.net:443" << "Invalid streamSettings protocol: h2";
        QTest::newRow("only tls") << "vmess://tls:id-0@example.net:443" << "Invalid streamSettings protocol: ";
        QTest::newRow("no user") << "vmess://example.net:443" << "Invalid streamSettings protocol: ";
        QTest::newRow("invalid url") << "vmess://tcp:id-0@exa mple.net:443" << "vmess:// url is invalid";
        QTest::newRow("no host") << "vmess://tcp:id-0@:443" << "vmess:// url has no host";
        QTest::newRow("no port") << "vmess://tcp:id-0@example.net" << "vmess:// url has no port";
        QTest::newRow("no id") << "vmess://tcp:-0@example.net:443" << "vmess:// url has no user id";
    }
    void refusesBrokenUriForm()
    {
        QFETCH(QString, link);
        QFETCH(QString, expectedError);
        QString name = QStringLiteral("given");
        QString error;
        QVERIFY(parseVmessUriLink(link + "#n", name, error).isEmpty());
        QCOMPARE(error, expectedError);
        QCOMPARE(name, QStringLiteral("given"));
    }
};

QTEST_GUILESS_MAIN(TestVmessLinks)
#include "tst_vmesslinks.moc"
