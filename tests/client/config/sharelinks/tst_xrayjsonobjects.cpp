/*
 * Checks the JSON written for stream settings, VMess users and servers, and the small converters
 * beneath them. The stream cases are table driven: a data slot fills rows with a settings value
 * and the expected JSON, and the slot of the same name without the suffix serialises and compares
 * them. The rule under test is that a field still at its default is left out, so an untouched
 * object gives an empty JSON object. The users, servers and converters are checked directly, step
 * by step.
 */
#include <QTest>

#include "client/config/sharelinks/jsonconverters.h"
#include "client/config/sharelinks/streamsettingsobject.h"
#include "client/config/sharelinks/vmessobjects.h"
#include "jsontestutil.h"

using namespace corvel;

// Needed so that QTest can keep this type in a data column and QFETCH can read it back.
Q_DECLARE_METATYPE(corvel::StreamSettingsObject)

class TestXrayJsonObjects : public QObject
{
    Q_OBJECT
private slots:
    void streamSettingsWriteOnlyWhatDiffers_data()
    {
        QTest::addColumn<StreamSettingsObject>("stream");
        QTest::addColumn<QString>("expected");

        QTest::newRow("default") << StreamSettingsObject() << "{}";

        // One variable serves the rows below. Each row stores a copy of it as it stands, so a
        // block that does not first reset it with {} builds on the row before.
        StreamSettingsObject s;
        s.network = "ws";
        // A slash is the default path, so setting it explicitly must leave no wsSettings in the
        // output.
        s.wsSettings.path = "/";
        QTest::newRow("ws with default path") << s << R"({"network":"ws"})";

        s = {};
        // An entry counts by being in the map, not by its value: an empty Host text is still
        // written.
        s.wsSettings.headers.insert("Host", "");
        QTest::newRow("ws header with empty value") << s << R"({"wsSettings":{"headers":{"Host":""}}})";

        s = {};
        // A list holding one empty text differs from the default list, so it must not be dropped
        // as if it were empty.
        s.httpSettings.host << "";
        QTest::newRow("http host list of one empty text") << s << R"({"httpSettings":{"host":[""]}})";

        s = {};
        s.tcpSettings.header.type = "http";
        QTest::newRow("tcp http header with default request")
            << s << R"({"tcpSettings":{"header":{"type":"http"}}})";

        // The type "http" carries over from the row above. Clearing the response headers is a
        // change from non-empty defaults, so it is written as an empty object rather than left
        // out.
        s.tcpSettings.header.request.path = {"/a", "/b"};
        s.tcpSettings.header.response.headers.clear();
        QTest::newRow("tcp header writes what changed, whole")
            << s << R"({"tcpSettings":{"header":{"type":"http","request":{"path":["/a","/b"]},"response":{"headers":{}}}}})";

        s = {};
        // Only Connection changes, yet the untouched headers appear too, because the map is
        // compared and written as one unit. The type "none" is written as well once anything else
        // in the header is.
        s.tcpSettings.header.request.headers["Connection"] = {"close"};
        QTest::newRow("tcp request headers written whole, in key order")
            << s << R"({"tcpSettings":{"header":{"type":"none","request":{"headers":{
                    "Accept-Encoding":["gzip, deflate"],"Connection":["close"],
                    "Host":["www.bing.com","www.wikipedia.org"],"Pragma":["no-cache"],
                    "User-Agent":["Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/53.0.2785.143 Safari/537.36",
                                  "Mozilla/5.0 (iPhone; CPU iPhone OS 10_0_2 like Mac OS X) AppleWebKit/601.1 (KHTML, like Gecko) CriOS/53.0.2785.109 Mobile/14A456 Safari/601.1.46"]}}}}})";

        s = {};
        // Here the header is a plain text, and "none" yields no header object at all, unlike the
        // tcp header above.
        s.kcpSettings.header = "none";
        QTest::newRow("kcp at defaults") << s << "{}";
        s.kcpSettings.seed = "seed";
        QTest::newRow("kcp seed only") << s << R"({"kcpSettings":{"seed":"seed"}})";
        // The text "srtp" is wrapped as {"type":"srtp"} on output, and the seed from the previous
        // row stays.
        s.kcpSettings.header = "srtp";
        s.kcpSettings.congestion = true;
        s.kcpSettings.mtu = 1400;
        QTest::newRow("kcp several")
            << s << R"({"kcpSettings":{"seed":"seed","header":{"type":"srtp"},"congestion":true,"mtu":1400}})";

        s = {};
        s.tlsSettings.serverName = "example.com";
        // False is the default here, so only the server name is expected.
        s.tlsSettings.allowInsecure = false;
        QTest::newRow("tls server name only") << s << R"({"tlsSettings":{"serverName":"example.com"}})";

        s = {};
        s.security = "tls";
        s.tlsSettings.alpn = {"h2"};
        s.tlsSettings.pinnedPeerCertificateChainSha256 = {"abc"};
        CertificateObject certificate;
        certificate.certificate = {"-----BEGIN-----", "-----END-----"};
        // The second certificate is at its defaults and must stay as {}, so that the list keeps
        // its length and order.
        s.tlsSettings.certificates = {certificate, CertificateObject()};
        s.xtlsSettings.allowInsecure = true;
        QTest::newRow("tls lists and xtls")
            << s << R"({"security":"tls","tlsSettings":{"alpn":["h2"],"pinnedPeerCertificateChainSha256":["abc"],
                       "certificates":[{"certificate":["-----BEGIN-----","-----END-----"]},{}]},
                       "xtlsSettings":{"allowInsecure":true}})";

        s = {};
        s.sockopt.mark = 255;
        s.sockopt.tproxy = "redirect";
        s.dsSettings.path = "/run/x.sock";
        s.quicSettings.key = "k";
        s.grpcSettings.multiMode = true;
        QTest::newRow("sockopt, domain socket, quic, grpc")
            << s << R"({"sockopt":{"mark":255,"tproxy":"redirect"},"dsSettings":{"path":"/run/x.sock"},
                       "quicSettings":{"key":"k"},"grpcSettings":{"multiMode":true}})";

        s = {};
        s.httpSettings.method = "GET";
        // These headers map a name to a list of values, while the ws headers above hold a single
        // text per name.
        s.httpSettings.headers["X"] = {"1", "2"};
        s.wsSettings.maxEarlyData = 2048;
        s.wsSettings.earlyDataHeaderName = "Sec-WebSocket-Protocol";
        QTest::newRow("http and ws extras")
            << s << R"({"httpSettings":{"method":"GET","headers":{"X":["1","2"]}},
                       "wsSettings":{"maxEarlyData":2048,"earlyDataHeaderName":"Sec-WebSocket-Protocol"}})";
    }
    void streamSettingsWriteOnlyWhatDiffers()
    {
        // The names and types fetched must match the columns added in the data slot.
        QFETCH(StreamSettingsObject, stream);
        QFETCH(QString, expected);
        COMPARE_JSON(stream.toJson(), expected);
    }

    void usersAndServers()
    {
        VMessUserObject user;
        COMPARE_JSON(user.toJson(), "{}");
        user.id = "id";
        COMPARE_JSON(user.toJson(), R"({"id":"id"})");
        user.security = "aes-128-gcm";
        COMPARE_JSON(user.toJson(), R"({"id":"id","security":"aes-128-gcm"})");

        VMessServerObject server;
        COMPARE_JSON(server.toJson(), "{}");
        // A port of -1 differs from the default and is written as it stands, with no range check.
        server.port = -1;
        // The default user still takes its place in the array as {}.
        server.users = {VMessUserObject(), user};
        COMPARE_JSON(server.toJson(), R"({"port":-1,"users":[{},{"id":"id","security":"aes-128-gcm"}]})");
    }

    void converters()
    {
        QCOMPARE(headerMapToJson({}), QJsonObject());
        // On its own the type "none" converts to an empty object, which lets a caller leave the
        // header out.
        QCOMPARE(headerTypeToJson("none"), QJsonObject());
        COMPARE_JSON(headerTypeToJson("utp"), R"({"type":"utp"})");
        COMPARE_JSON(stringMapToJson({{"b", "2"}, {"a", "1"}}), R"({"a":"1","b":"2"})");
        // Order and empty texts survive the conversion.
        QCOMPARE(stringListToJson({"x", ""}), QJsonArray({"x", ""}));
    }
};

QTEST_GUILESS_MAIN(TestXrayJsonObjects)
#include "tst_xrayjsonobjects.moc"
