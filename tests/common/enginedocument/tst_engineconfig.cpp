/*
 * Tests the translation of the client's Xray-style JSON document into one the v2ray engine can
 * run. The helpers build a small valid document, a test changes one part of it, and
 * translateForEngine either returns the translated document, with a list of what was dropped, or a
 * refusal that names the setting. The tests cover what is carried unchanged, what is rewritten,
 * such as HTTP/2 through a loopback relay, and what is refused, such as files and outside lists.
 * One test also hands documents to an installed v2ray to compare its verdict with the
 * translation's.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

#include "common/enginedocument/engineconfig.h"
#include "tests/support/fixtureunavailable.h"
#include "tests/support/process/testprocess.h"

using namespace corvel;

namespace {

// The outbound carries the tag that the routing rules in this test point to. Without a flow the
// key is left out altogether.
QJsonObject vlessOutbound(const QJsonObject &stream, const QString &flow = {})
{
    // The id has to be a proper UUID, as the translation refuses other ids and the tests built on
    // this helper would fail for the wrong reason.
    QJsonObject user { { "id", "b831381d-6324-4d53-ad4f-8cda48b30811" }, { "encryption", "none" } };
    if (!flow.isEmpty())
        user.insert("flow", flow);
    return { { "tag", "ky-proxy" },
             { "protocol", "vless" },
             { "settings", QJsonObject { { "vnext", QJsonArray { QJsonObject { { "address", "192.0.2.7" },
                                                                              { "port", 443 },
                                                                              { "users", QJsonArray { user } } } } } } },
             { "streamSettings", stream } };
}

// The base document has one inbound and one outbound and no dns, routing, log or policy section.
// Tests that count inbounds, outbounds or rules after the translation start from these numbers.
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
    // The extra settings go in last, so a serverName among them would replace the default one.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        settings.insert(it.key(), it.value());
    return { { "network", network }, { "security", "tls" }, { "tlsSettings", settings } };
}

// This outbound has neither a tag nor stream settings, so it suits the refusal rows but not tests
// that route to it or call streamOf.
QJsonObject shadowsocks(const QString &method)
{
    return { { "protocol", "shadowsocks" },
             { "settings", QJsonObject { { "servers", QJsonArray { QJsonObject { { "address", "192.0.2.7" },
                                                                                { "port", 8388 },
                                                                                { "method", method },
                                                                                { "password", "pw" } } } } } } };
}

// The client's form of a document with `text` in `field`, where the engine
// would take it as a file, a list kept in a data file, a name or an address.
QJsonObject documentWithText(const QString &field, const QString &text)
{
    QJsonObject stream = tls("tcp");
    QJsonObject outbound = vlessOutbound(stream);
    QJsonObject document = documentWith(outbound);
    // The server entry also gets a valid address, so that the text under the given key is the only
    // thing in it to refuse. The call replaces the whole dns section.
    const auto dnsServer = [&](const char *key) {
        document.insert("dns", QJsonObject { { "servers", QJsonArray { QJsonObject { { "address", "1.1.1.1" },
                                                                                      { key, QJsonArray { text } } } } } });
    };
    // The rule is complete apart from the tested text: it has a type and leads to an outbound that
    // exists.
    const auto rule = [&](const char *key) {
        document.insert("routing", QJsonObject { { "rules", QJsonArray { QJsonObject {
                                                     { "type", "field" }, { key, QJsonArray { text } }, { "outboundTag", "ky-proxy" } } } } });
    };
    if (field == "dns.servers[0].domains[0]") {
        dnsServer("domains");
    } else if (field == "dns.servers[0].expectIPs[0]") {
        dnsServer("expectIPs");
    } else if (field == "dns.servers[0]") {
        document.insert("dns", QJsonObject { { "servers", QJsonArray { text } } });
    } else if (field == "dns.hosts") {
        // Here the text is the key of the entry and not its value, so the field reported is the
        // hosts object itself.
        document.insert("dns", QJsonObject { { "servers", QJsonArray { "1.1.1.1" } }, { "hosts", QJsonObject { { text, "10.1.1.1" } } } });
    } else if (field == "routing.rules[0].domain[0]") {
        rule("domain");
    } else if (field == "routing.rules[0].ip[0]") {
        rule("ip");
    } else if (field == "routing.rules[0].source[0]") {
        rule("source");
    } else if (field == "log.access") {
        document.insert("log", QJsonObject { { "loglevel", "warning" }, { "access", text } });
    } else if (field == "outbounds[0].streamSettings.tlsSettings.certificates") {
        // Qt's JSON objects are values, so changing stream no longer reaches the outbound and the
        // document built from it above. The certificate has to go into a copy of the TLS settings,
        // then into stream, and the document is built anew.
        QJsonObject tlsSettings = stream.value("tlsSettings").toObject();
        tlsSettings.insert("certificates", QJsonArray { QJsonObject { { "certificateFile", text }, { "keyFile", text } } });
        stream.insert("tlsSettings", tlsSettings);
        document = documentWith(vlessOutbound(stream));
    } else if (field == "outbounds[0].settings.vnext[0].address") {
        // Each value() call returns a copy. The changed server must therefore be put back level by
        // level, from the inside out, or the address would be lost.
        QJsonObject settings = outbound.value("settings").toObject();
        QJsonArray vnext = settings.value("vnext").toArray();
        QJsonObject server = vnext.at(0).toObject();
        server.insert("address", text);
        vnext[0] = server;
        settings.insert("vnext", vnext);
        outbound.insert("settings", settings);
        document = documentWith(outbound);
    } else if (field == "inbounds[0].listen") {
        QJsonArray inbounds = document.value("inbounds").toArray();
        QJsonObject inbound = inbounds.at(0).toObject();
        inbound.insert("listen", text);
        inbounds[0] = inbound;
        document.insert("inbounds", inbounds);
    }
    // A field name that matches no branch gives the document without the text. The refusal test
    // then fails, since there is nothing to refuse.
    return document;
}

// Reads the first outbound only. The document is dereferenced without a check, so the translation
// must hold one.
QJsonObject streamOf(const EngineTranslation &translation)
{
    return translation.document->value("outbounds").toArray().at(0).toObject().value("streamSettings").toObject();
}

} // namespace

class TestEngineConfig : public QObject
{
    Q_OBJECT

private slots:
    // The network column is the name expected after the translation: "raw" becomes "tcp" and "h2"
    // becomes "http", while the other names stay.
    void carriesWhatTheEngineSpeaks_data()
    {
        QTest::addColumn<QJsonObject>("outbound");
        QTest::addColumn<QString>("network");
        QTest::newRow("VLESS over TCP with TLS") << vlessOutbound(tls("tcp")) << "tcp";
        QTest::newRow("the raw name of TCP") << vlessOutbound(tls("raw")) << "tcp";
        QTest::newRow("WebSocket with TLS") << vlessOutbound(tls("ws")) << "ws";
        QTest::newRow("HTTP/2 with TLS") << vlessOutbound(tls("h2")) << "http";
        QTest::newRow("mKCP without TLS") << vlessOutbound({ { "network", "kcp" } }) << "kcp";
        QTest::newRow("QUIC") << vlessOutbound({ { "network", "quic" } }) << "quic";
    }
    void carriesWhatTheEngineSpeaks()
    {
        QFETCH(QJsonObject, outbound);
        QFETCH(QString, network);
        const EngineTranslation translation = translateForEngine(documentWith(outbound));
        // On a failure the message shows the setting that was refused, which says more than the
        // bare condition.
        QVERIFY2(!translation.refused(), qPrintable(translation.refusedSetting));
        QCOMPARE(streamOf(translation).value("network").toString(), network);
        // The client's inbound, and for HTTP/2 the relay of its dial.
        QCOMPARE(translation.document->value("inbounds").toArray().size(), network == QLatin1String("http") ? 2 : 1);
    }

    // The engine dials an HTTP/2 server without the outbound's socket
    // options: the outbound dials a loopback relay of the engine's own, whose
    // onward connection to the server carries the mark, by a rule ahead of
    // the document's own. The handshake still names the server.
    void anHttp2ServerIsDialledThroughARelayThatCarriesTheMark_data()
    {
        QTest::addColumn<QJsonObject>("tlsExtra");
        QTest::addColumn<QString>("serverName");
        // A rule of the document's own that names the tags the relay would take.
        QTest::addColumn<QJsonObject>("namingRule");
        // The three rows vary two things: whether the client named the server for TLS, and whether
        // a rule already uses the relay's tags. With no name given, the real server address must
        // be filled in, because the outbound's own address becomes the loopback one.
        QTest::newRow("named server") << QJsonObject { { "alpn", QJsonArray { "h2" } } } << "vpn.example" << QJsonObject {};
        QTest::newRow("server name left open") << QJsonObject {} << "192.0.2.7" << QJsonObject {};
        QTest::newRow("a rule names the relay's tags")
            << QJsonObject {} << "192.0.2.7"
            << QJsonObject { { "type", "field" }, { "inboundTag", QJsonArray { "ky-relay" } }, { "outboundTag", "ky-relay-dial" } };
    }
    void anHttp2ServerIsDialledThroughARelayThatCarriesTheMark()
    {
        QFETCH(QJsonObject, tlsExtra);
        QFETCH(QString, serverName);
        QFETCH(QJsonObject, namingRule);
        QJsonObject stream = tls("h2", tlsExtra);
        // tls() has already set a server name, so rows without extra settings must clear the whole
        // object to leave the name open.
        if (tlsExtra.isEmpty())
            stream.insert("tlsSettings", QJsonObject {});
        const QJsonObject http { { "path", "/h2" }, { "host", QJsonArray { "vpn.example" } } };
        stream.insert("httpSettings", http);
        // The mark is written as a double and read back as an integer below. Doubles hold whole
        // numbers exactly up to 2 to the power of 53, so no digit may be lost on the way.
        stream.insert("sockopt", QJsonObject { { "mark", 1264124161.0 } });
        QJsonObject document = documentWith(vlessOutbound(stream));
        const QJsonObject ownRule { { "type", "field" }, { "network", "tcp,udp" }, { "outboundTag", "ky-proxy" } };
        QJsonArray ownRules { ownRule };
        // The naming rule goes in front, so that ownRule stays the last one in both cases and can
        // be compared as such further down.
        if (!namingRule.isEmpty())
            ownRules.prepend(namingRule);
        document.insert("routing", QJsonObject { { "rules", ownRules } });
        // The second argument supplies the relay's port. A fixed 40111 lets the test expect the
        // same number in two places: where the outbound dials and where the relay listens.
        const EngineTranslation translation = translateForEngine(document, [] { return quint16(40111); });
        QVERIFY2(!translation.refused(), qPrintable(translation.refusedSetting));
        const QJsonObject out = *translation.document;

        // The path down to the server entry ends at the first user server of the first outbound,
        // which must now point to the relay.
        const QJsonObject server = out.value("outbounds").toArray().at(0).toObject().value("settings").toObject()
                                       .value("vnext").toArray().at(0).toObject();
        QCOMPARE(server.value("address").toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(server.value("port").toInt(), 40111);
        // The name in the handshake must not follow the new dial address, or the server would be
        // asked for the loopback address.
        QCOMPARE(streamOf(translation).value("tlsSettings").toObject().value("serverName").toString(), serverName);
        QCOMPARE(streamOf(translation).value("httpSettings").toObject(), http);

        const QJsonArray inbounds = out.value("inbounds").toArray();
        QCOMPARE(inbounds.size(), 2);
        const QJsonObject relay = inbounds.at(1).toObject();
        QCOMPARE(relay.value("protocol").toString(), QStringLiteral("dokodemo-door"));
        QCOMPARE(relay.value("listen").toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(relay.value("port").toInt(), 40111);
        // The relay keeps the address and port that the outbound had before, so the bytes still
        // end at the real server.
        QCOMPARE(relay.value("settings").toObject(),
                 (QJsonObject { { "address", "192.0.2.7" }, { "port", 443 }, { "network", "tcp" } }));

        const QJsonArray outbounds = out.value("outbounds").toArray();
        QCOMPARE(outbounds.size(), 2);
        const QJsonObject dial = outbounds.at(1).toObject();
        QCOMPARE(dial.value("protocol").toString(), QStringLiteral("freedom"));
        // The mark must sit on the outbound that opens the onward connection, since the proxy
        // outbound now only reaches the loopback address.
        QCOMPARE(dial.value("streamSettings").toObject().value("sockopt").toObject().value("mark").toInteger(),
                 qint64(1264124161));

        const QJsonArray rules = out.value("routing").toObject().value("rules").toArray();
        QCOMPARE(rules.size(), ownRules.size() + 1);
        // The engine takes the first rule that matches. Behind the document's own rule for tcp and
        // udp the relay's traffic would be sent to the proxy again and run in a circle.
        QCOMPARE(rules.at(0).toObject(), (QJsonObject { { "type", "field" },
                                                        { "inboundTag", QJsonArray { relay.value("tag") } },
                                                        { "outboundTag", dial.value("tag") } }));
        QCOMPARE(rules.last().toObject(), ownRule);
        // No rule of the document's own leads to the relay or takes from it.
        for (qsizetype i = 1; i < rules.size(); ++i) {
            // In the row whose rule uses the relay's tags this holds only if the translation picks
            // other tags or alters the rule. Otherwise that rule could send foreign traffic into
            // the onward connection.
            QVERIFY(rules.at(i).toObject().value("outboundTag") != dial.value("tag"));
            QVERIFY(!rules.at(i).toObject().value("inboundTag").toArray().contains(relay.value("tag")));
        }
        // A tag must be unique within its list, or a rule could reach the wrong entry.
        QVERIFY(relay.value("tag") != inbounds.at(0).toObject().value("tag"));
        QVERIFY(dial.value("tag") != outbounds.at(0).toObject().value("tag"));
    }

    // The setting column holds the complete refusal text, which is compared as a whole, so
    // rewording a refusal in the translation means changing the row too.
    void refusesWhatItCannotCarryByName_data()
    {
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
        // "xhttp" and "splithttp" are two names of one transport and must give the same text.
        QTest::newRow("splithttp") << documentWith(vlessOutbound(tls("splithttp"))) << "the XHTTP (splithttp) transport";
        QTest::newRow("HTTPUpgrade") << documentWith(vlessOutbound(tls("httpupgrade"))) << "the HTTPUpgrade transport";
        QTest::newRow("SS 2022") << documentWith(shadowsocks("2022-blake3-aes-128-gcm"))
                                 << "the Shadowsocks 2022 cipher 2022-blake3-aes-128-gcm";
        // The cipher's name is part of the refusal, both here and for the 2022 ciphers, but the
        // two groups are worded differently.
        QTest::newRow("SS stream cipher") << documentWith(shadowsocks("aes-256-cfb"))
                                          << "the Shadowsocks cipher \"aes-256-cfb\" (only AEAD ciphers)";
        // Only the protocol name changes; the settings stay in the VLESS form. The refusal must
        // therefore come from the name, before the settings matter.
        QJsonObject vmess = vlessOutbound(tls("tcp"));
        vmess.insert("protocol", "vmess");
        QTest::newRow("VMess") << documentWith(vmess) << "the VMess protocol";
        QJsonObject chained = vlessOutbound(tls("tcp"));
        chained.insert("proxySettings", QJsonObject { { "tag", "other" } });
        QTest::newRow("chaining") << documentWith(chained) << "proxy chaining";
        // This is the second way to chain outbounds, through the socket options and not through
        // proxySettings. Both give the same refusal.
        QJsonObject dialer = tls("tcp");
        dialer.insert("sockopt", QJsonObject { { "dialerProxy", "other" } });
        QTest::newRow("dialer proxy") << documentWith(vlessOutbound(dialer)) << "proxy chaining";
        QJsonObject balanced = documentWith(vlessOutbound(tls("tcp")));
        balanced.insert("routing", QJsonObject { { "balancers", QJsonArray { QJsonObject { { "tag", "b" } } } } });
        QTest::newRow("balancer") << balanced << "load balancers";
        // The refusal gives the path with indexes, so that a user can find the entry: first rule,
        // key ip, first element.
        QJsonObject geo = documentWith(vlessOutbound(tls("tcp")));
        geo.insert("routing", QJsonObject { { "rules", QJsonArray { QJsonObject { { "ip", QJsonArray { "geoip:private" } },
                                                                               { "outboundTag", "ky-proxy" } } } } });
        QTest::newRow("geo list") << geo << "a file or list named in routing.rules[0].ip[0]";
        QTest::newRow("pinning") << documentWith(vlessOutbound(
            tls("tcp", { { "pinnedPeerCertificateChainSha256", QJsonArray { "x" } } })))
                                 << "the TLS setting \"pinnedPeerCertificateChainSha256\"";
        // An interface is refused only when nothing replaces it. With a mark beside it the
        // document is carried, which keepsTheSocketMarkInPlaceOfTheInterface checks.
        QJsonObject bound = tls("tcp");
        bound.insert("sockopt", QJsonObject { { "interface", "eth0" } });
        QTest::newRow("interface without a mark") << documentWith(vlessOutbound(bound))
                                                  << "binding to the interface \"eth0\"";
    }
    // The engine (Debian's v2ray) starts with nothing but a UUID as a VLESS
    // user's id: any other is refused in words, and every id taken is one
    // v2ray starts with. (v2ray also takes a UUID with more after it, which
    // is refused here: it is not the id the server knows.)
    void userIdIsOneTheEngineStartsWith_data()
    {
        // An undefined value stands for a missing key. In the rows an id that is carried is also
        // one the engine starts with, but not the other way round: the last two start the engine
        // and are still refused.
        QTest::addColumn<QJsonValue>("id");
        QTest::addColumn<bool>("carried");
        QTest::addColumn<bool>("engineStarts");
        QTest::newRow("UUID") << QJsonValue("b831381d-6324-4d53-ad4f-8cda48b30811") << true << true;
        QTest::newRow("upper-case UUID") << QJsonValue("B831381D-6324-4D53-AD4F-8CDA48B30811") << true << true;
        QTest::newRow("UUID without hyphens") << QJsonValue("b831381d63244d53ad4f8cda48b30811") << true << true;
        QTest::newRow("short text") << QJsonValue("my-secret-user") << false << false;
        QTest::newRow("empty") << QJsonValue("") << false << false;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false << false;
        QTest::newRow("number") << QJsonValue(7) << false << false;
        QTest::newRow("UUID in braces") << QJsonValue("{b831381d-6324-4d53-ad4f-8cda48b30811}") << false << false;
        // The number of digits and hyphens is right here and only a position is wrong, so counting
        // characters would not be enough to refuse it.
        QTest::newRow("a hyphen out of place") << QJsonValue("b831381-d6324-4d53-ad4f-8cda48b30811") << false << false;
        QTest::newRow("a letter that is no digit") << QJsonValue("g831381d-6324-4d53-ad4f-8cda48b30811") << false << false;
        QTest::newRow("more after the UUID") << QJsonValue("b831381d-6324-4d53-ad4f-8cda48b30811XX") << false << true;
        QTest::newRow("a hyphen before the UUID") << QJsonValue("-b831381d-6324-4d53-ad4f-8cda48b30811") << false << true;
    }
    void userIdIsOneTheEngineStartsWith()
    {
        QFETCH(QJsonValue, id);
        QFETCH(bool, carried);
        QFETCH(bool, engineStarts);

        // The document comes in by value, so the caller's copy stays as it was. Each level is a
        // copy as well and is put back from the user up to the outbounds.
        const auto withId = [&id](QJsonObject document) {
            QJsonArray outbounds = document.value("outbounds").toArray();
            QJsonObject outbound = outbounds.at(0).toObject();
            QJsonObject settings = outbound.value("settings").toObject();
            QJsonArray vnext = settings.value("vnext").toArray();
            QJsonObject server = vnext.at(0).toObject();
            QJsonArray users = server.value("users").toArray();
            QJsonObject user = users.at(0).toObject();
            if (id.isUndefined())
                user.remove("id");
            else
                user.insert("id", id);
            users[0] = user;
            server.insert("users", users);
            vnext[0] = server;
            settings.insert("vnext", vnext);
            outbound.insert("settings", settings);
            outbounds[0] = outbound;
            document.insert("outbounds", outbounds);
            return document;
        };
        // This part needs no engine and comes first, so the translation is checked even on a
        // machine without v2ray.
        const EngineTranslation translation = translateForEngine(withId(documentWith(vlessOutbound(tls("tcp")))));
        QCOMPARE(!translation.refused(), carried);
        if (!carried)
            QCOMPARE(translation.refusedSetting,
                     QStringLiteral("a VLESS user id that is not a UUID (outbounds[0].settings.vnext[0].users[0].id)"));

        // What the engine makes of the same document with this id.
        if (QStandardPaths::findExecutable(QStringLiteral("v2ray")).isEmpty())
            KY_FIXTURE_UNAVAILABLE("v2ray is not installed");
        // The sound document is translated first and receives the id afterwards. In the other
        // order the translation would refuse the bad ids and the engine would never see them.
        const EngineTranslation sound = translateForEngine(documentWith(vlessOutbound(tls("tcp"))));
        QVERIFY(!sound.refused());
        ky::test::TestProcess v2ray;
        // Both output streams are read as one, so an error message shows up in the failure text
        // wherever the engine writes it.
        v2ray.setProcessChannelMode(QProcess::MergedChannels);
        v2ray.start(QStringLiteral("v2ray"), { QStringLiteral("-test"), QStringLiteral("-config"), QStringLiteral("stdin:") });
        QVERIFY(v2ray.waitForStarted(30000));
        // The write channel is closed after the document because v2ray reads its standard input to
        // the end. Left open, it would keep waiting and the test would run into the 30 seconds
        // below.
        v2ray.write(QJsonDocument(withId(*sound.document)).toJson());
        v2ray.closeWriteChannel();
        QVERIFY(v2ray.waitForFinished(30000));
        const QString output = QString::fromUtf8(v2ray.readAll());
        // A start counts only with exit code 0 and the success message together. The comparison
        // works both ways, so a v2ray that begins to accept or refuse other ids is noticed too.
        // The message is cut to its last 300 characters.
        QVERIFY2((v2ray.exitCode() == 0 && output.contains(QStringLiteral("Configuration OK"))) == engineStarts,
                 qPrintable(output.right(300)));
    }

    void refusesWhatItCannotCarryByName()
    {
        QFETCH(QJsonObject, document);
        QFETCH(QString, setting);
        const EngineTranslation translation = translateForEngine(document);
        QVERIFY(translation.refused());
        QCOMPARE(translation.refusedSetting, setting);
        // engineRefusal answers the same question without handing out a document, so its text must
        // not drift from the one in the translation.
        QCOMPARE(engineRefusal(document), setting);
    }

    // The engine's per-connection timers are carried in exactly the form the
    // client writes (read back from its text, as the service receives it);
    // any other policy (another value, another key, another level, more
    // than the timers) refuses the document, naming the section.
    void thePolicyIsCarriedOnlyInTheClientsForm_data()
    {
        QTest::addColumn<QJsonValue>("policy");
        QTest::addColumn<bool>("carried");
        // The rows start from the client's current level 0 and change one thing each, so new timer
        // values in enginePolicy() need no change to most of them.
        const QJsonObject level = enginePolicy().value("levels").toObject().value("0").toObject();
        const auto withLevel = [](const QJsonObject &changed) {
            return QJsonValue(QJsonObject { { "levels", QJsonObject { { "0", changed } } } });
        };
        // An undefined value removes the key and any other value replaces it. This gives both
        // kinds of deviation from one helper: a wrong timer and a missing one.
        const auto changed = [&](const char *key, const QJsonValue &value) {
            QJsonObject copy = level;
            if (value.isUndefined())
                copy.remove(key);
            else
                copy.insert(key, value);
            return withLevel(copy);
        };
        QTest::newRow("the client's") << QJsonValue(enginePolicy()) << true;
        QTest::newRow("a longer idle time") << changed("connIdle", 100000) << false;
        QTest::newRow("a larger buffer") << changed("bufferSize", 1048576) << false;
        // The number 0 and the text "0" are different JSON values, so a comparison that converts
        // types would let this row pass wrongly.
        QTest::newRow("a timer as text") << changed("uplinkOnly", "0") << false;
        QTest::newRow("a timer left out") << changed("downlinkOnly", QJsonValue::Undefined) << false;
        QTest::newRow("a counter switched on") << changed("statsUserUplink", true) << false;
        QTest::newRow("another level") << QJsonValue(QJsonObject { { "levels", QJsonObject { { "0", level }, { "1", level } } } })
                                       << false;
        // Level 0 is unchanged here; the extra section beside it is enough for a refusal.
        QTest::newRow("system counters") << QJsonValue(QJsonObject { { "levels", QJsonObject { { "0", level } } },
                                                                     { "system", QJsonObject { { "statsInboundUplink", true } } } })
                                         << false;
        QTest::newRow("not an object") << QJsonValue(QJsonArray { 1 }) << false;
        // An empty policy is not the same as none: it is refused, while a document without the key
        // is carried, as the end of the test shows.
        QTest::newRow("empty") << QJsonValue(QJsonObject {}) << false;
    }
    void thePolicyIsCarriedOnlyInTheClientsForm()
    {
        QFETCH(QJsonValue, policy);
        QFETCH(bool, carried);
        QJsonObject document = documentWith(vlessOutbound(tls("tcp")));
        document.insert("policy", policy);
        // Writing the document as text and reading it back gives the numbers the form they have
        // after parsing, so the comparison in the translation is tested on what a receiver holds.
        const QJsonObject received = QJsonDocument::fromJson(QJsonDocument(document).toJson(QJsonDocument::Compact)).object();
        const EngineTranslation translation = translateForEngine(received);
        QCOMPARE(translation.refused(), !carried);
        if (carried) {
            QCOMPARE(translation.document->value("policy"), QJsonValue(enginePolicy()));
            // With the default of -1 a missing or wrongly typed timer cannot pass for the value 0
            // that is expected.
            QCOMPARE(translation.document->value("policy").toObject().value("levels").toObject().value("0").toObject().value("uplinkOnly").toInt(-1), 0);
        } else {
            QCOMPARE(translation.refusedSetting, QStringLiteral("the \"policy\" section"));
        }
        // A document without one goes without.
        QVERIFY(!translateForEngine(documentWith(vlessOutbound(tls("tcp")))).document->contains("policy"));
    }

    // Wherever the engine would open a file (a list kept in a data file, a
    // log, a certificate) no text that names one passes, in any spelling,
    // and neither does a path where a name or an address belongs: each is
    // refused before anything starts, naming its field.
    void filesAndOutsideListsAreRefusedNamingTheField_data()
    {
        // The field is both the key that picks the branch in documentWithText and the text that
        // the refusal must contain.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        // What the client writes there; empty where it writes nothing.
        QTest::addColumn<QString>("own");
        // Each of the 11 fields meets each of the 9 texts below, which makes 99 rows. A field
        // added here also needs a branch in documentWithText.
        const QList<std::pair<QString, QString>> fields {
            { "dns.servers[0].domains[0]", "vpn.example" }, { "dns.servers[0].expectIPs[0]", "10.0.0.0/8" },
            { "dns.servers[0]", "1.1.1.1" }, { "dns.hosts", "vpn.example" },
            { "routing.rules[0].domain[0]", "domain:vpn.example" }, { "routing.rules[0].ip[0]", "192.168.0.0/16" },
            { "routing.rules[0].source[0]", "10.33.0.2" }, { "log.access", "" },
            { "outbounds[0].streamSettings.tlsSettings.certificates", "" },
            { "outbounds[0].settings.vnext[0].address", "vpn.example" }, { "inbounds[0].listen", "127.0.0.1" },
        };
        // The texts vary letter case, a leading blank, the kind of prefix and absolute or relative
        // paths, so comparing only the lower-case prefix at the very start would let some through.
        const QStringList texts { "ext:../../../../etc/shadow:x", "EXT-IP:../../../../etc/shadow:x",
                                  "Ext-Domain:../../../../etc/shadow:x", "geosite:private", "GeoIP:private",
                                  "file:///etc/shadow", " ext:geoip.dat:cn", "/etc/shadow", "./geoip.dat" };
        for (const auto &[field, own] : fields) {
            for (const QString &text : texts)
                QTest::addRow("%s %s", qPrintable(field), qPrintable(text)) << field << text << own;
        }
    }
    void filesAndOutsideListsAreRefusedNamingTheField()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, own);
        const EngineTranslation translation = translateForEngine(documentWithText(field, text));
        QVERIFY2(translation.refused(), qPrintable(QJsonDocument(*translation.document).toJson()));
        // The field is searched within the refusal because words stand around it, as in "a file or
        // list named in routing.rules[0].ip[0]".
        QVERIFY2(translation.refusedSetting.contains(field), qPrintable(translation.refusedSetting));
        // The same field with the client's own text must pass. This keeps the test from being met
        // by a translation that refuses the field whatever it holds.
        if (!own.isEmpty())
            QCOMPARE(translateForEngine(documentWithText(field, own)).refusedSetting, QString());
    }

    // Every field of the client's own forms reaches the engine as it was.
    void carriesEveryFieldOfTheClientsForms()
    {
        // The values are chosen to look suspicious without being so: a slash inside a user agent,
        // a path with a query and a password starting with a slash must all pass the search for
        // file names.
        QJsonObject stream = tls("tcp", { { "alpn", QJsonArray { "h2", "http/1.1" } }, { "allowInsecure", false } });
        const QJsonObject httpLook { { "type", "http" },
                                     { "request", QJsonObject { { "version", "1.1" }, { "method", "GET" },
                                                                { "path", QJsonArray { "/", "/a?b=c" } },
                                                                { "headers", QJsonObject { { "Host", QJsonArray { "cdn.example" } },
                                                                                           { "User-Agent", "Mozilla/5.0 (X11)" } } } } },
                                     { "response", QJsonObject { { "version", "1.1" }, { "status", "200" }, { "reason", "OK" } } } };
        stream.insert("tcpSettings", QJsonObject { { "header", httpLook } });
        stream.insert("sockopt", QJsonObject { { "mark", 1264124161.0 }, { "tcpFastOpen", true } });
        QJsonObject outbound = vlessOutbound(stream);
        outbound.insert("mux", QJsonObject { { "enabled", true }, { "concurrency", 8 } });
        QJsonObject document = documentWith(outbound);
        const QJsonObject account { { "user", "u1" }, { "pass", "/p+w=" } };
        // This replaces the helper's inbound with one that asks for a password and gives its port
        // as text, which the engine's document must hold as a number.
        document.insert("inbounds", QJsonArray { QJsonObject {
                                        { "tag", "ky-socks" }, { "protocol", "socks" }, { "listen", "127.0.0.1" }, { "port", "10808" },
                                        { "settings", QJsonObject { { "auth", "password" }, { "accounts", QJsonArray { account } },
                                                                    { "udp", true } } } } });
        document.insert("dns", QJsonObject { { "servers", QJsonArray { "1.1.1.1", QJsonObject { { "address", "9.9.9.9" }, { "port", 53 },
                                                                                               { "domains", QJsonArray { "full:vpn.example" } },
                                                                                               { "expectIPs", QJsonArray { "10.0.0.0/8" } } } } },
                                             { "hosts", QJsonObject { { "domain:vpn.example", QJsonArray { "10.1.1.1", "10.1.1.2" } } } } });
        document.insert("routing", QJsonObject { { "domainStrategy", "IPIfNonMatch" },
                                                 { "rules", QJsonArray { QJsonObject { { "type", "field" }, { "port", "53,1000-2000" },
                                                                                       { "network", "tcp,udp" },
                                                                                       { "ip", QJsonArray { "192.168.0.0/16", "fd00::/8" } },
                                                                                       { "outboundTag", "ky-proxy" } } } } });
        const EngineTranslation translation = translateForEngine(document);
        QVERIFY2(!translation.refused(), qPrintable(translation.refusedSetting));
        const QJsonObject out = *translation.document;
        // Nested objects are compared whole, so a dropped, added or retyped member anywhere in the
        // header fails the check.
        QCOMPARE(streamOf(translation).value("tcpSettings").toObject().value("header").toObject(), httpLook);
        QCOMPARE(streamOf(translation).value("tlsSettings").toObject().value("alpn").toArray(), (QJsonArray { "h2", "http/1.1" }));
        QCOMPARE(streamOf(translation).value("sockopt").toObject().value("tcpFastOpen").toBool(), true);
        QCOMPARE(out.value("outbounds").toArray().at(0).toObject().value("mux").toObject(), outbound.value("mux").toObject());
        const QJsonObject inbound = out.value("inbounds").toArray().at(0).toObject();
        // toInt() gives 0 for a text, so this passes only if the translation turned "10808" into a
        // number.
        QCOMPARE(inbound.value("port").toInt(), 10808);
        QCOMPARE(inbound.value("settings").toObject().value("accounts").toArray(), QJsonArray { account });
        QCOMPARE(out.value("dns").toObject().value("servers"), document.value("dns").toObject().value("servers"));
        QCOMPARE(out.value("dns").toObject().value("hosts"), document.value("dns").toObject().value("hosts"));
        // The rules come out without an addition. In resolverQueriesTakeTheWayOfOtherTraffic,
        // where a DNS outbound exists, one more rule is put in front.
        QCOMPARE(out.value("routing").toObject().value("rules"), document.value("routing").toObject().value("rules"));
    }

    // A document may name a file where the engine keeps none: the whole-
    // document walk finds it too, and names that field.
    void aFileNamedAnywhereIsFound_data()
    {
        // The expected field is the path to the text, with dots between keys and indexes in
        // brackets. An empty field means that nothing was found.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("field");
        QTest::newRow("a dropped section") << QByteArray(R"({"api":{"tag":"ext:x:y"}})") << "api.tag";
        // The path follows the nesting: first outbound, key x, its second element, key y. The
        // number before it is skipped but still counts for the index.
        QTest::newRow("an unknown key") << QByteArray(R"({"outbounds":[{"x":[1,{"y":"GEOIP:cn"}]}]})") << "outbounds[0].x[1].y";
        // When the key itself names the list, the path ends at the object that holds it and leaves
        // the key out.
        QTest::newRow("a key") << QByteArray(R"({"dns":{"hosts":{"geosite:cn":"1.1.1.1"}}})") << "dns.hosts";
        // A key with a blank is not repeated in the path but shown as a placeholder, so odd
        // document text does not end up in the message.
        QTest::newRow("an odd key") << QByteArray(R"({"a b":{"c":"file:/x"}})") << "[…].c";
        // Neither the bare word "ext" nor "ext:" after a slash counts: the prefix must open the
        // text and include its colon. A leading slash alone is no file either to this walk, since
        // transport paths begin with one.
        QTest::newRow("none") << QByteArray(R"({"outbounds":[{"tag":"ext","settings":{"path":"/ext:"}}]})") << "";
    }
    void aFileNamedAnywhereIsFound()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, field);
        QCOMPARE(fieldNamingAFile(QJsonDocument::fromJson(text).object()), field);
    }

    void dropsTheFingerprintAndSaysSo()
    {
        const EngineTranslation translation =
            translateForEngine(documentWith(vlessOutbound(tls("ws", { { "fingerprint", "chrome" }, { "alpn", QJsonArray { "http/1.1" } } }))));
        QVERIFY(!translation.refused());
        // The whole list is compared, so a second setting dropped without need would fail here.
        QCOMPARE(translation.droppedSettings, QStringList { "the TLS fingerprint (uTLS)" });
        const QJsonObject tlsOut = streamOf(translation).value("tlsSettings").toObject();
        // The fingerprint goes and the other TLS settings stay, so the connection still names its
        // server and offers the same protocols.
        QVERIFY(!tlsOut.contains("fingerprint"));
        QCOMPARE(tlsOut.value("serverName").toString(), QStringLiteral("vpn.example"));
        QCOMPARE(tlsOut.value("alpn").toArray(), QJsonArray { "http/1.1" });
    }

    // The engine cannot bind to an interface; the mark that routes there stays.
    void keepsTheSocketMarkInPlaceOfTheInterface()
    {
        QJsonObject stream = tls("tcp");
        // The mark beside the interface is what makes this document acceptable; the row "interface
        // without a mark" shows the refusal without it.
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
        // The document has three outbounds with the proxy first, and its own rule sends UDP port
        // 53 to the DNS outbound. Without a rule ahead of that one the resolver's query would go
        // to the DNS outbound, back to the resolver, and so on.
        QJsonObject document = documentWith(vlessOutbound(tls("tcp")));
        QJsonArray outbounds = document.value("outbounds").toArray();
        outbounds.append(QJsonObject { { "tag", "ky-direct" }, { "protocol", "freedom" } });
        outbounds.append(QJsonObject { { "tag", "ky-dns" }, { "protocol", "dns" } });
        document.insert("outbounds", outbounds);
        document.insert("dns", QJsonObject { { "servers", QJsonArray { "1.1.1.1" } } });
        document.insert("routing", QJsonObject { { "rules", QJsonArray {
            QJsonObject { { "type", "field" }, { "port", 53 }, { "network", "udp" }, { "outboundTag", "ky-dns" } },
            QJsonObject { { "type", "field" }, { "ip", QJsonArray { "10.0.0.0/8" } }, { "outboundTag", "ky-direct" } },
            QJsonObject { { "type", "field" }, { "network", "tcp,udp" }, { "outboundTag", "ky-proxy" } } } } });
        const EngineTranslation translation = translateForEngine(document);
        QVERIFY(!translation.refused());
        // The tag marks the resolver's own queries. It is not fixed by the test, which only
        // requires it to be set and to be the one the first rule names.
        const QString tag = translation.document->value("dns").toObject().value("tag").toString();
        QVERIFY(!tag.isEmpty());
        const QJsonArray rules = translation.document->value("routing").toObject().value("rules").toArray();
        // Three rules of the document and the one for the resolver make four.
        QCOMPARE(rules.size(), 4);
        QCOMPARE(rules.at(0).toObject().value("inboundTag").toArray(), QJsonArray { tag });
        QCOMPARE(rules.at(0).toObject().value("outboundTag").toString(), QStringLiteral("ky-proxy"));
        // The document's first rule has moved to the second place, and its port 53 has turned from
        // a number into text.
        QCOMPARE(rules.at(1).toObject().value("port").toString(), QStringLiteral("53"));
    }

    // Sniffing for routing only must not make the engine connect to the
    // sniffed name instead of the address the client asked for.
    void routeOnlySniffingIsLeftOut()
    {
        QJsonObject document = documentWith(vlessOutbound(tls("tcp")));
        QJsonArray inbounds = document.value("inbounds").toArray();
        QJsonObject inbound = inbounds.at(0).toObject();
        // The rest of the sniffing object asks for the destination to be replaced by the sniffed
        // name, and routeOnly is what holds that back.
        inbound.insert("sniffing", QJsonObject { { "enabled", true }, { "destOverride", QJsonArray { "http", "tls", "quic" } },
                                                 { "routeOnly", true } });
        inbounds[0] = inbound;
        document.insert("inbounds", inbounds);
        const EngineTranslation translation = translateForEngine(document);
        QVERIFY(!translation.refused());
        // The whole object must go, not just routeOnly, as the remaining keys would switch the
        // replacement on.
        QVERIFY(!translation.document->value("inbounds").toArray().at(0).toObject().contains("sniffing"));
        QVERIFY(translation.droppedSettings.contains("sniffing for routing only"));
    }

    void webSocketHostBecomesAHeader()
    {
        QJsonObject stream = tls("ws");
        stream.insert("wsSettings", QJsonObject { { "path", "/tunnel" }, { "host", "cdn.example" } });
        // The host moves from its own key to the Host header, and the last check makes sure that
        // the old key does not stay behind.
        const QJsonObject ws = streamOf(translateForEngine(documentWith(vlessOutbound(stream)))).value("wsSettings").toObject();
        QCOMPARE(ws.value("path").toString(), QStringLiteral("/tunnel"));
        QCOMPARE(ws.value("headers").toObject().value("Host").toString(), QStringLiteral("cdn.example"));
        QVERIFY(!ws.contains("host"));
    }

    // The rows go through the sections with missing parts, values of the wrong type and nulls,
    // where the translation has to read defaults and not rely on a shape.
    void garbageNeverCrashes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray("{}");
        QTest::newRow("wrong types") << QByteArray(R"({"inbounds":5,"outbounds":{"a":1},"routing":[],"dns":"x"})");
        QTest::newRow("nested nulls") << QByteArray(R"({"outbounds":[null,{"protocol":null,"streamSettings":null}]})");
    }
    void garbageNeverCrashes()
    {
        QFETCH(QByteArray, text);
        // The result is ignored on purpose of the check: refusing and translating are both
        // accepted, and returning at all is what passes.
        translateForEngine(QJsonDocument::fromJson(text).object());
    }
};

// The core application made here is enough for the process that runs v2ray; nothing in the test
// needs a GUI.
QTEST_GUILESS_MAIN(TestEngineConfig)
#include "tst_engineconfig.moc"
