/*
 * Checks that an Xray client document turns into the right vless link and that the link reads back
 * to the same endpoint. One test compares the link text with an expected string, and a second
 * feeds the same documents through export and parseVlessLink and compares the outbounds. A third
 * starts from links instead, going link, document, link, document, so that transport settings are
 * covered from the parser's side. The last one hands over documents that lack a user and expects
 * an empty link with an error. The tests share no state; their data functions supply the rows.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "client/config/export/xrayvlesslink.h"
#include "client/config/sharelinks/vlesslinkparser.h"

using namespace corvel;

namespace {

// Text that does not parse gives an empty object without an error, so the JSON in a row has to be
// well formed; a typo would quietly turn the row into an empty-document case.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// A client document as the Xray configurator writes it, with the given
// user entry and stream settings.
QJsonObject clientDocument(const char *user, const char *streamSettings)
{
    // Both values go into one arg() call, which fills %1 and %2 in a single pass, so a percent
    // sign inside the user entry is not taken for a place marker. An empty user text leaves
    // "users":[].
    return json(QStringLiteral(R"({"log":{"loglevel":"error"},)"
                               R"("inbounds":[{"listen":"127.0.0.1","port":"10808","protocol":"socks","settings":{"udp":true}}],)"
                               R"("outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":"203.0.113.7","port":8443,)"
                               R"("users":[%1]}]},"streamSettings":%2}]})")
                    .arg(QLatin1String(user), QLatin1String(streamSettings))
                    .toUtf8());
}

const char *visionUser = R"({"id":"5f0c","encryption":"none","flow":"xtls-rprx-vision"})";
const char *plainUser = R"({"id":"5f0c","encryption":"none"})";

} // namespace

// Qt Test finds the slots by name: a slot ending in _data runs first, and its rows then drive the
// slot of the same name without that ending.
class TestXrayVlessLink : public QObject
{
    Q_OBJECT

private slots:
    void linkOfClientDocument_data();
    void linkOfClientDocument();
    void linkReadsBackAsTheSameOutbound_data();
    void linkReadsBackAsTheSameOutbound();
    void everyTransportSurvivesTheLink_data();
    void everyTransportSurvivesTheLink();
    void documentWithoutUserIsRefused_data();
    void documentWithoutUserIsRefused();
};

// The links are compared as whole strings, so the order of the query items matters as well as
// their values: type and the transport items come before encryption. The name after # is found
// nowhere in the documents; the exporter adds it.
void TestXrayVlessLink::linkOfClientDocument_data()
{
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<QString>("link");

    // The tcp network and the empty spiderX leave no item in the link.
    QTest::newRow("reality over raw")
        << clientDocument(visionUser, R"({"network":"tcp","security":"reality","realitySettings":{"fingerprint":"firefox",)"
                                      R"("serverName":"www.example.com","publicKey":"PBK","shortId":"0a1b","spiderX":""}})")
        << "vless://5f0c@203.0.113.7:8443?encryption=none&security=reality&flow=xtls-rprx-vision"
           "&sni=www.example.com&fp=firefox&pbk=PBK&sid=0a1b#Kestrel%20Yard";
    QTest::newRow("reality without fingerprint falls back to chrome")
        << clientDocument(visionUser, R"({"security":"reality","realitySettings":{"serverName":"s","publicKey":"P","shortId":"1"}})")
        << "vless://5f0c@203.0.113.7:8443?encryption=none&security=reality&flow=xtls-rprx-vision"
           "&sni=s&fp=chrome&pbk=P&sid=1#Kestrel%20Yard";
    // The alpn array ["h2"] becomes the plain item alpn=h2.
    QTest::newRow("tls without fingerprint: no reality items, no fingerprint")
        << clientDocument(visionUser, R"({"network":"tcp","security":"tls","tlsSettings":{"serverName":"vpn.example.org","alpn":["h2"]}})")
        << "vless://5f0c@203.0.113.7:8443?encryption=none&security=tls&flow=xtls-rprx-vision"
           "&sni=vpn.example.org&alpn=h2#Kestrel%20Yard";
    // The slash in the path is percent-encoded: "/up" becomes %2Fup.
    QTest::newRow("xhttp carries host, path and mode, and no flow")
        << clientDocument(plainUser, R"({"network":"xhttp","security":"reality","realitySettings":{"fingerprint":"chrome",)"
                                     R"("serverName":"s","publicKey":"P","shortId":"1","spiderX":""},)"
                                     R"("xhttpSettings":{"host":"cdn.example.com","path":"/up","mode":"stream-one"}})")
        << "vless://5f0c@203.0.113.7:8443?type=xhttp&host=cdn.example.com&path=%2Fup&mode=stream-one"
           "&encryption=none&security=reality&sni=s&fp=chrome&pbk=P&sid=1#Kestrel%20Yard";
    QTest::newRow("no security stated: the core reads none")
        << clientDocument(plainUser, R"({"network":"ws","wsSettings":{"path":"/ws"}})")
        << "vless://5f0c@203.0.113.7:8443?type=ws&path=%2Fws&encryption=none#Kestrel%20Yard";
    // A stated "none" gives the same result as a missing security: no item. The tti value has no
    // place in the link and is lost, which the read-back test tolerates because it does not
    // compare kcpSettings.
    QTest::newRow("mkcp without security")
        << clientDocument(plainUser, R"({"network":"kcp","security":"none","kcpSettings":{"tti":50}})")
        << "vless://5f0c@203.0.113.7:8443?type=kcp&encryption=none#Kestrel%20Yard";
}

void TestXrayVlessLink::linkOfClientDocument()
{
    QFETCH(QJsonObject, document);
    QFETCH(QString, link);

    // Starts from a value that is not expected, so the check for NoError passes only if the
    // exporter really sets it on success.
    ErrorCode error = ErrorCode::UnknownError;
    QCOMPARE(vlessLinkOfXrayClientConfig(document, &error), link);
    QCOMPARE(error, ErrorCode::NoError);
}

void TestXrayVlessLink::linkReadsBackAsTheSameOutbound_data()
{
    // Reuses the rows with their expected links; the read-back test fetches just the document
    // column.
    linkOfClientDocument_data();
}

void TestXrayVlessLink::linkReadsBackAsTheSameOutbound()
{
    QFETCH(QJsonObject, document);

    ErrorCode error = ErrorCode::UnknownError;
    QString alias;
    QString parseError;
    const QJsonObject parsed = parseVlessLink(vlessLinkOfXrayClientConfig(document, &error), alias, parseError);
    // An empty object is how a failed parse shows itself; parseError then explains it in the test
    // output.
    QVERIFY2(!parsed.isEmpty(), qPrintable(parseError));
    QCOMPARE(alias, QStringLiteral("Kestrel Yard"));

    const QJsonObject exported = document["outbounds"][0].toObject();
    const QJsonObject imported = parsed["outbounds"][0].toObject();
    QCOMPARE(imported["settings"]["vnext"][0]["address"], exported["settings"]["vnext"][0]["address"]);
    QCOMPARE(imported["settings"]["vnext"][0]["port"], exported["settings"]["vnext"][0]["port"]);
    QCOMPARE(imported["settings"]["vnext"][0]["users"][0]["id"], exported["settings"]["vnext"][0]["users"][0]["id"]);
    // Compared as strings so that a missing flow and an empty one count as equal; the plain user
    // has no flow key.
    QCOMPARE(imported["settings"]["vnext"][0]["users"][0]["flow"].toString(),
             exported["settings"]["vnext"][0]["users"][0]["flow"].toString());

    const QJsonObject exportedStream = exported["streamSettings"].toObject();
    const QJsonObject importedStream = imported["streamSettings"].toObject();
    // The defaults make an unstated value equal to a stated one: the ws row without security reads
    // as "none" on both sides, whichever side leaves it out.
    QCOMPARE(importedStream["network"].toString("tcp"), exportedStream["network"].toString("tcp"));
    QCOMPARE(importedStream["security"].toString("none"), exportedStream["security"].toString("none"));
    // Both blocks are looked up for each row. Where the document lacks one, its keys are
    // undefined, and the parsed side must lack them too, so a tls document may not come back with
    // a publicKey under realitySettings.
    for (const char *settings : {"realitySettings", "tlsSettings"}) {
        const QJsonObject exportedSecurity = exportedStream[settings].toObject();
        // The fingerprint is left out on purpose: a reality document without one is exported with
        // fp=chrome, so the two sides can differ there.
        for (const char *key : {"serverName", "publicKey", "shortId", "alpn"})
            QCOMPARE(importedStream[settings][key], exportedSecurity[key]);
    }
    QCOMPARE(importedStream["xhttpSettings"], exportedStream["xhttpSettings"]);
}

void TestXrayVlessLink::everyTransportSurvivesTheLink_data()
{
    QTest::addColumn<QString>("link");

    // Ends with the question mark, so the first item of a row carries no ampersand, while the tls
    // and reality parts begin with one.
    const QString server = QStringLiteral("vless://5f0c-41@203.0.113.7:443?");
    const QString tls = QStringLiteral("&security=tls&sni=cdn.example.com&fp=chrome");
    const QString reality = QStringLiteral("&security=reality&sni=www.example.com&fp=firefox&pbk=PBK&sid=0a1b");
    // Encoded characters must survive decoding and encoding again: this path is /ws?ed=2048, with
    // a question mark and an equals sign of its own.
    QTest::newRow("ws path and Host") << server + "type=ws&path=%2Fws%3Fed%3D2048&host=cdn.example.com" + tls;
    QTest::newRow("ws Host only") << server + "type=ws&host=cdn.example.com" + tls;
    QTest::newRow("httpupgrade") << server + "type=httpupgrade&path=%2Fup%20here&host=up.example.com" + tls;
    QTest::newRow("grpc multi") << server + "type=grpc&serviceName=svc%2Fname&mode=multi" + reality;
    QTest::newRow("grpc gun") << server + "type=grpc&serviceName=svc&mode=gun" + tls;
    // The path decodes to /x,1, a comma that belongs to the value, unlike the comma between the
    // two hosts further down.
    QTest::newRow("xhttp") << server + "type=xhttp&host=x.example.com&path=%2Fx%2C1&mode=packet-up" + reality;
    QTest::newRow("kcp header and seed") << server + "type=kcp&headerType=wechat-video&seed=s33d" + tls;
    QTest::newRow("kcp seed only") << server + "type=kcp&seed=s33d" + tls;
    QTest::newRow("raw with HTTP header") << server + "type=raw&headerType=http&host=a.example.com&path=%2Findex.html"
                                                 + tls + "&flow=xtls-rprx-vision";
    QTest::newRow("tcp with HTTP header, two hosts")
        << server + "headerType=http&host=a.example.com,b.example.com&path=%2F" + reality + "&flow=xtls-rprx-vision";
    QTest::newRow("tcp, reality and vision") << server + "flow=xtls-rprx-vision" + reality;
}

// Another device reads the link back to the very endpoint it was written for.
void TestXrayVlessLink::everyTransportSurvivesTheLink()
{
    QFETCH(QString, link);

    QString alias;
    QString parseError;
    // The first parse is the reference. The exported link is not compared with the row's text, so
    // it may order its items differently.
    const QJsonObject first = parseVlessLink(link, alias, parseError);
    QVERIFY2(!first.isEmpty(), qPrintable(parseError));

    ErrorCode error = ErrorCode::UnknownError;
    const QString exported = vlessLinkOfXrayClientConfig(first, &error);
    QCOMPARE(error, ErrorCode::NoError);
    const QJsonObject second = parseVlessLink(exported, alias, parseError);
    QVERIFY2(!second.isEmpty(), qPrintable(parseError));

    const QJsonObject firstOutbound = first["outbounds"][0].toObject();
    const QJsonObject secondOutbound = second["outbounds"][0].toObject();
    // Compares the whole outbound, so a transport key changed or lost on the way fails here; the
    // message shows the link and both outbounds.
    QVERIFY2(firstOutbound == secondOutbound,
             qPrintable(exported + "\n" + QJsonDocument(firstOutbound).toJson() + "\n"
                        + QJsonDocument(secondOutbound).toJson()));
    // The transport is really there, not dropped on both sides.
    QVERIFY(!firstOutbound["streamSettings"].toObject().isEmpty());
}

// The rows break the path to the user one level at a time: outbounds, vnext, then users.
void TestXrayVlessLink::documentWithoutUserIsRefused_data()
{
    QTest::addColumn<QJsonObject>("document");

    QTest::newRow("empty document") << QJsonObject();
    QTest::newRow("no outbounds") << json(R"({"inbounds":[]})");
    QTest::newRow("outbounds not an array") << json(R"({"outbounds":{"protocol":"vless"}})");
    QTest::newRow("empty outbounds") << json(R"({"outbounds":[]})");
    QTest::newRow("no vnext") << json(R"({"outbounds":[{"protocol":"vless","settings":{}}]})");
    QTest::newRow("empty vnext") << json(R"({"outbounds":[{"settings":{"vnext":[]}}]})");
    QTest::newRow("no users") << json(R"({"outbounds":[{"settings":{"vnext":[{"address":"a","port":1}]}}]})");
    // Address and port are present here, yet without a user there is still no link.
    QTest::newRow("empty users") << clientDocument("", R"({})");
}

void TestXrayVlessLink::documentWithoutUserIsRefused()
{
    QFETCH(QJsonObject, document);

    // Starts as NoError, the opposite of the expected result, so a refusal that forgets to set the
    // error is caught.
    ErrorCode error = ErrorCode::NoError;
    QCOMPARE(vlessLinkOfXrayClientConfig(document, &error), QString());
    QCOMPARE(error, ErrorCode::InternalError);
}

// The class is declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestXrayVlessLink)
#include "tst_xrayvlesslink.moc"
