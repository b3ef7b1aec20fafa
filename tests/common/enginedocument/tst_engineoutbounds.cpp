/*
 * Builds whole engine documents from small JSON helpers and runs each through translateForEngine,
 * to pin down which sets of outbounds are accepted and with what exact text the others are
 * refused. The helpers return one outbound or rule each, and document() puts them into a complete
 * configuration with an inbound, routing and DNS servers. Many refused rows are an accepted form
 * with one thing changed, so that the change alone explains the refusal. The last test reads the
 * translated document instead, to see how the DNS outbound is chained to the server.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "common/enginedocument/engineconfig.h"

using namespace corvel;

namespace {

// Holds only private, link-local and loopback networks, IPv4 and IPv6. Rows that must fail swap
// this list through withDirectRule() and keep the tag.
const QJsonObject kDirectRule { { "type", "field" },
                                { "ip", QJsonArray { "10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "169.254.0.0/16",
                                                     "127.0.0.0/8", "fc00::/7", "fe80::/10", "::1/128" } },
                                { "outboundTag", "ky-direct" } };
// Matches UDP port 53 only. It stands before the proxy rule in the lists below, because that rule
// matches the same packets and the first match wins.
const QJsonObject kDnsRule { { "type", "field" }, { "port", 53 }, { "network", "udp" }, { "outboundTag", "ky-dns" } };
// Has no condition but the network, so it takes whatever gets this far; a rule placed after it
// would see nothing.
const QJsonObject kProxyRule { { "type", "field" }, { "network", "tcp,udp" }, { "outboundTag", "ky-proxy" } };

// The defaults give the accepted form: one server under the tag that kProxyRule names. Other
// arguments each bring in one deviation.
QJsonObject vless(const QString &tag = QStringLiteral("ky-proxy"), int servers = 1)
{
    QJsonArray vnext;
    for (int i = 0; i < servers; ++i) {
        // The last octet counts up from 7, so two servers end in 7 and 8 and differ as entries.
        vnext.append(QJsonObject { { "address", QStringLiteral("192.0.2.%1").arg(7 + i) },
                                   { "port", 443 },
                                   { "users", QJsonArray { QJsonObject { { "id", "b831381d-6324-4d53-ad4f-8cda48b30811" },
                                                                         { "encryption", "none" } } } } });
    }
    QJsonObject outbound { { "protocol", "vless" },
                           { "settings", QJsonObject { { "vnext", vnext } } },
                           { "streamSettings", QJsonObject { { "network", "tcp" } } } };
    // An empty tag leaves the key out altogether instead of writing an empty string; the "untagged
    // server" row depends on that.
    if (!tag.isEmpty())
        outbound.insert("tag", tag);
    return outbound;
}

QJsonObject freedom(const QString &tag, const QJsonObject &settings = {})
{
    return { { "tag", tag }, { "protocol", "freedom" }, { "settings", settings } };
}

// The tag is fixed to the one kDnsRule sends to, so a row only has to choose the settings.
QJsonObject dnsOutbound(const QJsonObject &settings = {})
{
    return { { "tag", "ky-dns" }, { "protocol", "dns" }, { "settings", settings } };
}

// The smart mode's half behind the owned adapter, as the client builds it.
QJsonObject boundFreedom(const QString &tag, const QString &interface, const QString &address)
{
    // Unlike freedom(), this ties the traffic to one adapter twice over: by source address in
    // sendThrough and by interface name in sockopt. Rows below take away or change one part at a
    // time.
    return { { "tag", tag },
             { "protocol", "freedom" },
             { "sendThrough", address },
             { "settings", QJsonObject { { "domainStrategy", "UseIPv4" } } },
             { "streamSettings", QJsonObject { { "sockopt", QJsonObject { { "interface", interface }, { "mark", 1264124161.0 } } } } } };
}

QJsonObject document(const QJsonArray &outbounds, const QJsonArray &rules = {}, const QString &strategy = QStringLiteral("AsIs"))
{
    QJsonObject routing { { "rules", rules } };
    // An empty strategy omits the key, which is a different document from one that says "AsIs".
    if (!strategy.isEmpty())
        routing.insert("domainStrategy", strategy);
    return { { "inbounds", QJsonArray { QJsonObject { { "tag", "ky-socks" },
                                                      { "protocol", "socks" },
                                                      { "listen", "127.0.0.1" },
                                                      { "port", 10808 },
                                                      { "settings", QJsonObject { { "auth", "noauth" }, { "udp", true } } } } } },
             { "outbounds", outbounds },
             { "routing", routing },
             { "dns", QJsonObject { { "servers", QJsonArray { "1.1.1.1", "9.9.9.9" } } } } };
}

QJsonObject withDirectRule(const QJsonArray &ip)
{
    // Works on a copy, and insert() replaces the value under an existing key, so the shared
    // constant keeps its own networks.
    QJsonObject rule = kDirectRule;
    rule.insert("ip", ip);
    return rule;
}

} // namespace

// The engine's outbounds dial with the service's own socket mark, past the
// tunnel: a document whose outbounds could lead anywhere but to the
// connection's server (or the local networks, as the client's policy sends
// them) is refused, naming the outbound; the client's own forms pass.
class TestEngineOutbounds : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this first and then the test of the same name once per row; the column name
    // must equal the one given to QFETCH.
    void theClientsOwnFormsPass_data()
    {
        QTest::addColumn<QJsonObject>("document");
        QTest::newRow("global: the server and the resolver")
            << document({ vless(), dnsOutbound() }, { kDnsRule, kProxyRule });
        QTest::newRow("smart: the local networks direct")
            << document({ vless(), freedom("ky-direct", { { "domainStrategy", "UseIPv4" } }), dnsOutbound() },
                        { kDnsRule, kDirectRule, kProxyRule });
        QTest::newRow("routing without a strategy")
            << document({ vless(), freedom("ky-direct"), dnsOutbound() }, { kDnsRule, kDirectRule, kProxyRule }, QString());
        // Harmless in second place: without a rule for its tag nothing is sent to it, since
        // unrouted traffic goes to the first outbound.
        QTest::newRow("a freedom outbound no rule names") << document({ vless(), freedom("ky-direct") }, { kProxyRule });
        // No VLESS outbound here: a freedom outbound bound to the adapter takes the server's place
        // under the server's tag.
        QTest::newRow("smart behind the owned adapter")
            << document({ boundFreedom("ky-proxy", "tap0", "10.8.0.2"), boundFreedom("ky-direct", "eth0", "192.168.1.20"),
                          dnsOutbound() },
                        { kDnsRule, kDirectRule, kProxyRule });
        QTest::newRow("the server alone") << document({ vless() });
    }
    void theClientsOwnFormsPass()
    {
        // Declares a local variable that hides the document() helper, so the call below gets the
        // row's object.
        QFETCH(QJsonObject, document);
        const EngineTranslation translation = translateForEngine(document);
        QVERIFY2(!translation.refused(), qPrintable(translation.refusedSetting));
    }

    void outboundsPastTheConnectionAreRefusedByName_data()
    {
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<QString>("setting");
        // %1 is the zero-based position in the outbounds array. arg() returns a new string, so the
        // template serves many rows.
        const QString beyond = QStringLiteral("a \"freedom\" outbound that reaches beyond the local networks (outbounds[%1])");
        QTest::newRow("freedom for everything")
            << document({ vless(), freedom("direct") }, { QJsonObject { { "type", "field" }, { "network", "tcp,udp" },
                                                                     { "outboundTag", "direct" } } })
            << beyond.arg(1);
        QTest::newRow("freedom first, taking what no rule routes") << document({ freedom("direct"), vless() }) << beyond.arg(0);
        QTest::newRow("freedom alone") << document({ freedom("direct") }) << beyond.arg(0);
        // One public network beside a local one is enough to refuse the outbound.
        QTest::newRow("freedom for a public network")
            << document({ vless(), freedom("ky-direct") }, { withDirectRule({ "10.0.0.0/8", "198.51.100.0/24" }), kProxyRule })
            << beyond.arg(1);
        // A /7 at 10 spans first octets 10 and 11, and 11 is public; overlapping a local network
        // is not enough, the range must lie inside one.
        QTest::newRow("freedom for a wider network around a local one")
            << document({ vless(), freedom("ky-direct") }, { withDirectRule({ "10.0.0.0/7" }), kProxyRule }) << beyond.arg(1);
        QTest::newRow("freedom for every IPv6 address")
            << document({ vless(), freedom("ky-direct") }, { withDirectRule({ "::/0" }), kProxyRule }) << beyond.arg(1);
        // The mapped form carries a public IPv4 address in IPv6 notation, so it has to be judged
        // by the address inside.
        QTest::newRow("freedom for an IPv4 address inside IPv6")
            << document({ vless(), freedom("ky-direct") }, { withDirectRule({ "::ffff:8.8.8.8" }), kProxyRule }) << beyond.arg(1);
        // The rule selects by name and has no "ip" list, so nothing in it limits the addresses
        // reached, however local the name looks.
        QTest::newRow("freedom for local names")
            << document({ vless(), freedom("ky-direct") },
                        { QJsonObject { { "domain", QJsonArray { "full:router.lan" } }, { "outboundTag", "ky-direct" } }, kProxyRule })
            << beyond.arg(1);
        // The same rules pass under "AsIs". With this strategy names that match no rule are
        // resolved and tried against the address rules, so a name could reach the direct outbound
        // too.
        QTest::newRow("freedom for names resolved to local addresses")
            << document({ vless(), freedom("ky-direct") }, { kDirectRule, kProxyRule }, "IPIfNonMatch") << beyond.arg(1);
        // The first rule is acceptable by itself; the second names the same tag without any
        // address limit, so one good rule does not vouch for the outbound.
        QTest::newRow("freedom by a second rule for everything")
            << document({ vless(), freedom("ky-direct") },
                        { kDirectRule, QJsonObject { { "port", "1-65535" }, { "outboundTag", "ky-direct" } } })
            << beyond.arg(1);
        // The rules are the accepted ones. The refusal names the setting by its path, because
        // redirect overrides the destination the rule matched.
        QTest::newRow("freedom that redirects")
            << document({ vless(), freedom("ky-direct", { { "redirect", "198.51.100.1:443" } }) }, { kDirectRule, kProxyRule })
            << "the freedom outbound's \"redirect\" (outbounds[1].settings.redirect)";
        // The server is tagged "ky-vless" so that a repeated tag cannot be the cause of the
        // refusal.
        QTest::newRow("an adapter outbound beside a VLESS server")
            << document({ boundFreedom("ky-proxy", "tap0", "10.8.0.2"), vless("ky-vless") }) << beyond.arg(0);
        QJsonObject withoutAddress = boundFreedom("ky-proxy", "tap0", "10.8.0.2");
        withoutAddress.remove("sendThrough");
        QTest::newRow("an adapter outbound without its address") << document({ withoutAddress }) << beyond.arg(0);
        QTest::newRow("a bound freedom outbound of another name")
            << document({ boundFreedom("ky-other", "eth0", "192.168.1.20") }) << beyond.arg(0);
        QTest::newRow("a DNS outbound to an address of its own")
            << document({ vless(), dnsOutbound({ { "address", "198.51.100.53" } }) }, { kDnsRule, kProxyRule })
            << "a DNS outbound with an address of its own (outbounds[1].settings.address)";
        QTest::newRow("a DNS outbound to a port of its own")
            << document({ vless(), dnsOutbound({ { "port", 5353 } }) }, { kDnsRule, kProxyRule })
            << "a DNS outbound with a port of its own (outbounds[1].settings.port)";
        // The first outbound takes whatever no rule routes, so that place belongs to the server.
        QTest::newRow("a DNS outbound first") << document({ dnsOutbound(), vless() })
                                              << "a DNS outbound in the place of the connection's server (outbounds[0])";
        // A tag of its own keeps this apart from the last row, where the repeated tag is what gets
        // reported.
        QTest::newRow("a second VLESS server") << document({ vless(), vless("other") }) << "a second VLESS server (outbounds[1])";
        QTest::newRow("two servers in the VLESS outbound")
            << document({ vless("ky-proxy", 2) }) << "more than one server in the VLESS outbound (outbounds[0].settings.vnext)";
        QTest::newRow("a blackhole") << document({ vless(), QJsonObject { { "tag", "block" }, { "protocol", "blackhole" } } })
                                     << "an outbound other than the connection's VLESS server (outbounds[1]: \"blackhole\")";
        QTest::newRow("a Shadowsocks server")
            << document({ vless(), QJsonObject { { "tag", "ss" },
                                                 { "protocol", "shadowsocks" },
                                                 { "settings", QJsonObject { { "servers", QJsonArray { QJsonObject {
                                                                   { "address", "198.51.100.9" }, { "port", 8388 },
                                                                   { "method", "aes-256-gcm" }, { "password", "pw" } } } } } } } })
            << "an outbound other than the connection's VLESS server (outbounds[1]: \"shadowsocks\")";
        // With two outbounds under one tag, a rule that names the tag no longer says which one it
        // means.
        QTest::newRow("a freedom outbound under the server's tag")
            << document({ vless(), freedom("ky-proxy") }, { kProxyRule }) << "a second outbound tagged \"ky-proxy\" (outbounds[1])";
    }
    void outboundsPastTheConnectionAreRefusedByName()
    {
        QFETCH(QJsonObject, document);
        QFETCH(QString, setting);
        const EngineTranslation translation = translateForEngine(document);
        QVERIFY2(translation.refused(), qPrintable(QJsonDocument(*translation.document).toJson()));
        QCOMPARE(translation.refusedSetting, setting);
        // The separate refusal query must give the same text as the full translation.
        QCOMPARE(engineRefusal(document), setting);
    }

    // Whatever a DNS outbound passes on (every query but one for an
    // address) goes through the connection's server, never by its own dial.
    void theResolverPassesQueriesOnThroughTheServer_data()
    {
        QTest::addColumn<QString>("serverTag");
        QTest::addColumn<QString>("way");
        QTest::newRow("tagged server") << "ky-proxy" << "ky-proxy";
        // The server is built without a tag and is expected to get "ky-proxy" in translation, as
        // the DNS outbound needs a name to chain to.
        QTest::newRow("untagged server") << "" << "ky-proxy";
    }
    void theResolverPassesQueriesOnThroughTheServer()
    {
        QFETCH(QString, serverTag);
        QFETCH(QString, way);
        const EngineTranslation translation =
            translateForEngine(document({ vless(serverTag), freedom("ky-direct"), dnsOutbound() }, { kDnsRule, kDirectRule }));
        QVERIFY2(!translation.refused(), qPrintable(translation.refusedSetting));
        // Positions are expected to survive translation: 0 is the server, 1 the direct outbound, 2
        // the DNS outbound.
        const QJsonArray outbounds = translation.document->value("outbounds").toArray();
        QCOMPARE(outbounds.at(0).toObject().value("tag").toString(), way);
        // The outer parentheses keep the macro from splitting its arguments at commas inside the
        // braces.
        QCOMPARE(outbounds.at(2).toObject().value("proxySettings").toObject(), (QJsonObject { { "tag", way } }));
        // The direct outbound must stay unchained, or local traffic would be sent through the
        // server.
        QVERIFY(!outbounds.at(1).toObject().contains("proxySettings"));
    }
};

QTEST_GUILESS_MAIN(TestEngineOutbounds)
#include "tst_engineoutbounds.moc"
