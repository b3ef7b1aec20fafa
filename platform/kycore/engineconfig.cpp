/*
 * Turns the client's JSON document into the form the proxy engine reads, or names the setting that
 * stops it. One pass builds a new document section by section, copying listed members rather than
 * editing the input, so what the code does not list stays out. Two records gather along the way:
 * the first setting refused, and the settings left out that are worth telling the user about. A
 * refusal does not break off the pass; it is looked at once at the end, and then no document is
 * handed out. Outbounds, routing and DNS must be translated before the step that ties the three
 * together.
 */
#include "platform/kycore/engineconfig.h"

#include <QJsonArray>

namespace corvel {

namespace {

const QString kMarkKey = QStringLiteral("mark");

// Why a translation stops: the setting in words.
struct Refusal
{
    QString setting;
};

// Holds the state of a single translation. Nothing resets the two records, so a second run on the
// same object would still carry the first run's refusal; translateForEngine makes a new object for
// each document.
class Translator
{
public:
    // Gives back either a refused setting or a document with its list of dropped settings, not
    // both. Sections of the wrong JSON type read as empty ones, because toObject and toArray give
    // empty values for them.
    EngineTranslation run(const QJsonObject &document)
    {
        EngineTranslation result;
        QJsonObject out;
        if (const std::optional<QJsonObject> log = translateLog(document.value(QLatin1String("log"))))
            out.insert(QStringLiteral("log"), *log);
        out.insert(QStringLiteral("inbounds"), translateInbounds(document.value(QLatin1String("inbounds")).toArray()));
        out.insert(QStringLiteral("outbounds"), translateOutbounds(document.value(QLatin1String("outbounds"))));
        // Not const, because the resolver step below may put a rule in front of the translated
        // ones.
        QJsonObject routing = translateRouting(document.value(QLatin1String("routing")).toObject());
        if (document.contains(QLatin1String("dns"))) {
            QJsonObject dns = translateDns(document.value(QLatin1String("dns")).toObject());
            // Works on the translated sections and changes both in place, so it has to run before
            // dns and routing are inserted: an insert stores the value as it is then, and later
            // changes to the local objects would not reach the output.
            keepResolverQueriesOutOfTheResolver(dns, routing, out.value(QLatin1String("outbounds")).toArray());
            out.insert(QStringLiteral("dns"), dns);
        }
        if (document.contains(QLatin1String("routing")) || routing.contains(QLatin1String("rules")))
            out.insert(QStringLiteral("routing"), routing);
        // Presence alone is enough to refuse: a document with "reverse": {} is turned down as
        // well, since contains does not look at the value.
        for (const char *feature : { "reverse", "fakedns", "observatory", "burstObservatory", "transport" }) {
            if (document.contains(QLatin1String(feature)))
                refuse(QStringLiteral("the \"%1\" feature").arg(QLatin1String(feature)));
        }
        // Counters and a control port are never needed to carry traffic.
        for (const char *extra : { "api", "stats", "policy", "metrics" }) {
            if (document.contains(QLatin1String(extra)))
                drop(QStringLiteral("the \"%1\" section").arg(QLatin1String(extra)));
        }
        // Checked only after every section was walked, so the helpers need no error path of their
        // own and may return half-made objects after a refusal: those are thrown away here.
        if (!m_refused.isEmpty()) {
            result.refusedSetting = m_refused;
            return result;
        }
        result.document = out;
        result.droppedSettings = m_dropped;
        return result;
    }

private:
    // Keeps the first refusal only. With a VMess outbound and a load balancer in one document the
    // user reads about VMess, because outbounds are translated before routing.
    void refuse(const QString &setting)
    {
        if (m_refused.isEmpty())
            m_refused = setting;
    }

    // Lists each setting once, however many outbounds carry it, so two TLS outbounds with a
    // fingerprint give one line.
    void drop(const QString &setting)
    {
        if (!m_dropped.contains(setting))
            m_dropped << setting;
    }

    // Carries the level and nothing else of the section. Without a log object there is no result
    // and run writes no section. The comparison is case-sensitive: "debug" stays, while "Debug",
    // an unknown word or a missing level becomes "warning".
    static std::optional<QJsonObject> translateLog(const QJsonValue &value)
    {
        if (!value.isObject())
            return std::nullopt;
        const QString level = value.toObject().value(QLatin1String("loglevel")).toString();
        static const QStringList levels { "debug", "info", "warning", "error", "none" };
        return QJsonObject { { QStringLiteral("loglevel"), levels.contains(level) ? level : QStringLiteral("warning") } };
    }

    // Takes local SOCKS and HTTP listeners only. An entry that is not an object reads as an empty
    // one, has the protocol "" and is refused like any other unknown kind.
    QJsonArray translateInbounds(const QJsonArray &inbounds)
    {
        QJsonArray out;
        for (const QJsonValue &value : inbounds) {
            const QJsonObject inbound = value.toObject();
            const QString protocol = inbound.value(QLatin1String("protocol")).toString();
            if (protocol != QLatin1String("socks") && protocol != QLatin1String("http")) {
                refuse(QStringLiteral("a \"%1\" inbound").arg(protocol));
                continue;
            }
            QJsonObject result;
            copy(inbound, result, { "tag", "protocol", "listen", "port" });
            // Written even when the document has none, so each translated inbound has a settings
            // object, if an empty one.
            QJsonObject settings;
            copy(inbound.value(QLatin1String("settings")).toObject(), settings,
                 { "auth", "accounts", "udp", "ip", "timeout", "userLevel", "allowTransparent" });
            result.insert(QStringLiteral("settings"), settings);
            const QJsonObject sniffing = inbound.value(QLatin1String("sniffing")).toObject();
            // The engine always connects to the name it sniffed; a document
            // that sniffs for its routing only wants the address it was given,
            // and its routing here is by address, so it goes without.
            if (sniffing.value(QLatin1String("routeOnly")).toBool()) {
                drop(QStringLiteral("sniffing for routing only"));
            } else if (!sniffing.isEmpty()) {
                // Keeps the kinds "http" and "tls" and leaves out the others without a note:
                // ["http", "tls", "quic"] becomes ["http", "tls"].
                QJsonArray overrides;
                for (const QJsonValue &kind : sniffing.value(QLatin1String("destOverride")).toArray()) {
                    if (kind == QJsonValue(QStringLiteral("http")) || kind == QJsonValue(QStringLiteral("tls")))
                        overrides.append(kind);
                }
                result.insert(QStringLiteral("sniffing"),
                              QJsonObject { { QStringLiteral("enabled"), sniffing.value(QLatin1String("enabled")).toBool() },
                                            { QStringLiteral("destOverride"), overrides } });
            }
            out.append(result);
        }
        return out;
    }

    // Translates each outbound in its original order, which matters later: the first one is the
    // fallback way for the resolver's queries. The protocol decides which settings are understood;
    // blackhole and dns settings pass through unchanged, and a protocol that is not listed is
    // refused by its name.
    QJsonArray translateOutbounds(const QJsonValue &value)
    {
        QJsonArray out;
        for (const QJsonValue &entry : value.toArray()) {
            const QJsonObject outbound = entry.toObject();
            const QString protocol = outbound.value(QLatin1String("protocol")).toString();
            if (outbound.contains(QLatin1String("proxySettings")))
                refuse(QStringLiteral("proxy chaining"));
            QJsonObject result;
            copy(outbound, result, { "tag", "protocol", "sendThrough" });
            if (protocol == QLatin1String("vless"))
                result.insert(QStringLiteral("settings"), vlessSettings(outbound.value(QLatin1String("settings")).toObject()));
            else if (protocol == QLatin1String("shadowsocks"))
                result.insert(QStringLiteral("settings"),
                              shadowsocksSettings(outbound.value(QLatin1String("settings")).toObject()));
            else if (protocol == QLatin1String("freedom"))
                result.insert(QStringLiteral("settings"), freedomSettings(outbound.value(QLatin1String("settings")).toObject()));
            else if (protocol == QLatin1String("blackhole") || protocol == QLatin1String("dns"))
                copyMember(outbound, result, "settings");
            else if (protocol == QLatin1String("vmess"))
                refuse(QStringLiteral("the VMess protocol"));
            else if (protocol == QLatin1String("trojan"))
                refuse(QStringLiteral("the Trojan protocol"));
            else if (protocol == QLatin1String("wireguard"))
                refuse(QStringLiteral("the WireGuard outbound"));
            else
                refuse(QStringLiteral("the \"%1\" protocol").arg(protocol));

            // An outbound without stream settings still gets a section: the empty object comes
            // back as plain "tcp" with security "none" and empty socket options.
            const QJsonObject stream = outbound.value(QLatin1String("streamSettings")).toObject();
            result.insert(QStringLiteral("streamSettings"), streamSettings(stream));
            const QJsonObject mux = outbound.value(QLatin1String("mux")).toObject();
            if (!mux.isEmpty()) {
                QJsonObject muxOut;
                copy(mux, muxOut, { "enabled", "concurrency" });
                result.insert(QStringLiteral("mux"), muxOut);
            }
            out.append(result);
        }
        return out;
    }

    // Rebuilds the servers and their users member by member. A flow has no place in the output, so
    // a user with a non-empty one is refused instead of being sent out without it.
    QJsonObject vlessSettings(const QJsonObject &settings)
    {
        QJsonArray vnext;
        for (const QJsonValue &serverValue : settings.value(QLatin1String("vnext")).toArray()) {
            const QJsonObject server = serverValue.toObject();
            QJsonObject serverOut;
            copy(server, serverOut, { "address", "port" });
            QJsonArray users;
            for (const QJsonValue &userValue : server.value(QLatin1String("users")).toArray()) {
                const QJsonObject user = userValue.toObject();
                const QString flow = user.value(QLatin1String("flow")).toString();
                // A prefix test, so variants with a suffix, such as "xtls-rprx-vision-udp443", are
                // named as Vision too and not as a plain XTLS flow.
                if (flow.startsWith(QLatin1String("xtls-rprx-vision")))
                    refuse(QStringLiteral("the Vision flow (%1)").arg(flow));
                else if (!flow.isEmpty())
                    refuse(QStringLiteral("the XTLS flow (%1)").arg(flow));
                // A missing member counts as "none", but an empty string is kept as it is and
                // refused, since the default stands in only where there is no string.
                const QString encryption = user.value(QLatin1String("encryption")).toString(QStringLiteral("none"));
                if (encryption != QLatin1String("none"))
                    refuse(QStringLiteral("VLESS encryption \"%1\"").arg(encryption));
                QJsonObject userOut;
                copy(user, userOut, { "id", "level", "email" });
                userOut.insert(QStringLiteral("encryption"), QStringLiteral("none"));
                users.append(userOut);
            }
            serverOut.insert(QStringLiteral("users"), users);
            vnext.append(serverOut);
        }
        return { { QStringLiteral("vnext"), vnext } };
    }

    // Compares the cipher in lower case, so "AES-256-GCM" is accepted and written as
    // "aes-256-gcm". A missing method reads as "" and is refused. The 2022 ciphers are tested
    // first only to give them clearer words; the list would turn them down as well.
    QJsonObject shadowsocksSettings(const QJsonObject &settings)
    {
        static const QStringList aead { "aes-128-gcm", "aes-256-gcm", "chacha20-poly1305", "chacha20-ietf-poly1305" };
        QJsonArray servers;
        for (const QJsonValue &serverValue : settings.value(QLatin1String("servers")).toArray()) {
            const QJsonObject server = serverValue.toObject();
            const QString method = server.value(QLatin1String("method")).toString().toLower();
            if (method.startsWith(QLatin1String("2022-")))
                refuse(QStringLiteral("the Shadowsocks 2022 cipher %1").arg(method));
            else if (!aead.contains(method))
                refuse(QStringLiteral("the Shadowsocks cipher \"%1\" (only AEAD ciphers)").arg(method));
            if (server.value(QLatin1String("uot")).toBool())
                refuse(QStringLiteral("UDP over TCP for Shadowsocks"));
            QJsonObject serverOut;
            copy(server, serverOut, { "address", "port", "password", "level", "email" });
            // Both spellings of the ChaCha20 cipher are accepted, but one goes out:
            // "chacha20-ietf-poly1305" is written as "chacha20-poly1305".
            serverOut.insert(QStringLiteral("method"), method == QLatin1String("chacha20-ietf-poly1305")
                                                           ? QStringLiteral("chacha20-poly1305")
                                                           : method);
            servers.append(serverOut);
        }
        return { { QStringLiteral("servers"), servers } };
    }

    // Refuses the two features that change how traffic is sent, then carries the remaining known
    // members and rewrites the domain strategy where needed.
    QJsonObject freedomSettings(const QJsonObject &settings)
    {
        for (const char *feature : { "fragment", "noises" }) {
            if (settings.contains(QLatin1String(feature)))
                refuse(QStringLiteral("the freedom outbound's \"%1\"").arg(QLatin1String(feature)));
        }
        QJsonObject out;
        copy(settings, out, { "domainStrategy", "redirect", "userLevel" });
        // The order of the tests matters: "ForceIP" is also the start of "ForceIPv4" and
        // "ForceIPv6", so it comes last. "ForceIPv6v4" becomes "UseIPv6" and plain "ForceIP"
        // becomes "UseIP". A strategy that no test matches, such as "AsIs", stays as copied, and a
        // missing one stays missing.
        const QString strategy = out.value(QLatin1String("domainStrategy")).toString();
        // The engine knows the plain strategies; the newer ones mean the same
        // preference order.
        if (strategy.startsWith(QLatin1String("ForceIPv4")) || strategy == QLatin1String("UseIPv4v6"))
            out.insert(QStringLiteral("domainStrategy"), QStringLiteral("UseIPv4"));
        else if (strategy.startsWith(QLatin1String("ForceIPv6")) || strategy == QLatin1String("UseIPv6v4"))
            out.insert(QStringLiteral("domainStrategy"), QStringLiteral("UseIPv6"));
        else if (strategy.startsWith(QLatin1String("ForceIP")))
            out.insert(QStringLiteral("domainStrategy"), QStringLiteral("UseIP"));
        return out;
    }

    // Translates transport, security and socket options in turn. Only the settings of the chosen
    // transport are read: wsSettings beside the network "tcp" have no effect and are left out.
    QJsonObject streamSettings(const QJsonObject &stream)
    {
        QJsonObject out;
        // Brings the aliases to one name each before anything is compared, so the tests below and
        // the written "network" use the same word. "WebSocket" is lowered to "websocket" and ends
        // as "ws"; a missing or empty network is "tcp".
        QString network = stream.value(QLatin1String("network")).toString(QStringLiteral("tcp")).toLower();
        if (network.isEmpty() || network == QLatin1String("raw"))
            network = QStringLiteral("tcp");
        else if (network == QLatin1String("websocket"))
            network = QStringLiteral("ws");
        else if (network == QLatin1String("h2"))
            network = QStringLiteral("http");
        else if (network == QLatin1String("mkcp"))
            network = QStringLiteral("kcp");

        if (network == QLatin1String("grpc") || network == QLatin1String("gun"))
            refuse(QStringLiteral("the gRPC transport"));
        else if (network == QLatin1String("xhttp") || network == QLatin1String("splithttp"))
            refuse(QStringLiteral("the XHTTP (splithttp) transport"));
        else if (network == QLatin1String("httpupgrade"))
            refuse(QStringLiteral("the HTTPUpgrade transport"));
        else if (network == QLatin1String("tcp"))
            copyRenamed(stream, out, { "tcpSettings", "rawSettings" }, "tcpSettings");
        else if (network == QLatin1String("ws"))
            out.insert(QStringLiteral("wsSettings"), webSocketSettings(stream.value(QLatin1String("wsSettings")).toObject()));
        else if (network == QLatin1String("http"))
            out.insert(QStringLiteral("httpSettings"), httpSettings(stream.value(QLatin1String("httpSettings")).toObject()));
        else if (network == QLatin1String("kcp"))
            copyMember(stream, out, "kcpSettings");
        else if (network == QLatin1String("quic"))
            copyMember(stream, out, "quicSettings");
        else
            refuse(QStringLiteral("the \"%1\" transport").arg(network));
        out.insert(QStringLiteral("network"), network);

        // Missing, empty and "none" all mean no security, and tlsSettings are then not looked at.
        const QString security = stream.value(QLatin1String("security")).toString(QStringLiteral("none")).toLower();
        if (security == QLatin1String("reality"))
            refuse(QStringLiteral("REALITY security"));
        else if (security == QLatin1String("xtls"))
            refuse(QStringLiteral("XTLS security"));
        else if (security == QLatin1String("tls"))
            out.insert(QStringLiteral("tlsSettings"), tlsSettings(stream.value(QLatin1String("tlsSettings")).toObject()));
        else if (!security.isEmpty() && security != QLatin1String("none"))
            refuse(QStringLiteral("\"%1\" security").arg(security));
        // A refused kind is written as "none" here, but that value does not get out: run returns
        // no document after a refusal.
        out.insert(QStringLiteral("security"), security == QLatin1String("tls") ? security : QStringLiteral("none"));

        out.insert(QStringLiteral("sockopt"), socketOptions(stream.value(QLatin1String("sockopt")).toObject()));
        return out;
    }

    // Sorts each TLS member into carried, dropped with a note, skipped or refused. It walks the
    // members that are there instead of copying a fixed list, so a setting unknown to this code
    // ends in a refusal and not in silence. A new engine setting has to be added to one of the
    // branches.
    QJsonObject tlsSettings(const QJsonObject &tls)
    {
        QJsonObject out;
        for (auto it = tls.constBegin(); it != tls.constEnd(); ++it) {
            const QString key = it.key();
            static const QStringList carried { "serverName", "allowInsecure", "alpn", "disableSystemRoot" };
            if (carried.contains(key)) {
                out.insert(key, it.value());
            } else if (key == QLatin1String("fingerprint")) {
                // An empty fingerprint asks for nothing, so no loss is reported.
                if (!it.value().toString().isEmpty())
                    drop(QStringLiteral("the TLS fingerprint (uTLS)"));
            } else if (key == QLatin1String("minVersion") || key == QLatin1String("maxVersion")
                       || key == QLatin1String("cipherSuites")) {
                // The engine offers TLS 1.2 and 1.3 with the Go defaults.
                drop(QStringLiteral("the TLS setting \"%1\"").arg(key));
            } else if (key == QLatin1String("show") || key == QLatin1String("enableSessionResumption")) {
                // Left out without a note, unlike the settings above.
                continue;
            } else if (key == QLatin1String("certificates")) {
                // An empty list is accepted, as it configures no certificate.
                if (!it.value().toArray().isEmpty())
                    refuse(QStringLiteral("TLS client certificates"));
            } else {
                // Pinning, ECH and the name checks make a connection stricter:
                // leaving one out would weaken it unnoticed.
                refuse(QStringLiteral("the TLS setting \"%1\"").arg(key));
            }
        }
        return out;
    }

    // Moves the separate "host" member into the headers. The host "a.example" without headers
    // gives { "Host": "a.example" }; a "Host" header that is already there wins over the member.
    static QJsonObject webSocketSettings(const QJsonObject &ws)
    {
        QJsonObject out;
        copy(ws, out, { "path", "maxEarlyData", "earlyDataHeaderName" });
        QJsonObject headers = ws.value(QLatin1String("headers")).toObject();
        const QString host = ws.value(QLatin1String("host")).toString();
        if (!host.isEmpty() && !headers.contains(QLatin1String("Host")))
            headers.insert(QStringLiteral("Host"), host);
        if (!headers.isEmpty())
            out.insert(QStringLiteral("headers"), headers);
        return out;
    }

    // Writes the host as a list: "a.example" becomes ["a.example"], and a list is kept as it is.
    // Other types are left out.
    static QJsonObject httpSettings(const QJsonObject &http)
    {
        QJsonObject out;
        copy(http, out, { "path" });
        const QJsonValue host = http.value(QLatin1String("host"));
        if (host.isString())
            out.insert(QStringLiteral("host"), QJsonArray { host });
        else if (host.isArray())
            out.insert(QStringLiteral("host"), host);
        return out;
    }

    // Carries a fast-open flag only if it is a real boolean, and prefers a usable mark over an
    // interface name. With both given the mark is written and the name left out; an interface
    // without a usable mark is refused, as the traffic would otherwise leave by another way than
    // the one asked for.
    QJsonObject socketOptions(const QJsonObject &sockopt)
    {
        const QJsonValue dialer = sockopt.value(QLatin1String("dialerProxy"));
        if (dialer.isString() && !dialer.toString().isEmpty())
            refuse(QStringLiteral("proxy chaining"));
        const QString iface = sockopt.value(QLatin1String("interface")).toString();
        const QJsonValue mark = sockopt.value(kMarkKey);
        QJsonObject out;
        if (sockopt.value(QLatin1String("tcpFastOpen")).isBool())
            out.insert(QStringLiteral("tcpFastOpen"), sockopt.value(QLatin1String("tcpFastOpen")));
        // The engine cannot bind a socket to an interface; a mark that the
        // routing rules send out of that interface does the same.
        if (mark.isDouble() && mark.toDouble() >= 0 && mark.toDouble() <= 4294967295.0)
            out.insert(kMarkKey, qint64(mark.toDouble()));
        else if (!iface.isEmpty())
            refuse(QStringLiteral("binding to the interface \"%1\"").arg(iface));
        if (!sockopt.value(QLatin1String("customSockopt")).toArray().isEmpty())
            drop(QStringLiteral("custom socket options"));
        return out;
    }

    // Rebuilds the rules in their order, which decides which of them applies first. Balancers are
    // refused both as a section and where a rule points to one, since such a rule would be left
    // without a target.
    QJsonObject translateRouting(const QJsonObject &routing)
    {
        if (!routing.value(QLatin1String("balancers")).toArray().isEmpty())
            refuse(QStringLiteral("load balancers"));
        QJsonObject out;
        copy(routing, out, { "domainStrategy" });
        QJsonArray rules;
        for (const QJsonValue &value : routing.value(QLatin1String("rules")).toArray()) {
            const QJsonObject rule = value.toObject();
            if (rule.contains(QLatin1String("balancerTag")))
                refuse(QStringLiteral("load balancers"));
            for (const char *list : { "domain", "ip", "source" }) {
                for (const QJsonValue &item : rule.value(QLatin1String(list)).toArray()) {
                    const QString text = item.toString();
                    // The engine reads these from data files this build does not ship.
                    if (text.startsWith(QLatin1String("geosite:")) || text.startsWith(QLatin1String("geoip:"))
                        || text.startsWith(QLatin1String("ext:")))
                        refuse(QStringLiteral("the routing list \"%1\"").arg(text));
                }
            }
            QJsonObject ruleOut;
            copy(rule, ruleOut,
                 { "type", "domain", "ip", "port", "sourcePort", "network", "source", "user", "inboundTag", "protocol",
                   "attrs", "outboundTag" });
            // A rule without a type is taken as a "field" rule.
            if (!ruleOut.contains(QLatin1String("type")))
                ruleOut.insert(QStringLiteral("type"), QStringLiteral("field"));
            // A port may be a number or text in the document; a number is written as text, so 443
            // becomes "443" and ranges like "1000-2000" pass unchanged.
            if (ruleOut.value(QLatin1String("port")).isDouble())
                ruleOut.insert(QStringLiteral("port"), QString::number(ruleOut.value(QLatin1String("port")).toInt()));
            rules.append(ruleOut);
        }
        out.insert(QStringLiteral("rules"), rules);
        return out;
    }

    // The engine routes its resolver's own queries like any traffic: a rule
    // that hands port 53 to a DNS outbound would hand them straight back to
    // the resolver. They take the way the rules give other traffic instead.
    static void keepResolverQueriesOutOfTheResolver(QJsonObject &dns, QJsonObject &routing, const QJsonArray &outbounds)
    {
        QStringList resolverOutbounds;
        for (const QJsonValue &outbound : outbounds) {
            if (outbound.toObject().value(QLatin1String("protocol")) == QJsonValue(QStringLiteral("dns")))
                resolverOutbounds << outbound.toObject().value(QLatin1String("tag")).toString();
        }
        QJsonArray rules = routing.value(QLatin1String("rules")).toArray();
        if (resolverOutbounds.isEmpty() || rules.isEmpty())
            return;
        QString way;
        for (const QJsonValue &value : rules) {
            const QJsonObject rule = value.toObject();
            // Looks for the first rule that applies to traffic in general. "network" is not among
            // the conditions, so a closing rule that names only "tcp,udp" still counts as
            // unconditional.
            bool conditional = false;
            for (const char *condition : { "domain", "ip", "port", "sourcePort", "source", "user", "inboundTag", "protocol", "attrs" })
                conditional = conditional || rule.contains(QLatin1String(condition));
            const QString target = rule.value(QLatin1String("outboundTag")).toString();
            if (!conditional && !target.isEmpty() && !resolverOutbounds.contains(target)) {
                way = target;
                break;
            }
        }
        // No general rule was found, so the first outbound is the way. The list cannot be empty
        // here: at least one DNS outbound was found in it.
        if (way.isEmpty())
            way = outbounds.first().toObject().value(QLatin1String("tag")).toString();
        // Without a tag no rule can point to the outbound, and a DNS outbound would bring the loop
        // back, so both sections stay as they were.
        if (way.isEmpty() || resolverOutbounds.contains(way))
            return;
        // The new rule knows the resolver's queries by this tag. A tag from the document is kept,
        // because its own rules may refer to it.
        QString tag = dns.value(QLatin1String("tag")).toString();
        if (tag.isEmpty()) {
            tag = QStringLiteral("ky-resolver");
            dns.insert(QStringLiteral("tag"), tag);
        }
        // Placed in front, because the first matching rule wins: behind the port 53 rule it would
        // not be reached.
        rules.prepend(QJsonObject { { QStringLiteral("type"), QStringLiteral("field") },
                                    { QStringLiteral("inboundTag"), QJsonArray { tag } },
                                    { QStringLiteral("outboundTag"), way } });
        // The array taken from routing is a copy, so the changed one must be put back.
        routing.insert(QStringLiteral("rules"), rules);
    }

    // Copies the known members whole and looks at the servers only to refuse fake DNS. A server is
    // either a plain address or an object with an "address", and both forms are checked.
    QJsonObject translateDns(const QJsonObject &dns)
    {
        QJsonObject out;
        copy(dns, out, { "servers", "hosts", "clientIp", "tag", "disableCache" });
        for (const QJsonValue &server : dns.value(QLatin1String("servers")).toArray()) {
            const QString address = server.isString() ? server.toString()
                                                      : server.toObject().value(QLatin1String("address")).toString();
            if (address.startsWith(QLatin1String("fakedns")))
                refuse(QStringLiteral("fake DNS"));
        }
        return out;
    }

    static void copy(const QJsonObject &from, QJsonObject &to, std::initializer_list<const char *> keys)
    {
        for (const char *key : keys)
            copyMember(from, to, key);
    }

    // Leaves `to` untouched when the member is missing; inserting an undefined value would remove
    // a member of that name. A JSON null is a value and is copied.
    static void copyMember(const QJsonObject &from, QJsonObject &to, const char *key)
    {
        const QJsonValue value = from.value(QLatin1String(key));
        if (!value.isUndefined())
            to.insert(QLatin1String(key), value);
    }

    // Takes the first of `keys` that is present and writes it under `target`. With both
    // tcpSettings and rawSettings given, tcpSettings wins.
    static void copyRenamed(const QJsonObject &from, QJsonObject &to, std::initializer_list<const char *> keys,
                            const char *target)
    {
        for (const char *key : keys) {
            const QJsonValue value = from.value(QLatin1String(key));
            if (!value.isUndefined()) {
                to.insert(QLatin1String(target), value);
                return;
            }
        }
    }

    // Empty as long as nothing was refused; run decides by that alone.
    QString m_refused;
    QStringList m_dropped;
};

} // namespace

// Each call works on a fresh Translator, so calls share no refusals or notes.
EngineTranslation translateForEngine(const QJsonObject &document)
{
    return Translator().run(document);
}

// Runs the whole translation and keeps only its verdict, so the answer agrees with what
// translateForEngine would do. Empty means the engine can carry the document.
QString engineRefusal(const QJsonObject &document)
{
    return translateForEngine(document).refusedSetting;
}

} // namespace corvel
