/*
 * Feeds JSON configurations to the translation for the engine and checks the three possible
 * outcomes: a translated document, a refusal that names the setting, or a document together with a
 * list of settings left out. The helpers build a minimal valid configuration from the inside out,
 * stream settings into an outbound and an outbound into a document, so each case changes one thing
 * and the result can be put down to it. The last test checks just that malformed shapes do not
 * bring the translation down.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "platform/kycore/engineconfig.h"

using namespace corvel;

namespace {

QJsonObject vlessOutbound(const QJsonObject &stream, const QString &flow = {})
{
    QJsonObject user { { "id", "b831381d-6324-4d53-ad4f-8cda48b30811" }, { "encryption", "none" } };
    // The key is left out entirely when no flow is asked for, so ordinary cases do not depend on
    // how an empty flow is treated.
    if (!flow.isEmpty())
        user.insert("flow", flow);
    return { { "tag", "ky-proxy" },
             { "protocol", "vless" },
             { "settings", QJsonObject { { "vnext", QJsonArray { QJsonObject { { "address", "192.0.2.7" },
                                                                              { "port", 443 },
                                                                              { "users", QJsonArray { user } } } } } } },
             { "streamSettings", stream } };
}

// The single SOCKS inbound gives the translation something to carry over on that side; tests that
// need more replace the arrays in the returned object.
QJsonObject documentWith(const QJsonObject &outbound)
{
    return { { "inbounds", QJsonArray { QJsonObject { { "tag", "ky-socks" },
                                                      { "protocol", "socks" },
                                                      { "listen", "127.0.0.1" },
                                                      { "port", 10808 },
                                                      { "settings", QJsonObject { { "auth", "noauth" }, { "udp", true } } } } } },
             { "outbounds", QJsonArray { outbound } } };
}

QJsonObject tls(const QString &network, const QJsonObject &extra = {})
{
    QJsonObject settings { { "serverName", "vpn.example" } };
    // insert replaces an existing key, so a case may override serverName as well as add settings
    // beside it.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        settings.insert(it.key(), it.value());
    return { { "network", network }, { "security", "tls" }, { "tlsSettings", settings } };
}

// There is no tag and no streamSettings here, unlike the VLESS helper, so these cases also cover
// an outbound that leaves its transport to the default.
QJsonObject shadowsocks(const QString &method)
{
    return { { "protocol", "shadowsocks" },
             { "settings", QJsonObject { { "servers", QJsonArray { QJsonObject { { "address", "192.0.2.7" },
                                                                                { "port", 8388 },
                                                                                { "method", method },
                                                                                { "password", "pw" } } } } } } };
}

// Call it on a translation that was not refused, because the document is dereferenced without a
// check. Missing or mistyped levels below that give an empty object rather than an error, so a
// comparison fails with an empty value instead of crashing.
QJsonObject streamOf(const EngineTranslation &translation)
{
    return translation.document->value("outbounds").toArray().at(0).toObject().value("streamSettings").toObject();
}

} // namespace

class TestEngineConfig : public QObject
{
    Q_OBJECT

private slots:
    void carriesWhatTheEngineSpeaks_data()
    {
        QTest::addColumn<QJsonObject>("outbound");
        QTest::addColumn<QString>("network");
        QTest::newRow("VLESS over TCP with TLS") << vlessOutbound(tls("tcp")) << "tcp";
        // The second column is the name expected after translation, not the one put in: "raw" must
        // come out as "tcp", and "h2" below as "http".
        QTest::newRow("the raw name of TCP") << vlessOutbound(tls("raw")) << "tcp";
        QTest::newRow("WebSocket with TLS") << vlessOutbound(tls("ws")) << "ws";
        QTest::newRow("HTTP/2 with TLS") << vlessOutbound(tls("h2")) << "http";
        QTest::newRow("mKCP without TLS") << vlessOutbound({ { "network", "kcp" } }) << "kcp";
        QTest::newRow("QUIC") << vlessOutbound({ { "network", "quic" } }) << "quic";
        // The input names no network at all, so "tcp" has to be written into the result by the
        // translation.
        QTest::newRow("Shadowsocks AES-GCM") << shadowsocks("aes-256-gcm") << "tcp";
        QTest::newRow("Shadowsocks ChaCha20 IETF") << shadowsocks("chacha20-ietf-poly1305") << "tcp";
    }
    void carriesWhatTheEngineSpeaks()
    {
        QFETCH(QJsonObject, outbound);
        QFETCH(QString, network);
        const EngineTranslation translation = translateForEngine(documentWith(outbound));
        // This check must come first: it stops the test with the refused setting's name before the
        // lines below dereference the document.
        QVERIFY2(!translation.refused(), qPrintable(translation.refusedSetting));
        QCOMPARE(streamOf(translation).value("network").toString(), network);
        // The inbound must come through once, neither lost nor doubled.
        QCOMPARE(translation.document->value("inbounds").toArray().size(), 1);
    }

    void refusesWhatItCannotCarryByName_data()
    {
        // The expected text is compared whole, so a change of wording in a refusal has to be made
        // here too. Where a case has a value of its own, such as a cipher, list or interface name,
        // the text must quote it.
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<QString>("setting");
        const QJsonObject reality { { "network", "tcp" },
                                    { "security", "reality" },
                                    { "realitySettings", QJsonObject { { "publicKey", "k" } } } };
        QTest::newRow("REALITY") << documentWith(vlessOutbound(reality)) << "REALITY security";
        QTest::newRow("Vision flow") << documentWith(vlessOutbound(tls("tcp"), "xtls-rprx-vision"))
                                     << "the Vision flow (xtls-rprx-vision)";
        QTest::newRow("XTLS") << documentWith(vlessOutbound({ { "network", "tcp" }, { "security", "xtls" } }))
                              << "XTLS security";
        QTest::newRow("gRPC") << documentWith(vlessOutbound(tls("grpc"))) << "the gRPC transport";
        QTest::newRow("XHTTP") << documentWith(vlessOutbound(tls("xhttp"))) << "the XHTTP (splithttp) transport";
        // Two spellings of one transport share one refusal text, so the user sees the same message
        // whichever the configuration used.
        QTest::newRow("splithttp") << documentWith(vlessOutbound(tls("splithttp"))) << "the XHTTP (splithttp) transport";
        QTest::newRow("HTTPUpgrade") << documentWith(vlessOutbound(tls("httpupgrade"))) << "the HTTPUpgrade transport";
        QTest::newRow("SS 2022") << documentWith(shadowsocks("2022-blake3-aes-128-gcm"))
                                 << "the Shadowsocks 2022 cipher 2022-blake3-aes-128-gcm";
        QTest::newRow("SS stream cipher") << documentWith(shadowsocks("aes-256-cfb"))
                                          << "the Shadowsocks cipher \"aes-256-cfb\" (only AEAD ciphers)";
        // Only the protocol name differs from an outbound that is accepted above, so the refusal
        // must come from the name and not from the settings.
        QJsonObject vmess = vlessOutbound(tls("tcp"));
        vmess.insert("protocol", "vmess");
        QTest::newRow("VMess") << documentWith(vmess) << "the VMess protocol";
        QJsonObject chained = vlessOutbound(tls("tcp"));
        chained.insert("proxySettings", QJsonObject { { "tag", "other" } });
        QTest::newRow("chaining") << documentWith(chained) << "proxy chaining";
        QJsonObject dialer = tls("tcp");
        // Chaining can be asked for in two places, proxySettings on the outbound or dialerProxy in
        // the socket options. Both must be caught, and under the same name.
        dialer.insert("sockopt", QJsonObject { { "dialerProxy", "other" } });
        QTest::newRow("dialer proxy") << documentWith(vlessOutbound(dialer)) << "proxy chaining";
        QJsonObject balanced = documentWith(vlessOutbound(tls("tcp")));
        balanced.insert("routing", QJsonObject { { "balancers", QJsonArray { QJsonObject { { "tag", "b" } } } } });
        QTest::newRow("balancer") << balanced << "load balancers";
        QJsonObject geo = documentWith(vlessOutbound(tls("tcp")));
        geo.insert("routing", QJsonObject { { "rules", QJsonArray { QJsonObject { { "ip", QJsonArray { "geoip:private" } },
                                                                               { "outboundTag", "ky-proxy" } } } } });
        QTest::newRow("geo list") << geo << "the routing list \"geoip:private\"";
        QTest::newRow("pinning") << documentWith(vlessOutbound(
            tls("tcp", { { "pinnedPeerCertificateChainSha256", QJsonArray { "x" } } })))
                                 << "the TLS setting \"pinnedPeerCertificateChainSha256\"";
        // The counterpart of the test that keeps the socket mark: with no mark to route by,
        // dropping the interface would silently send traffic another way, so the whole
        // configuration is refused.
        QJsonObject bound = tls("tcp");
        bound.insert("sockopt", QJsonObject { { "interface", "eth0" } });
        QTest::newRow("interface without a mark") << documentWith(vlessOutbound(bound))
                                                  << "binding to the interface \"eth0\"";
    }
    void refusesWhatItCannotCarryByName()
    {
        QFETCH(QJsonObject, document);
        QFETCH(QString, setting);
        const EngineTranslation translation = translateForEngine(document);
        QVERIFY(translation.refused());
        QCOMPARE(translation.refusedSetting, setting);
        // The shortcut that returns just the refusal must agree with the full translation, or
        // callers of the two would be told different things.
        QCOMPARE(engineRefusal(document), setting);
    }

    void dropsTheFingerprintAndSaysSo()
    {
        const EngineTranslation translation =
            translateForEngine(documentWith(vlessOutbound(tls("ws", { { "fingerprint", "chrome" }, { "alpn", QJsonArray { "http/1.1" } } }))));
        QVERIFY(!translation.refused());
        // The whole list is compared, so this also shows that nothing else, such as the ALPN list,
        // was reported as dropped.
        QCOMPARE(translation.droppedSettings, QStringList { "the TLS fingerprint (uTLS)" });
        const QJsonObject tlsOut = streamOf(translation).value("tlsSettings").toObject();
        QVERIFY(!tlsOut.contains("fingerprint"));
        QCOMPARE(tlsOut.value("serverName").toString(), QStringLiteral("vpn.example"));
        QCOMPARE(tlsOut.value("alpn").toArray(), QJsonArray { "http/1.1" });
    }

    // The engine cannot bind to an interface; the mark that routes there stays.
    void keepsTheSocketMarkInPlaceOfTheInterface()
    {
        QJsonObject stream = tls("tcp");
        // The mark is given as a floating-point number, as JSON numbers may be read. It must come
        // out as the same whole number, because a rounded mark would match a different routing
        // rule or none.
        stream.insert("sockopt", QJsonObject { { "interface", "eth0" }, { "mark", 1264124161.0 } });
        const EngineTranslation translation = translateForEngine(documentWith(vlessOutbound(stream)));
        QVERIFY(!translation.refused());
        const QJsonObject sockopt = streamOf(translation).value("sockopt").toObject();
        QCOMPARE(sockopt.value("mark").toInteger(), qint64(1264124161));
        QVERIFY(!sockopt.contains("interface"));
    }

    // The policy hands port 53 to the DNS outbound; the engine's own resolver
    // queries must take the proxy instead, or they come straight back.
    void resolverQueriesTakeTheWayOfOtherTraffic()
    {
        QJsonObject document = documentWith(vlessOutbound(tls("tcp")));
        QJsonArray outbounds = document.value("outbounds").toArray();
        outbounds.append(QJsonObject { { "tag", "ky-direct" }, { "protocol", "freedom" } });
        outbounds.append(QJsonObject { { "tag", "ky-dns" }, { "protocol", "dns" } });
        // QJsonObject::value returns a copy, so the extended array has to be put back or the
        // document would keep its single outbound.
        document.insert("outbounds", outbounds);
        document.insert("dns", QJsonObject { { "servers", QJsonArray { "1.1.1.1" } } });
        document.insert("routing", QJsonObject { { "rules", QJsonArray {
            QJsonObject { { "type", "field" }, { "port", 53 }, { "network", "udp" }, { "outboundTag", "ky-dns" } },
            QJsonObject { { "type", "field" }, { "ip", QJsonArray { "10.0.0.0/8" } }, { "outboundTag", "ky-direct" } },
            QJsonObject { { "type", "field" }, { "network", "tcp,udp" }, { "outboundTag", "ky-proxy" } } } } });
        const EngineTranslation translation = translateForEngine(document);
        QVERIFY(!translation.refused());
        const QString tag = translation.document->value("dns").toObject().value("tag").toString();
        // The input's DNS section has no tag, so the translation must supply one; without it no
        // rule could pick out the resolver's own queries.
        QVERIFY(!tag.isEmpty());
        const QJsonArray rules = translation.document->value("routing").toObject().value("rules").toArray();
        // Three rules went in and four come out. The added one has to stand at index 0, ahead of
        // the port 53 rule, which moves to index 1.
        QCOMPARE(rules.size(), 4);
        QCOMPARE(rules.at(0).toObject().value("inboundTag").toArray(), QJsonArray { tag });
        QCOMPARE(rules.at(0).toObject().value("outboundTag").toString(), QStringLiteral("ky-proxy"));
        // The port went in as the number 53 and is expected as the string "53", so the translation
        // also settles on one form for ports.
        QCOMPARE(rules.at(1).toObject().value("port").toString(), QStringLiteral("53"));
    }

    // Sniffing for routing only must not make the engine connect to the
    // sniffed name instead of the address the client asked for.
    void routeOnlySniffingIsLeftOut()
    {
        QJsonObject document = documentWith(vlessOutbound(tls("tcp")));
        QJsonArray inbounds = document.value("inbounds").toArray();
        QJsonObject inbound = inbounds.at(0).toObject();
        inbound.insert("sniffing", QJsonObject { { "enabled", true }, { "destOverride", QJsonArray { "http", "tls", "quic" } },
                                                 { "routeOnly", true } });
        // Both the object and the array are copies, so the change is written back level by level:
        // inbound into array, then array into document.
        inbounds[0] = inbound;
        document.insert("inbounds", inbounds);
        const EngineTranslation translation = translateForEngine(document);
        QVERIFY(!translation.refused());
        QVERIFY(!translation.document->value("inbounds").toArray().at(0).toObject().contains("sniffing"));
        // Leaving sniffing out is reported, not silent. Unlike the fingerprint test, this one
        // looks for the entry and allows others beside it.
        QVERIFY(translation.droppedSettings.contains("sniffing for routing only"));
    }

    void webSocketHostBecomesAHeader()
    {
        QJsonObject stream = tls("ws");
        stream.insert("wsSettings", QJsonObject { { "path", "/tunnel" }, { "host", "cdn.example" } });
        // The host given beside the path must end up as the Host header, and the old key must go,
        // so the name is not stated in two places.
        const QJsonObject ws = streamOf(translateForEngine(documentWith(vlessOutbound(stream)))).value("wsSettings").toObject();
        QCOMPARE(ws.value("path").toString(), QStringLiteral("/tunnel"));
        QCOMPARE(ws.value("headers").toObject().value("Host").toString(), QStringLiteral("cdn.example"));
        QVERIFY(!ws.contains("host"));
    }

    void garbageNeverCrashes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray("{}");
        // Each section has a JSON type other than the expected one, for instance a number for the
        // inbounds and an array for the routing, so every read has to cope with a value it cannot
        // convert.
        QTest::newRow("wrong types") << QByteArray(R"({"inbounds":5,"outbounds":{"a":1},"routing":[],"dns":"x"})");
        // Here the outer array is right and the nulls sit inside it, which reaches the code that
        // handles a single outbound.
        QTest::newRow("nested nulls") << QByteArray(R"({"outbounds":[null,{"protocol":null,"streamSettings":null}]})");
    }
    void garbageNeverCrashes()
    {
        QFETCH(QByteArray, text);
        // The result is dropped on purpose: a refusal and a document are both acceptable, and the
        // test passes as long as the call returns.
        translateForEngine(QJsonDocument::fromJson(text).object());
    }
};

QTEST_GUILESS_MAIN(TestEngineConfig)
#include "tst_engineconfig.moc"
