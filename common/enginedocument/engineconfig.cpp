/*
 * Rewrites a proxy configuration document into the narrower one the engine runs, or names a
 * setting that rules it out. A scan for texts that would make the engine open files comes first. A
 * Translator then walks the sections and copies members by name into a new object, checking their
 * form on the way. A refusal leaves the caller no document, while a drop only lists the setting as
 * left out. An accepted document finally gets loopback relays in front of its HTTP/2 servers. The
 * public functions at the end are thin entries to the scan and the translation.
 */
#include "common/enginedocument/engineconfig.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QRegularExpression>

#include "common/enginedocument/outboundset.h"
#include "common/vless/vlesspeer.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace corvel {

namespace {

const QString kMarkKey = QStringLiteral("mark");
// No text the client writes is longer; a longer one is not the client's.
constexpr qsizetype kMaxText = 1024;

// The forms in which the engine takes a text as the name of a file, or of a
// list kept in a data file, and opens it.
const char *const kFileOrListPrefixes[] = { "ext:", "ext-ip:", "ext-domain:", "geosite:", "geoip:", "file:" };

// Blanks around the text and its letter case do not matter, so " GeoSite:cn" counts. Only the
// start is compared: "my-geosite:cn" does not count.
bool namesAFileOrList(const QString &text)
{
    const QString trimmed = text.trimmed();
    for (const char *prefix : kFileOrListPrefixes) {
        if (trimmed.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// A member's place in a refusal: its key when it reads like one, else a
// short, printable stand-in.
QString memberPath(const QString &path, const QString &key)
{
    static const QRegularExpression identifier(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_]{0,63}")));
    if (identifier.match(key).hasMatch())
        return path.isEmpty() ? key : path + u'.' + key;
    return path + QStringLiteral("[…]");
}

// ("inbounds", 0) gives "inbounds[0]".
QString indexPath(const QString &path, qsizetype index)
{
    return path + u'[' + QString::number(index) + u']';
}

// Searches depth first and returns the path of the first hit, for example
// "routing.rules[0].domain[2]". An empty result means nothing was found, so a hit must not produce
// an empty path; that is why a hit among the top-level keys gets a text of its own. Numbers,
// booleans and null cannot hit.
QString fileOrListField(const QJsonValue &value, const QString &path)
{
    if (value.isString())
        return namesAFileOrList(value.toString()) ? path : QString();
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (QString found = fileOrListField(array.at(i), indexPath(path, i)); !found.isEmpty())
                return found;
        }
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            // A key names a list too (the hosts' domains): the object is named.
            if (namesAFileOrList(it.key()))
                return path.isEmpty() ? QStringLiteral("the document's keys") : path;
            if (QString found = fileOrListField(it.value(), memberPath(path, it.key())); !found.isEmpty())
                return found;
        }
    }
    return {};
}

// What a refusal shows of a text the document holds.
QString shown(const QString &text)
{
    return shownInRefusal(text, 64);
}

// Rejects the characters below 0x20 and 0x7f. That covers CR and LF, with which a header value
// could start a line of its own.
bool hasNoControlCharacters(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

// The patterns passed in are built with anchoredPattern, so a match covers the whole text and not
// just a part of it.
bool matches(const QRegularExpression &form, const QString &text)
{
    return form.match(text).hasMatch();
}

// Forms of the values the client writes.
namespace form {

// Length is checked in UTF-16 units; an empty text passes.
bool text(const QJsonValue &value)
{
    return value.isString() && value.toString().size() <= kMaxText && hasNoControlCharacters(value.toString());
}

bool vlessId(const QJsonValue &value)
{
    return value.isString() && isVlessUserIdText(value.toString());
}

// Strict about the type: the text "true" and the number 1 both fail.
bool boolean(const QJsonValue &value)
{
    return value.isBool();
}

// Builds a check for whole numbers from lowest to highest, both included. With (1, 65535), 443
// passes while 0, 443.5 and the text "443" fail.
std::function<bool(const QJsonValue &)> integer(double lowest, double highest)
{
    return [lowest, highest](const QJsonValue &value) {
        if (!value.isDouble())
            return false;
        const double number = value.toDouble();
        // The range test has to come first: it keeps the conversion to qint64 defined for huge
        // values, and the comparison after it then catches fractions.
        return number >= lowest && number <= highest && number == double(qint64(number));
    };
}

// Exact and case-sensitive: with "AsIs" in the list, "asis" fails.
std::function<bool(const QJsonValue &)> oneOf(const QStringList &allowed)
{
    return [allowed](const QJsonValue &value) { return value.isString() && allowed.contains(value.toString()); };
}

// Wide enough for the tags added further down, such as "ky-relay-dial-2", and never empty.
bool tag(const QJsonValue &value)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_.:@-]{1,64}")));
    return value.isString() && matches(form, value.toString());
}

bool ipv4Text(const QString &text)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
            QStringLiteral("(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}")));
    return matches(form, text);
}

bool ipv6Text(const QString &text)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f:.]{2,45}")));
    QHostAddress address;
    return matches(form, text) && text.contains(u':') && address.setAddress(text)
        && address.protocol() == QAbstractSocket::IPv6Protocol;
}

bool addressText(const QString &text)
{
    return ipv4Text(text) || ipv6Text(text);
}

bool address(const QJsonValue &value)
{
    return value.isString() && addressText(value.toString());
}

// An address, or a network as address and prefix length.
bool network(const QJsonValue &value)
{
    if (!value.isString())
        return false;
    const QString text = value.toString();
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0)
        return addressText(text);
    // At most three digits, so toInt cannot overflow and the bounds below settle the rest.
    static const QRegularExpression prefix(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,3}")));
    const QString base = text.left(slash);
    const QString length = text.mid(slash + 1);
    if (!matches(prefix, length))
        return false;
    return (ipv4Text(base) && length.toInt() <= 32) || (ipv6Text(base) && length.toInt() <= 128);
}

// Labels have 1 to 63 characters, start and end without a hyphen and may hold underscores; the
// whole name has at most 253. Empty labels fail, and with them a trailing dot.
bool hostNameText(const QString &text)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
            QStringLiteral("[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?(\\.[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?)*")));
    return text.size() <= 253 && matches(form, text);
}

// A server's name or address.
bool host(const QJsonValue &value)
{
    return value.isString() && (addressText(value.toString()) || hostNameText(value.toString()));
}

// A domain rule: a name, optionally with the kind of match in front.
bool domainRule(const QString &text)
{
    // For "full:cdn.example" just "cdn.example" is tested. An unlisted kind such as "regexp:"
    // keeps its colon, which no host name may hold, so it fails without a case of its own.
    for (const char *kind : { "domain:", "full:", "keyword:" }) {
        if (text.startsWith(QLatin1String(kind)))
            return hostNameText(text.mid(qsizetype(qstrlen(kind))));
    }
    return hostNameText(text);
}

bool domain(const QJsonValue &value)
{
    return value.isString() && domainRule(value.toString());
}

bool port(const QJsonValue &value)
{
    // Takes the port as a number or as digits in a text. Five digits at most keep toInt within
    // range before it is compared with 65535.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,5}")));
    if (value.isString())
        return matches(digits, value.toString()) && value.toString().toInt() >= 1 && value.toString().toInt() <= 65535;
    return integer(1, 65535)(value);
}

// "53", "1000-2000", "53,443,1000-2000" or a number.
bool portList(const QJsonValue &value)
{
    if (value.isDouble())
        return port(value);
    if (!value.isString() || value.toString().size() > kMaxText)
        return false;
    // Blanks are trimmed around a part but not around its dash, so "53, 443" passes and "1000 -
    // 2000" fails. An empty part, as in "53,", fails because an empty text is no port.
    for (const QString &part : value.toString().split(u',')) {
        const QStringList range = part.trimmed().split(u'-');
        if (range.size() > 2)
            return false;
        for (const QString &bound : range) {
            if (!port(QJsonValue(bound)))
                return false;
        }
    }
    return true;
}

// Takes "tcp", "udp" or both with a comma between; an empty text fails, since its single part is
// neither.
bool transportList(const QJsonValue &value)
{
    if (!value.isString())
        return false;
    for (const QString &part : value.toString().split(u',')) {
        if (part.trimmed() != QLatin1String("tcp") && part.trimmed() != QLatin1String("udp"))
            return false;
    }
    return true;
}

// Must start with a slash and hold no space, because a space ends the path in an HTTP request
// line.
bool urlPath(const QJsonValue &value)
{
    return text(value) && value.toString().startsWith(u'/') && !value.toString().contains(u' ');
}

// The characters HTTP allows in a header name; colon and blank are not among them, so a name
// cannot run over into its value.
bool headerName(const QString &text)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9!#$%&'*+.^_`|~-]{1,64}")));
    return matches(form, text);
}

bool headerNameValue(const QJsonValue &value)
{
    return value.isString() && headerName(value.toString());
}

// The slash and the dot are there for texts such as the ALPN name "http/1.1".
bool token(const QJsonValue &value)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9/._-]{1,32}")));
    return value.isString() && matches(form, value.toString());
}

// An object whose every key has one form and every value another, alone or,
// with `lists`, in a list ("Host": ["cdn.example"], "vpn.example": "10.0.0.1").
std::function<bool(const QJsonValue &)> map(bool (*key)(const QString &), std::function<bool(const QJsonValue &)> value,
                                            bool lists)
{
    return [key, value = std::move(value), lists](const QJsonValue &map) {
        if (!map.isObject())
            return false;
        const QJsonObject object = map.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (!key(it.key()))
                return false;
            // A single value is wrapped in a list so that one loop handles both shapes. Without
            // `lists`, an array reaches the value check as it is, and a check for text turns it
            // down.
            const QJsonArray values = lists && it.value().isArray() ? it.value().toArray() : QJsonArray { it.value() };
            for (const QJsonValue &one : values) {
                if (!value(one))
                    return false;
            }
        }
        return true;
    };
}

} // namespace form

using Check = std::function<bool(const QJsonValue &)>;

// Serves one document: the first refusal and the list of drops pile up in its members and are not
// cleared, so a second run would inherit them.
class Translator
{
public:
    // Keeps a reference to the port source and does not call it here.
    explicit Translator(const LoopbackPortSource &relayPorts) : m_relayPorts(relayPorts) {}

    EngineTranslation run(const QJsonObject &document)
    {
        // Order matters in this method: the file scan precedes all translation, the resolver rule
        // needs the finished outbounds and routing, and the relays come last, once it is certain
        // that nothing was refused.
        EngineTranslation result;
        // Whatever field it is in, the engine would open it: nothing of the
        // document is carried then.
        if (const QString field = fileOrListField(document, QString()); !field.isEmpty()) {
            result.refusedSetting = QStringLiteral("a file or list named in %1").arg(field);
            return result;
        }
        QJsonObject out;
        if (const std::optional<QJsonObject> log = translateLog(document.value(QLatin1String("log"))))
            out.insert(QStringLiteral("log"), *log);
        out.insert(QStringLiteral("inbounds"), translateInbounds(document.value(QLatin1String("inbounds")).toArray()));
        out.insert(QStringLiteral("outbounds"), throughTheConnection(translateOutbounds(document.value(QLatin1String("outbounds")))));
        QJsonObject routing = translateRouting(document.value(QLatin1String("routing")).toObject());
        if (document.contains(QLatin1String("dns"))) {
            // Held in a local until the resolver rule is in place. The next call may change both
            // `dns` and `routing`, and inserting stores a copy, so an earlier insert would miss
            // those changes.
            QJsonObject dns = translateDns(document.value(QLatin1String("dns")).toObject());
            keepResolverQueriesOutOfTheResolver(dns, routing, out.value(QLatin1String("outbounds")).toArray());
            out.insert(QStringLiteral("dns"), dns);
        }
        if (document.contains(QLatin1String("routing")) || routing.contains(QLatin1String("rules")))
            out.insert(QStringLiteral("routing"), routing);
        // Presence alone refuses the document here, whatever the member holds.
        for (const char *feature : { "reverse", "fakedns", "observatory", "burstObservatory", "transport" }) {
            if (document.contains(QLatin1String(feature)))
                refuse(QStringLiteral("the \"%1\" feature").arg(QLatin1String(feature)));
        }
        if (document.contains(QLatin1String("policy"))) {
            // Compared as a whole: one differing number or extra member refuses the document,
            // because the engine is given this one policy or none.
            if (document.value(QLatin1String("policy")) != QJsonValue(enginePolicy()))
                refuse(QStringLiteral("the \"policy\" section"));
            else
                out.insert(QStringLiteral("policy"), enginePolicy());
        }
        // Counters and a control port are never needed to carry traffic.
        for (const char *extra : { "api", "stats", "metrics" }) {
            if (document.contains(QLatin1String(extra)))
                drop(QStringLiteral("the \"%1\" section").arg(QLatin1String(extra)));
        }
        // The outbounds dial past the tunnel: each must lead where the connection goes.
        if (const QString outbound = outboundSetRefusal(document); !outbound.isEmpty())
            refuse(outbound);
        // Neither the half-built document nor the list of drops is handed out with a refusal, so a
        // caller must look at refusedSetting before using the rest.
        if (!m_refused.isEmpty()) {
            result.refusedSetting = m_refused;
            return result;
        }
        // Runs on accepted documents alone, so a refused one takes no port from the source.
        relayUnmarkedDials(out);
        result.document = out;
        result.droppedSettings = m_dropped;
        return result;
    }

private:
    // Keeps the first refusal and ignores later ones. Translation carries on afterwards, so the
    // code behind a refusal has to cope with missing or odd values; run() discards what it builds.
    void refuse(const QString &setting)
    {
        if (m_refused.isEmpty())
            m_refused = setting;
    }

    // Lists a setting once however often it occurs: two outbounds with a TLS fingerprint give one
    // entry.
    void drop(const QString &setting)
    {
        if (!m_dropped.contains(setting))
            m_dropped << setting;
    }

    // Names the field but not its value, so a password or user id of the wrong form does not end
    // up in the message.
    void refuseValue(const QString &field)
    {
        refuse(QStringLiteral("the value of %1").arg(field));
    }

    // Copies the member when present and of its form; a member of another
    // form refuses the document, naming it.
    bool carry(const QJsonObject &from, QJsonObject &to, const char *key, const QString &path, const Check &check)
    {
        const QJsonValue value = from.value(QLatin1String(key));
        // Absence counts as success and leaves `to` untouched. A caller that goes on to use the
        // value has to look for it in `to`, not rely on the result.
        if (value.isUndefined())
            return true;
        if (!check(value)) {
            refuseValue(memberPath(path, QLatin1String(key)));
            return false;
        }
        to.insert(QLatin1String(key), value);
        return true;
    }

    // The same for an array each of whose items must pass the check.
    bool carryList(const QJsonObject &from, QJsonObject &to, const char *key, const QString &path, const Check &check)
    {
        const QJsonValue value = from.value(QLatin1String(key));
        if (value.isUndefined())
            return true;
        const QString field = memberPath(path, QLatin1String(key));
        if (!value.isArray()) {
            refuseValue(field);
            return false;
        }
        const QJsonArray items = value.toArray();
        // One bad item refuses the whole document instead of being skipped: a shortened list would
        // change what a routing rule matches. The message points at the item, as in
        // "routing.rules[0].ip[2]".
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (!check(items.at(i))) {
                refuseValue(indexPath(field, i));
                return false;
            }
        }
        to.insert(QLatin1String(key), items);
        return true;
    }

    // A member that must be an object when present.
    QJsonObject objectAt(const QJsonObject &from, const char *key, const QString &path)
    {
        // On a wrong type the refusal is noted and an empty object returned, so callers can go on
        // reading it without a test.
        const QJsonValue value = from.value(QLatin1String(key));
        if (!value.isUndefined() && !value.isObject())
            refuseValue(memberPath(path, QLatin1String(key)));
        return value.toObject();
    }

    // Writes nothing but the level. Without a log object the section is left out altogether.
    std::optional<QJsonObject> translateLog(const QJsonValue &value)
    {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject log = value.toObject();
        // The engine writes its log where it is told: only to the pipe here.
        for (const char *file : { "access", "error" }) {
            const QJsonValue path = log.value(QLatin1String(file));
            // Absent, "none" and an empty text all mean no file; anything else refuses the
            // document, even when it is not a text.
            if (!path.isUndefined() && path != QJsonValue(QStringLiteral("none")) && path != QJsonValue(QString()))
                refuse(QStringLiteral("a log file in log.%1").arg(QLatin1String(file)));
        }
        const QString level = log.value(QLatin1String("loglevel")).toString();
        static const QStringList levels { "debug", "info", "warning", "error", "none" };
        // An unknown or missing level becomes "warning" and does not refuse the document.
        return QJsonObject { { QStringLiteral("loglevel"), levels.contains(level) ? level : QStringLiteral("warning") } };
    }

    // Builds each inbound afresh from checked members. Apart from SOCKS and HTTP, inbound kinds
    // refuse the document; the relay inbounds with their different protocol are added later by
    // relayUnmarkedDials and do not pass through here.
    QJsonArray translateInbounds(const QJsonArray &inbounds)
    {
        QJsonArray out;
        for (qsizetype i = 0; i < inbounds.size(); ++i) {
            const QString path = indexPath(QStringLiteral("inbounds"), i);
            const QJsonObject inbound = inbounds.at(i).toObject();
            const QString protocol = inbound.value(QLatin1String("protocol")).toString();
            if (protocol != QLatin1String("socks") && protocol != QLatin1String("http")) {
                refuse(QStringLiteral("a \"%1\" inbound").arg(shown(protocol)));
                continue;
            }
            QJsonObject result { { QStringLiteral("protocol"), protocol } };
            carry(inbound, result, "tag", path, form::tag);
            carry(inbound, result, "listen", path, form::address);
            // form::port also takes digits in a text, so "1080" is turned into the number 1080.
            // The test on `result` matters because carry is also true for an absent port.
            if (carry(inbound, result, "port", path, form::port) && result.value(QLatin1String("port")).isString())
                result.insert(QStringLiteral("port"), result.value(QLatin1String("port")).toString().toInt());
            result.insert(QStringLiteral("settings"),
                          inboundSettings(objectAt(inbound, "settings", path), memberPath(path, QStringLiteral("settings"))));
            const QJsonObject sniffing = objectAt(inbound, "sniffing", path);
            // The engine always connects to the name it sniffed; a document
            // that sniffs for its routing only wants the address it was given,
            // and its routing here is by address, so it goes without.
            if (sniffing.value(QLatin1String("routeOnly")).toBool()) {
                drop(QStringLiteral("sniffing for routing only"));
            } else if (!sniffing.isEmpty()) {
                QJsonArray overrides;
                // Other kinds are left out without a refusal: "http", "tls", "quic" becomes
                // "http", "tls".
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

    // One set of members serves both SOCKS and HTTP inbounds; absent ones stay absent.
    QJsonObject inboundSettings(const QJsonObject &settings, const QString &path)
    {
        QJsonObject out;
        carry(settings, out, "auth", path, form::oneOf({ "password", "noauth" }));
        // Exactly two members are demanded, so an account with anything beyond user and pass
        // refuses the document. A non-object reads as an empty object here and fails the size
        // test.
        carryList(settings, out, "accounts", path, [](const QJsonValue &account) {
            const QJsonObject object = account.toObject();
            return account.isObject() && object.size() == 2 && form::text(object.value(QLatin1String("user")))
                && form::text(object.value(QLatin1String("pass")));
        });
        carry(settings, out, "udp", path, form::boolean);
        carry(settings, out, "ip", path, form::address);
        carry(settings, out, "timeout", path, form::integer(0, 86400));
        carry(settings, out, "userLevel", path, form::integer(0, 255));
        carry(settings, out, "allowTransparent", path, form::boolean);
        return out;
    }

    // Handles an outbound in three steps: settings by protocol, then the stream, then
    // multiplexing. After a refused protocol the remaining steps still run, which does no harm
    // since the first refusal stands.
    QJsonArray translateOutbounds(const QJsonValue &value)
    {
        QJsonArray out;
        const QJsonArray outbounds = value.toArray();
        for (qsizetype i = 0; i < outbounds.size(); ++i) {
            const QString path = indexPath(QStringLiteral("outbounds"), i);
            const QJsonObject outbound = outbounds.at(i).toObject();
            const QString protocol = outbound.value(QLatin1String("protocol")).toString();
            // Presence is enough, even with an empty object. The other route to chaining,
            // dialerProxy, is caught in socketOptions.
            if (outbound.contains(QLatin1String("proxySettings")))
                refuse(QStringLiteral("proxy chaining"));
            QJsonObject result { { QStringLiteral("protocol"), protocol } };
            carry(outbound, result, "tag", path, form::tag);
            carry(outbound, result, "sendThrough", path, form::address);
            const QJsonObject settings = objectAt(outbound, "settings", path);
            const QString settingsPath = memberPath(path, QStringLiteral("settings"));
            // The settings differ by protocol, so each kind has its own method that knows its
            // members. The protocols named only to be refused get a readable message; the last
            // branch quotes whatever else was given.
            if (protocol == QLatin1String("vless"))
                result.insert(QStringLiteral("settings"), vlessSettings(settings, settingsPath));
            else if (protocol == QLatin1String("shadowsocks"))
                result.insert(QStringLiteral("settings"), shadowsocksSettings(settings, settingsPath));
            else if (protocol == QLatin1String("freedom"))
                result.insert(QStringLiteral("settings"), freedomSettings(settings, settingsPath));
            else if (protocol == QLatin1String("blackhole"))
                result.insert(QStringLiteral("settings"), blackholeSettings(settings, settingsPath));
            else if (protocol == QLatin1String("dns"))
                result.insert(QStringLiteral("settings"), dnsOutboundSettings(settings, settingsPath));
            else if (protocol == QLatin1String("vmess"))
                refuse(QStringLiteral("the VMess protocol"));
            else if (protocol == QLatin1String("trojan"))
                refuse(QStringLiteral("the Trojan protocol"));
            else if (protocol == QLatin1String("wireguard"))
                refuse(QStringLiteral("the WireGuard outbound"));
            else
                refuse(QStringLiteral("the \"%1\" protocol").arg(shown(protocol)));

            // Written even when the document has none, so a translated outbound always states its
            // network and security. relayUnmarkedDials relies on that to recognise HTTP/2.
            result.insert(QStringLiteral("streamSettings"),
                          streamSettings(objectAt(outbound, "streamSettings", path), memberPath(path, QStringLiteral("streamSettings"))));
            const QJsonObject mux = objectAt(outbound, "mux", path);
            if (!mux.isEmpty()) {
                // Just the two checked members are copied, and an absent or empty mux writes
                // nothing.
                QJsonObject muxOut;
                const QString muxPath = memberPath(path, QStringLiteral("mux"));
                carry(mux, muxOut, "enabled", muxPath, form::boolean);
                carry(mux, muxOut, "concurrency", muxPath, form::integer(-1, 1024));
                result.insert(QStringLiteral("mux"), muxOut);
            }
            out.append(result);
        }
        return out;
    }

    // Rebuilds the vnext list with its servers and their users. The path grows along with the
    // nesting, so a refusal can point at "outbounds[0].settings.vnext[0].users[1].id".
    QJsonObject vlessSettings(const QJsonObject &settings, const QString &path)
    {
        QJsonArray vnext;
        const QJsonArray servers = settings.value(QLatin1String("vnext")).toArray();
        for (qsizetype s = 0; s < servers.size(); ++s) {
            const QString serverPath = indexPath(memberPath(path, QStringLiteral("vnext")), s);
            const QJsonObject server = servers.at(s).toObject();
            QJsonObject serverOut;
            carry(server, serverOut, "address", serverPath, form::host);
            carry(server, serverOut, "port", serverPath, form::integer(1, 65535));
            QJsonArray users;
            const QJsonArray given = server.value(QLatin1String("users")).toArray();
            for (qsizetype u = 0; u < given.size(); ++u) {
                const QString userPath = indexPath(memberPath(serverPath, QStringLiteral("users")), u);
                const QJsonObject user = given.at(u).toObject();
                // Any flow refuses the document, and the two branches differ only in wording. A
                // missing or empty flow is the plain protocol and passes.
                const QString flow = user.value(QLatin1String("flow")).toString();
                if (flow.startsWith(QLatin1String("xtls-rprx-vision")))
                    refuse(QStringLiteral("the Vision flow (%1)").arg(shown(flow)));
                else if (!flow.isEmpty())
                    refuse(QStringLiteral("the XTLS flow (%1)").arg(shown(flow)));
                // A missing encryption reads as "none", the one value accepted, and "none" is
                // written out below in either case.
                const QString encryption = user.value(QLatin1String("encryption")).toString(QStringLiteral("none"));
                if (encryption != QLatin1String("none"))
                    refuse(QStringLiteral("VLESS encryption \"%1\"").arg(shown(encryption)));
                QJsonObject userOut;
                // The engine starts with nothing but a UUID here.
                if (!form::vlessId(user.value(QLatin1String("id"))))
                    refuse(QStringLiteral("a VLESS user id that is not a UUID (%1)")
                               .arg(memberPath(userPath, QStringLiteral("id"))));
                // The test above is needed besides this call because carry lets an absent id pass.
                // When the id is malformed both refuse, and the clearer message wins by coming
                // first.
                carry(user, userOut, "id", userPath, form::vlessId);
                carry(user, userOut, "level", userPath, form::integer(0, 255));
                carry(user, userOut, "email", userPath, form::text);
                userOut.insert(QStringLiteral("encryption"), QStringLiteral("none"));
                users.append(userOut);
            }
            serverOut.insert(QStringLiteral("users"), users);
            vnext.append(serverOut);
        }
        return { { QStringLiteral("vnext"), vnext } };
    }

    // Rebuilds the server list with the cipher's name normalised; the refusals depend on the
    // cipher and on UDP over TCP.
    QJsonObject shadowsocksSettings(const QJsonObject &settings, const QString &path)
    {
        static const QStringList aead { "aes-128-gcm", "aes-256-gcm", "chacha20-poly1305", "chacha20-ietf-poly1305" };
        QJsonArray servers;
        const QJsonArray given = settings.value(QLatin1String("servers")).toArray();
        for (qsizetype i = 0; i < given.size(); ++i) {
            const QString serverPath = indexPath(memberPath(path, QStringLiteral("servers")), i);
            const QJsonObject server = given.at(i).toObject();
            // Lower case from here on, so "AES-256-GCM" is found in the list and written as
            // "aes-256-gcm".
            const QString method = server.value(QLatin1String("method")).toString().toLower();
            // Tested ahead of the list so that the 2022 ciphers get a message of their own; the
            // list would refuse them as well.
            if (method.startsWith(QLatin1String("2022-")))
                refuse(QStringLiteral("the Shadowsocks 2022 cipher %1").arg(shown(method)));
            else if (!aead.contains(method))
                refuse(QStringLiteral("the Shadowsocks cipher \"%1\" (only AEAD ciphers)").arg(shown(method)));
            if (server.value(QLatin1String("uot")).toBool())
                refuse(QStringLiteral("UDP over TCP for Shadowsocks"));
            QJsonObject serverOut;
            carry(server, serverOut, "address", serverPath, form::host);
            carry(server, serverOut, "port", serverPath, form::integer(1, 65535));
            carry(server, serverOut, "password", serverPath, form::text);
            carry(server, serverOut, "level", serverPath, form::integer(0, 255));
            carry(server, serverOut, "email", serverPath, form::text);
            // Two names for one cipher are accepted and a single one is written:
            // "chacha20-ietf-poly1305" becomes "chacha20-poly1305".
            serverOut.insert(QStringLiteral("method"), method == QLatin1String("chacha20-ietf-poly1305")
                                                           ? QStringLiteral("chacha20-poly1305")
                                                           : method);
            servers.append(serverOut);
        }
        return { { QStringLiteral("servers"), servers } };
    }

    // Refuses the options that reshape the first packets, maps the domain strategy to a plain one
    // and checks the redirect target.
    QJsonObject freedomSettings(const QJsonObject &settings, const QString &path)
    {
        for (const char *feature : { "fragment", "noises" }) {
            if (settings.contains(QLatin1String(feature)))
                refuse(QStringLiteral("the freedom outbound's \"%1\"").arg(QLatin1String(feature)));
        }
        QJsonObject out;
        // The engine knows the plain strategies; the newer ones mean the same
        // preference order.
        static const QStringList strategies { "AsIs", "UseIP", "UseIPv4", "UseIPv6", "ForceIP", "ForceIPv4",
                                              "ForceIPv6", "ForceIPv4v6", "ForceIPv6v4", "UseIPv4v6", "UseIPv6v4" };
        if (carry(settings, out, "domainStrategy", path, form::oneOf(strategies))) {
            const QString strategy = out.value(QLatin1String("domainStrategy")).toString();
            // The order of the branches counts: "ForceIP" is also a prefix of "ForceIPv4" and
            // "ForceIPv6", so its test comes last. "ForceIPv4v6" ends as "UseIPv4", "UseIPv6v4" as
            // "UseIPv6" and "ForceIP" as "UseIP"; the plain names, "AsIs" among them, pass
            // unchanged.
            if (strategy.startsWith(QLatin1String("ForceIPv4")) || strategy == QLatin1String("UseIPv4v6"))
                out.insert(QStringLiteral("domainStrategy"), QStringLiteral("UseIPv4"));
            else if (strategy.startsWith(QLatin1String("ForceIPv6")) || strategy == QLatin1String("UseIPv6v4"))
                out.insert(QStringLiteral("domainStrategy"), QStringLiteral("UseIPv6"));
            else if (strategy.startsWith(QLatin1String("ForceIP")))
                out.insert(QStringLiteral("domainStrategy"), QStringLiteral("UseIP"));
        }
        carry(settings, out, "redirect", path, [](const QJsonValue &value) {
            const QString text = value.toString();
            const qsizetype colon = text.lastIndexOf(u':');
            return value.isString() && colon > 0 && form::host(QJsonValue(text.left(colon)))
                && form::port(QJsonValue(text.mid(colon + 1)));
        });
        carry(settings, out, "userLevel", path, form::integer(0, 255));
        return out;
    }

    // Keeps the response type when one is given; an empty response is the same as none and is not
    // written.
    QJsonObject blackholeSettings(const QJsonObject &settings, const QString &path)
    {
        QJsonObject out;
        const QJsonObject response = objectAt(settings, "response", path);
        if (!response.isEmpty()) {
            QJsonObject responseOut;
            carry(response, responseOut, "type", memberPath(path, QStringLiteral("response")), form::oneOf({ "none", "http" }));
            out.insert(QStringLiteral("response"), responseOut);
        }
        return out;
    }

    // The address has to be numeric here: a host name would itself need resolving.
    QJsonObject dnsOutboundSettings(const QJsonObject &settings, const QString &path)
    {
        QJsonObject out;
        carry(settings, out, "network", path, form::oneOf({ "tcp", "udp" }));
        carry(settings, out, "address", path, form::address);
        carry(settings, out, "port", path, form::integer(1, 65535));
        return out;
    }

    // Brings the transport, its settings and the security layer into the engine's spelling.
    // Network, security and sockopt are always written, so later steps can read them without a
    // default of their own.
    QJsonObject streamSettings(const QJsonObject &stream, const QString &path)
    {
        QJsonObject out;
        QString network = stream.value(QLatin1String("network")).toString(QStringLiteral("tcp")).toLower();
        // Reduces aliases to one name each, so "h2" becomes "http" and "raw" becomes "tcp". The
        // branches below and the search for HTTP/2 outbounds in relayUnmarkedDials compare with
        // these names only; a new alias has to be added here.
        if (network.isEmpty() || network == QLatin1String("raw"))
            network = QStringLiteral("tcp");
        else if (network == QLatin1String("websocket"))
            network = QStringLiteral("ws");
        else if (network == QLatin1String("h2"))
            network = QStringLiteral("http");
        else if (network == QLatin1String("mkcp"))
            network = QStringLiteral("kcp");

        if (network == QLatin1String("grpc") || network == QLatin1String("gun")) {
            refuse(QStringLiteral("the gRPC transport"));
        } else if (network == QLatin1String("xhttp") || network == QLatin1String("splithttp")) {
            refuse(QStringLiteral("the XHTTP (splithttp) transport"));
        } else if (network == QLatin1String("httpupgrade")) {
            refuse(QStringLiteral("the HTTPUpgrade transport"));
        } else if (network == QLatin1String("tcp")) {
            // Settings under either name are written as tcpSettings. When both are present,
            // tcpSettings is the one read.
            const char *key = stream.contains(QLatin1String("tcpSettings")) ? "tcpSettings" : "rawSettings";
            if (stream.contains(QLatin1String(key)))
                out.insert(QStringLiteral("tcpSettings"), tcpSettings(objectAt(stream, key, path), memberPath(path, QLatin1String(key))));
        } else if (network == QLatin1String("ws")) {
            out.insert(QStringLiteral("wsSettings"),
                       webSocketSettings(objectAt(stream, "wsSettings", path), memberPath(path, QStringLiteral("wsSettings"))));
        } else if (network == QLatin1String("http")) {
            out.insert(QStringLiteral("httpSettings"),
                       httpSettings(objectAt(stream, "httpSettings", path), memberPath(path, QStringLiteral("httpSettings"))));
        } else if (network == QLatin1String("kcp")) {
            // Written only when given, unlike the WebSocket and HTTP settings, which appear even
            // when empty.
            if (stream.contains(QLatin1String("kcpSettings")))
                out.insert(QStringLiteral("kcpSettings"),
                           kcpSettings(objectAt(stream, "kcpSettings", path), memberPath(path, QStringLiteral("kcpSettings"))));
        } else if (network == QLatin1String("quic")) {
            if (stream.contains(QLatin1String("quicSettings")))
                out.insert(QStringLiteral("quicSettings"),
                           quicSettings(objectAt(stream, "quicSettings", path), memberPath(path, QStringLiteral("quicSettings"))));
        } else {
            refuse(QStringLiteral("the \"%1\" transport").arg(shown(network)));
        }
        out.insert(QStringLiteral("network"), network);

        const QString security = stream.value(QLatin1String("security")).toString(QStringLiteral("none")).toLower();
        if (security == QLatin1String("reality"))
            refuse(QStringLiteral("REALITY security"));
        else if (security == QLatin1String("xtls"))
            refuse(QStringLiteral("XTLS security"));
        else if (security == QLatin1String("tls"))
            out.insert(QStringLiteral("tlsSettings"),
                       tlsSettings(objectAt(stream, "tlsSettings", path), memberPath(path, QStringLiteral("tlsSettings"))));
        else if (!security.isEmpty() && security != QLatin1String("none"))
            refuse(QStringLiteral("\"%1\" security").arg(shown(security)));
        // Anything but TLS is written as "none". That loses nothing, because by now the other
        // kinds have refused the document.
        out.insert(QStringLiteral("security"), security == QLatin1String("tls") ? security : QStringLiteral("none"));

        // An empty object is written when no options are given; a relay's dialling outbound copies
        // this object.
        out.insert(QStringLiteral("sockopt"), socketOptions(objectAt(stream, "sockopt", path), memberPath(path, QStringLiteral("sockopt"))));
        return out;
    }

    // Walks the members the document has instead of asking for known ones, so an unfamiliar
    // setting cannot go unnoticed: it ends in the last branch and refuses the document.
    QJsonObject tlsSettings(const QJsonObject &tls, const QString &path)
    {
        QJsonObject out;
        for (auto it = tls.constBegin(); it != tls.constEnd(); ++it) {
            const QString key = it.key();
            if (key == QLatin1String("serverName")) {
                carry(tls, out, "serverName", path, form::host);
            } else if (key == QLatin1String("allowInsecure") || key == QLatin1String("disableSystemRoot")) {
                // carry takes a plain C string, while `key` is a QString, so the literal is chosen
                // again here.
                carry(tls, out, key == QLatin1String("allowInsecure") ? "allowInsecure" : "disableSystemRoot", path, form::boolean);
            } else if (key == QLatin1String("alpn")) {
                carryList(tls, out, "alpn", path, form::token);
            } else if (key == QLatin1String("fingerprint")) {
                // An empty fingerprint asks for nothing and is not reported.
                if (!it.value().toString().isEmpty())
                    drop(QStringLiteral("the TLS fingerprint (uTLS)"));
            } else if (key == QLatin1String("minVersion") || key == QLatin1String("maxVersion")
                       || key == QLatin1String("cipherSuites")) {
                // The engine offers TLS 1.2 and 1.3 with the Go defaults.
                drop(QStringLiteral("the TLS setting \"%1\"").arg(key));
            } else if (key == QLatin1String("show") || key == QLatin1String("enableSessionResumption")) {
                // Skipped without a report: the connection does not depend on them.
                continue;
            } else if (key == QLatin1String("certificates")) {
                // An empty list is harmless and passes; a certificate in it would be missing from
                // the handshake.
                if (!it.value().toArray().isEmpty())
                    refuse(QStringLiteral("TLS client certificates (%1)").arg(memberPath(path, key)));
            } else {
                // Pinning, ECH and the name checks make a connection stricter:
                // leaving one out would weaken it unnoticed.
                refuse(QStringLiteral("the TLS setting \"%1\"").arg(shown(key)));
            }
        }
        return out;
    }

    // Only the header disguise is of interest. With type "none" the request and response sides are
    // not read at all.
    QJsonObject tcpSettings(const QJsonObject &tcp, const QString &path)
    {
        QJsonObject out;
        const QJsonObject header = objectAt(tcp, "header", path);
        if (header.isEmpty())
            return out;
        const QString headerPath = memberPath(path, QStringLiteral("header"));
        QJsonObject headerOut;
        if (!carry(header, headerOut, "type", headerPath, form::oneOf({ "none", "http" })))
            return out;
        if (headerOut.value(QLatin1String("type")) == QJsonValue(QStringLiteral("http"))) {
            // The HTTP look of the first bytes.
            const Check paths = [](const QJsonValue &value) {
                // Kept in a variable because begin() and end() must come from the same array; two
                // calls of toArray() would give iterators into different temporaries.
                const QJsonArray items = value.toArray();
                return value.isArray() && std::all_of(items.begin(), items.end(), form::urlPath);
            };
            carryHttpSide(header, headerOut, "request", headerPath,
                          { { "version", form::token }, { "method", form::token }, { "path", paths } });
            carryHttpSide(header, headerOut, "response", headerPath,
                          { { "version", form::token }, { "status", form::token }, { "reason", form::text } });
        }
        out.insert(QStringLiteral("header"), headerOut);
        return out;
    }

    // One side ("request", "response") of the HTTP look: the parts of its
    // first line and its headers, every text a header's.
    void carryHttpSide(const QJsonObject &header, QJsonObject &headerOut, const char *side, const QString &headerPath,
                       const std::vector<std::pair<const char *, Check>> &firstLine)
    {
        // An absent or empty side is left out, so the output holds no empty "request" or
        // "response".
        const QJsonObject given = objectAt(header, side, headerPath);
        if (given.isEmpty())
            return;
        const QString sidePath = memberPath(headerPath, QLatin1String(side));
        QJsonObject out;
        for (const auto &part : firstLine)
            carry(given, out, part.first, sidePath, part.second);
        // Lists are allowed, so both "Host": "cdn.example" and "Host": ["cdn.example"] pass, and
        // each keeps its shape.
        carry(given, out, "headers", sidePath, form::map(form::headerName, form::text, true));
        headerOut.insert(QLatin1String(side), out);
    }

    // Merges the separate host member into the headers and writes the result as a Host header.
    QJsonObject webSocketSettings(const QJsonObject &ws, const QString &path)
    {
        QJsonObject out;
        carry(ws, out, "path", path, form::urlPath);
        carry(ws, out, "maxEarlyData", path, form::integer(0, 65536));
        carry(ws, out, "earlyDataHeaderName", path, form::headerNameValue);
        // A scratch object: the headers are checked into it first and written only after the host
        // has been merged in.
        QJsonObject given;
        carry(ws, given, "headers", path, form::map(form::headerName, form::text, false));
        QJsonObject headers = given.value(QLatin1String("headers")).toObject();
        QJsonObject host;
        // carry also succeeds when there is no host, hence the isEmpty test. A Host among the
        // headers wins over the member: host "a.example" beside a Host header "b.example" leaves
        // "b.example".
        if (carry(ws, host, "host", path, form::host) && !host.isEmpty() && !headers.contains(QLatin1String("Host")))
            headers.insert(QStringLiteral("Host"), host.value(QLatin1String("host")));
        if (!headers.isEmpty())
            out.insert(QStringLiteral("headers"), headers);
        return out;
    }

    // The host may be one text or a list and is written as a list: "cdn.example" becomes
    // ["cdn.example"].
    QJsonObject httpSettings(const QJsonObject &http, const QString &path)
    {
        QJsonObject out;
        carry(http, out, "path", path, form::urlPath);
        const QJsonValue host = http.value(QLatin1String("host"));
        if (host.isString()) {
            // carry is used for its check alone; the copied member is thrown away, since the
            // output needs the list form.
            QJsonObject single;
            if (carry(http, single, "host", path, form::host))
                out.insert(QStringLiteral("host"), QJsonArray { host });
        } else {
            carryList(http, out, "host", path, form::host);
        }
        return out;
    }

    // A number outside its range refuses the document and is not clamped, so the connection does
    // not run with a value nobody chose.
    QJsonObject kcpSettings(const QJsonObject &kcp, const QString &path)
    {
        QJsonObject out;
        carry(kcp, out, "mtu", path, form::integer(576, 1460));
        carry(kcp, out, "tti", path, form::integer(10, 100));
        for (const char *size : { "uplinkCapacity", "downlinkCapacity", "readBufferSize", "writeBufferSize" })
            carry(kcp, out, size, path, form::integer(0, 65536));
        carry(kcp, out, "congestion", path, form::boolean);
        carry(kcp, out, "seed", path, form::text);
        carryObfuscation(kcp, out, path);
        return out;
    }

    // The cipher names are matched exactly as written; unlike a Shadowsocks method they are not
    // lowered first.
    QJsonObject quicSettings(const QJsonObject &quic, const QString &path)
    {
        QJsonObject out;
        carry(quic, out, "security", path, form::oneOf({ "none", "aes-128-gcm", "chacha20-poly1305" }));
        carry(quic, out, "key", path, form::text);
        carryObfuscation(quic, out, path);
        return out;
    }

    // The packet disguise of mKCP and QUIC.
    void carryObfuscation(const QJsonObject &from, QJsonObject &to, const QString &path)
    {
        // Shared because both transports use the same header member and the same disguise names.
        // An absent or empty header writes nothing.
        const QJsonObject header = objectAt(from, "header", path);
        if (header.isEmpty())
            return;
        QJsonObject headerOut;
        carry(header, headerOut, "type", memberPath(path, QStringLiteral("header")),
              form::oneOf({ "none", "srtp", "utp", "wechat-video", "dtls", "wireguard" }));
        to.insert(QStringLiteral("header"), headerOut);
    }

    // Translates the options set on the outbound's own sockets. A chained dialer or an interface
    // without a mark refuses the document, since the traffic would then leave by another way than
    // the one asked for.
    QJsonObject socketOptions(const QJsonObject &sockopt, const QString &path)
    {
        const QJsonValue dialer = sockopt.value(QLatin1String("dialerProxy"));
        if (dialer.isString() && !dialer.toString().isEmpty())
            refuse(QStringLiteral("proxy chaining"));
        const QString iface = sockopt.value(QLatin1String("interface")).toString();
        QJsonObject out;
        carry(sockopt, out, "tcpFastOpen", path, form::boolean);
        // The engine cannot bind a socket to an interface; a mark that the
        // routing rules send out of that interface does the same.
        if (sockopt.contains(kMarkKey)) {
            // The upper limit is the largest unsigned 32-bit number. An int cannot hold marks from
            // 2147483648 up, so the copy goes through qint64. With a mark present the interface is
            // not consulted, as the mark does its work.
            if (carry(sockopt, out, "mark", path, form::integer(0, 4294967295.0)))
                out.insert(kMarkKey, qint64(sockopt.value(kMarkKey).toDouble()));
        } else if (!iface.isEmpty()) {
            refuse(QStringLiteral("binding to the interface \"%1\"").arg(shown(iface)));
        }
        if (!sockopt.value(QLatin1String("customSockopt")).toArray().isEmpty())
            drop(QStringLiteral("custom socket options"));
        return out;
    }

    // Keeps the rules in their given order, because the first one that matches decides. The result
    // always has a rules list, possibly empty, to which the resolver and relay rules can be added.
    QJsonObject translateRouting(const QJsonObject &routing)
    {
        const QString path = QStringLiteral("routing");
        if (!routing.value(QLatin1String("balancers")).toArray().isEmpty())
            refuse(QStringLiteral("load balancers"));
        QJsonObject out;
        carry(routing, out, "domainStrategy", path, form::oneOf({ "AsIs", "IPIfNonMatch", "IPOnDemand" }));
        QJsonArray rules;
        const QJsonArray given = routing.value(QLatin1String("rules")).toArray();
        for (qsizetype i = 0; i < given.size(); ++i) {
            const QString rulePath = indexPath(memberPath(path, QStringLiteral("rules")), i);
            const QJsonObject rule = given.at(i).toObject();
            if (rule.contains(QLatin1String("balancerTag")))
                refuse(QStringLiteral("load balancers"));
            // A script that narrows the rule: without it the rule would match more.
            if (rule.contains(QLatin1String("attrs")))
                refuse(QStringLiteral("routing by attributes (%1)").arg(memberPath(rulePath, QStringLiteral("attrs"))));
            QJsonObject ruleOut;
            carry(rule, ruleOut, "type", rulePath, form::oneOf({ "field" }));
            // Conditions are carried whole or refuse the document: a rule with a condition missing
            // would match more traffic than intended.
            carryList(rule, ruleOut, "domain", rulePath, form::domain);
            carryList(rule, ruleOut, "ip", rulePath, form::network);
            carryList(rule, ruleOut, "source", rulePath, form::network);
            carry(rule, ruleOut, "port", rulePath, form::portList);
            carry(rule, ruleOut, "sourcePort", rulePath, form::portList);
            carry(rule, ruleOut, "network", rulePath, form::transportList);
            carryList(rule, ruleOut, "user", rulePath, form::text);
            carryList(rule, ruleOut, "inboundTag", rulePath, form::tag);
            carryList(rule, ruleOut, "protocol", rulePath, form::oneOf({ "http", "tls", "bittorrent" }));
            carry(rule, ruleOut, "outboundTag", rulePath, form::tag);
            // "field" is the one type accepted, so a rule without a type can be given it.
            if (!ruleOut.contains(QLatin1String("type")))
                ruleOut.insert(QStringLiteral("type"), QStringLiteral("field"));
            // A numeric port is turned into text, 53 into "53", so that ports in the output have a
            // single type.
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
        // For the rules "port 53 to dns-out" and "tcp,udp to proxy", where dns-out is a DNS
        // outbound, the way found is "proxy". A rule from the resolver's tag to "proxy" then goes
        // in front, so the port 53 rule no longer catches the resolver's own queries.
        QStringList resolverOutbounds;
        for (const QJsonValue &outbound : outbounds) {
            if (outbound.toObject().value(QLatin1String("protocol")) == QJsonValue(QStringLiteral("dns")))
                resolverOutbounds << outbound.toObject().value(QLatin1String("tag")).toString();
        }
        QJsonArray rules = routing.value(QLatin1String("rules")).toArray();
        // Without a DNS outbound or without rules nothing can send the queries back, so both
        // sections stay as they are.
        if (resolverOutbounds.isEmpty() || rules.isEmpty())
            return;
        QString way;
        for (const QJsonValue &value : rules) {
            const QJsonObject rule = value.toObject();
            bool conditional = false;
            // A network condition is not in this list: a closing rule is often written as
            // "tcp,udp" with a target, and that counts as a catch-all here.
            for (const char *condition : { "domain", "ip", "port", "sourcePort", "source", "user", "inboundTag", "protocol", "attrs" })
                conditional = conditional || rule.contains(QLatin1String(condition));
            const QString target = rule.value(QLatin1String("outboundTag")).toString();
            if (!conditional && !target.isEmpty() && !resolverOutbounds.contains(target)) {
                way = target;
                break;
            }
        }
        // No catch-all rule was found, so the first outbound is taken, the one that serves traffic
        // no rule matches. The list cannot be empty here, since a DNS outbound was found in it.
        if (way.isEmpty())
            way = outbounds.first().toObject().value(QLatin1String("tag")).toString();
        // An outbound without a tag cannot be named in a rule, and one that is itself a DNS
        // outbound would lead back to the resolver; in both cases no rule is added.
        if (way.isEmpty() || resolverOutbounds.contains(way))
            return;
        // The tag is what marks the resolver's queries as coming from it, so one is added when the
        // document has none. A tag the document chose stays, because its own rules may refer to
        // it.
        QString tag = dns.value(QLatin1String("tag")).toString();
        if (tag.isEmpty()) {
            tag = QStringLiteral("ky-resolver");
            dns.insert(QStringLiteral("tag"), tag);
        }
        // Put at the front because the first matching rule decides; behind the port 53 rule it
        // would have no effect.
        rules.prepend(QJsonObject { { QStringLiteral("type"), QStringLiteral("field") },
                                    { QStringLiteral("inboundTag"), QJsonArray { tag } },
                                    { QStringLiteral("outboundTag"), way } });
        routing.insert(QStringLiteral("rules"), rules);
    }

    // Handles servers given as plain texts and as objects; both keep their shape and their place
    // in the list.
    QJsonObject translateDns(const QJsonObject &dns)
    {
        const QString path = QStringLiteral("dns");
        QJsonObject out;
        const auto resolverAddress = [](const QJsonValue &value) {
            return form::address(value) || value == QJsonValue(QStringLiteral("localhost"));
        };
        QJsonArray servers;
        const QJsonArray given = dns.value(QLatin1String("servers")).toArray();
        for (qsizetype i = 0; i < given.size(); ++i) {
            const QString serverPath = indexPath(memberPath(path, QStringLiteral("servers")), i);
            const QJsonValue server = given.at(i);
            const QString address = server.isString() ? server.toString()
                                                      : server.toObject().value(QLatin1String("address")).toString();
            // Tested before the address form, which would refuse it too, but with a message that
            // says less.
            if (address.startsWith(QLatin1String("fakedns"))) {
                refuse(QStringLiteral("fake DNS"));
                continue;
            }
            if (server.isString()) {
                // Appending after a refusal is harmless, since the list is then discarded.
                if (!resolverAddress(server))
                    refuseValue(serverPath);
                servers.append(server);
                continue;
            }
            const QJsonObject entry = server.toObject();
            QJsonObject entryOut;
            carry(entry, entryOut, "address", serverPath, resolverAddress);
            carry(entry, entryOut, "port", serverPath, form::integer(1, 65535));
            carryList(entry, entryOut, "domains", serverPath, form::domain);
            carryList(entry, entryOut, "expectIPs", serverPath, form::network);
            servers.append(entryOut);
        }
        // An empty list that was given is kept as such, while an absent one stays absent.
        if (dns.contains(QLatin1String("servers")))
            out.insert(QStringLiteral("servers"), servers);
        // Keys take the same forms as domain rules, and a name may lead to one host or to several.
        carry(dns, out, "hosts", path, form::map(form::domainRule, form::host, true));
        carry(dns, out, "clientIp", path, form::address);
        carry(dns, out, "tag", path, form::tag);
        carry(dns, out, "disableCache", path, form::boolean);
        carry(dns, out, "disableFallback", path, form::boolean);
        return out;
    }

    // The HTTP/2 outbounds' servers are dialled through relays of the
    // engine's own (see translateForEngine): for each, a loopback inbound
    // that hands what it takes to an outbound with the first one's socket
    // options, by a rule ahead of every other.
    void relayUnmarkedDials(QJsonObject &out) const
    {
        // Works on copies and stores them back at the end, so when nothing needs a relay the
        // document stays exactly as translated. The resolver's tag is collected below, which is
        // why the DNS section has to be finished before this runs.
        QJsonArray inbounds = out.value(QLatin1String("inbounds")).toArray();
        QJsonArray outbounds = out.value(QLatin1String("outbounds")).toArray();
        // A tag of the relay's must be new to the document: a rule that
        // names it would otherwise send other traffic out through the relay.
        QStringList tags { out.value(QLatin1String("dns")).toObject().value(QLatin1String("tag")).toString() };
        for (const QJsonArray &list : { inbounds, outbounds }) {
            for (const QJsonValue &entry : list)
                tags << entry.toObject().value(QLatin1String("tag")).toString();
        }
        // Tags that occur only in rules count as well: a rule may name an inbound or outbound that
        // does not exist, and a relay with that tag would bring the rule to life.
        for (const QJsonValue &rule : out.value(QLatin1String("routing")).toObject().value(QLatin1String("rules")).toArray()) {
            tags << rule.toObject().value(QLatin1String("outboundTag")).toString();
            for (const QJsonValue &inbound : rule.toObject().value(QLatin1String("inboundTag")).toArray())
                tags << inbound.toString();
        }
        // Takes the stem if it is free, else appends numbers from 2 up: "ky-relay", "ky-relay-2",
        // "ky-relay-3". Each tag handed out is remembered at once, so the next call cannot return
        // it again.
        const auto freshTag = [&tags](const QString &stem) {
            QString tag = stem;
            for (int n = 2; tags.contains(tag); ++n)
                tag = stem + u'-' + QString::number(n);
            tags << tag;
            return tag;
        };
        QJsonArray relayRules;
        // Fixed before the loop, because the loop appends dialling outbounds to the same list and
        // must not visit them.
        const qsizetype given = outbounds.size();
        for (qsizetype i = 0; i < given; ++i) {
            QJsonObject outbound = outbounds.at(i).toObject();
            QJsonObject stream = outbound.value(QLatin1String("streamSettings")).toObject();
            if (stream.value(QLatin1String("network")) != QJsonValue(QStringLiteral("http")))
                continue;
            // VLESS keeps its servers under "vnext", Shadowsocks under "servers". Other protocols
            // have neither in their translated settings, so their list is empty and they are
            // skipped.
            const char *listKey = outbound.value(QLatin1String("protocol")) == QJsonValue(QStringLiteral("vless")) ? "vnext" : "servers";
            QJsonObject settings = outbound.value(QLatin1String("settings")).toObject();
            QJsonArray servers = settings.value(QLatin1String(listKey)).toArray();
            if (servers.isEmpty())
                continue;
            // One dialling outbound serves all servers of this outbound, while each server gets a
            // relay inbound of its own, since an inbound forwards to a single fixed target.
            const QString dialTag = freshTag(QStringLiteral("ky-relay-dial"));
            QJsonArray relayTags;
            for (qsizetype s = 0; s < servers.size(); ++s) {
                QJsonObject server = servers.at(s).toObject();
                const QJsonValue address = server.value(QLatin1String("address"));
                const QJsonValue port = server.value(QLatin1String("port"));
                // Asked once per server. An empty source gives port 0, which does not matter to
                // engineRefusal: it reads the refusal and discards the document.
                const quint16 relayPort = m_relayPorts ? m_relayPorts() : 0;
                const QString relayTag = freshTag(QStringLiteral("ky-relay"));
                inbounds.append(QJsonObject {
                    { QStringLiteral("tag"), relayTag },
                    { QStringLiteral("protocol"), QStringLiteral("dokodemo-door") },
                    { QStringLiteral("listen"), QStringLiteral("127.0.0.1") },
                    { QStringLiteral("port"), relayPort },
                    { QStringLiteral("settings"), QJsonObject { { QStringLiteral("address"), address },
                                                               { QStringLiteral("port"), port },
                                                               { QStringLiteral("network"), QStringLiteral("tcp") } } } });
                relayTags.append(relayTag);
                // The TLS handshake still names and checks the server itself.
                QJsonObject tls = stream.value(QLatin1String("tlsSettings")).toObject();
                if (stream.value(QLatin1String("security")) == QJsonValue(QStringLiteral("tls"))
                    && tls.value(QLatin1String("serverName")).toString().isEmpty()) {
                    tls.insert(QStringLiteral("serverName"), address);
                    stream.insert(QStringLiteral("tlsSettings"), tls);
                }
                server.insert(QStringLiteral("address"), QStringLiteral("127.0.0.1"));
                server.insert(QStringLiteral("port"), relayPort);
                servers.replace(s, server);
            }
            // QJsonObject and QJsonArray hand out copies, so each changed level has to be put back
            // into the one above it: servers, settings, outbound, list.
            settings.insert(QLatin1String(listKey), servers);
            outbound.insert(QStringLiteral("settings"), settings);
            outbound.insert(QStringLiteral("streamSettings"), stream);
            outbounds.replace(i, outbound);
            // Connects directly to the relay's target with the socket options of the original
            // outbound, its mark included. It goes to the end of the list so that the first
            // outbound, the default for unmatched traffic, keeps its place.
            outbounds.append(QJsonObject {
                { QStringLiteral("tag"), dialTag },
                { QStringLiteral("protocol"), QStringLiteral("freedom") },
                { QStringLiteral("streamSettings"),
                  QJsonObject { { QStringLiteral("sockopt"), stream.value(QLatin1String("sockopt")).toObject() } } } });
            relayRules.append(QJsonObject { { QStringLiteral("type"), QStringLiteral("field") },
                                            { QStringLiteral("inboundTag"), relayTags },
                                            { QStringLiteral("outboundTag"), dialTag } });
        }
        if (relayRules.isEmpty())
            return;
        QJsonObject routing = out.value(QLatin1String("routing")).toObject();
        // The document's own rules follow the relay rules. In the opposite order a catch-all rule
        // could send the relayed connection back into the outbound it came from.
        const QJsonArray rules = routing.value(QLatin1String("rules")).toArray();
        for (const QJsonValue &rule : rules)
            relayRules.append(rule);
        routing.insert(QStringLiteral("rules"), relayRules);
        // Stored even if the document had no routing section, since the relays do not work without
        // their rules.
        out.insert(QStringLiteral("routing"), routing);
        out.insert(QStringLiteral("inbounds"), inbounds);
        out.insert(QStringLiteral("outbounds"), outbounds);
    }

    // A reference, not a copy: the source has to outlive the Translator. translateForEngine meets
    // this by creating and running it within one expression.
    const LoopbackPortSource &m_relayPorts;
    // Empty as long as nothing has been refused; run() decides by this alone.
    QString m_refused;
    QStringList m_dropped;
};

} // namespace

// Serves both as the yardstick for a document's policy and as the value written to the output.
// Changing a number here therefore also refuses documents that still hold the former policy.
QJsonObject enginePolicy()
{
    const QJsonObject level { { "handshake", 4 },
                              { "connIdle", 300 },
                              { "uplinkOnly", 0 },
                              { "downlinkOnly", 5 },
                              { "bufferSize", 512 } };
    return { { "levels", QJsonObject { { "0", level } } } };
}

// Offers the scan that run() starts with on its own: it gives the path of the first text naming a
// file or list, or an empty string if there is none.
QString fieldNamingAFile(const QJsonObject &document)
{
    return fileOrListField(document, QString());
}

// Creates a new Translator for each call, so no refusal or drop carries over from one document to
// the next.
EngineTranslation translateForEngine(const QJsonObject &document, const LoopbackPortSource &relayPorts)
{
    return Translator(relayPorts).run(document);
}

// Runs the complete translation and keeps just the refusal, so its answer cannot drift from what
// translateForEngine does. An empty text means the document is accepted.
QString engineRefusal(const QJsonObject &document)
{
    return translateForEngine(document).refusedSetting;
}

} // namespace corvel
