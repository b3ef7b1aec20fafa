/*
 * Decides which variables and values may go into server scripts. Each variable name is registered
 * with a kind, and checkScriptVariables walks a list, looks up each kind and stops at the first
 * name that isn't registered or value that doesn't fit. The grammars mostly spell out what is
 * allowed, not what is forbidden. Two kinds stand apart: BuiltIn passes unchecked, and ConfigText
 * takes nearly any text. The name and password patterns are also handed out, so that other code
 * can apply the same rules.
 */
#include "client/remotehost/scriptlib/scriptvaluepolicy.h"

#include <QHash>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QRegularExpression>

Q_DECLARE_LOGGING_CATEGORY(lcServerScripts)

namespace corvel {

namespace {

using K = ScriptValueKind;

// A variable that a builder adds must be registered here too, or checkScriptVariables refuses the
// whole list. BuiltIn fits only values the program makes itself, such as "yes" or "0", since
// nothing looks at their text; a field the user can edit needs a kind with a grammar.
const QHash<QString, ScriptValueKind> &registeredVariables()
{
    static const QHash<QString, ScriptValueKind> table = {
        // base variables
        {"$REMOTE_HOST", K::Host},
        {"$CONTAINER_NAME", K::Name},
        {"$DOCKERFILE_FOLDER", K::BuiltIn},
        {"$SERVER_IP_ADDRESS", K::Host},
        {"$PRIMARY_SERVER_DNS", K::Host},
        {"$SECONDARY_SERVER_DNS", K::Host},
        {"$IPSEC_VPN_L2TP_NET", K::BuiltIn},
        {"$IPSEC_VPN_L2TP_POOL", K::BuiltIn},
        {"$IPSEC_VPN_L2TP_LOCAL", K::BuiltIn},
        {"$IPSEC_VPN_XAUTH_NET", K::BuiltIn},
        {"$IPSEC_VPN_XAUTH_POOL", K::BuiltIn},
        {"$IPSEC_VPN_SHA2_TRUNCBUG", K::BuiltIn},
        {"$IPSEC_VPN_VPN_ANDROID_MTU_FIX", K::BuiltIn},
        {"$IPSEC_VPN_DISABLE_IKEV2", K::BuiltIn},
        {"$IPSEC_VPN_DISABLE_L2TP", K::BuiltIn},
        {"$IPSEC_VPN_DISABLE_XAUTH", K::BuiltIn},
        {"$IPSEC_VPN_C2C_TRAFFIC", K::BuiltIn},
        // OpenVPN
        {"$OPENVPN_SUBNET_IP", K::Ipv4Address},
        {"$OPENVPN_SUBNET_CIDR", K::Number},
        {"$OPENVPN_SUBNET_MASK", K::Ipv4Address},
        {"$OPENVPN_PORT", K::Port},
        {"$OPENVPN_TRANSPORT_PROTO", K::Word},
        {"$OPENVPN_NCP_DISABLE", K::BuiltIn},
        {"$OPENVPN_CIPHER", K::Word},
        {"$OPENVPN_HASH", K::Word},
        {"$OPENVPN_TLS_AUTH", K::BuiltIn},
        {"$OPENVPN_TA_KEY", K::BuiltIn},
        {"$OPENVPN_ADDITIONAL_CLIENT_CONFIG", K::ConfigText},
        {"$OPENVPN_ADDITIONAL_SERVER_CONFIG", K::ConfigText},
        // CorvelWG and WireGuard
        {"$CWG_SUBNET_IP", K::Ipv4Address},
        {"$WIREGUARD_SUBNET_IP", K::Ipv4Address},
        {"$WIREGUARD_SUBNET_CIDR", K::Number},
        {"$CWG_SERVER_PORT", K::Port},
        {"$WIREGUARD_SERVER_PORT", K::Port},
        {"$JUNK_PACKET_COUNT", K::Number},
        {"$JUNK_PACKET_MIN_SIZE", K::Number},
        {"$JUNK_PACKET_MAX_SIZE", K::Number},
        {"$INIT_PACKET_JUNK_SIZE", K::Number},
        {"$RESPONSE_PACKET_JUNK_SIZE", K::Number},
        {"$COOKIE_REPLY_PACKET_JUNK_SIZE", K::Number},
        {"$TRANSPORT_PACKET_JUNK_SIZE", K::Number},
        {"$INIT_PACKET_MAGIC_HEADER", K::NumberRange},
        {"$RESPONSE_PACKET_MAGIC_HEADER", K::NumberRange},
        {"$UNDERLOAD_PACKET_MAGIC_HEADER", K::NumberRange},
        {"$TRANSPORT_PACKET_MAGIC_HEADER", K::NumberRange},
        {"$SPECIAL_JUNK_1", K::JunkTags},
        {"$SPECIAL_JUNK_2", K::JunkTags},
        {"$SPECIAL_JUNK_3", K::JunkTags},
        {"$SPECIAL_JUNK_4", K::JunkTags},
        {"$SPECIAL_JUNK_5", K::JunkTags},
        {"$PERSISTENT_KEEPALIVE", K::BuiltIn},
        {"$HEADER_PROTECTION_KEY", K::Base64Key},
        {"$CONTENT_PADDING_ADDITION", K::NumberRange},
        {"$REKEY_AFTER_TIME", K::NumberRange},
        {"$REKEY_TIMEOUT", K::NumberRange},
        {"$REJECT_AFTER_TIME", K::NumberRange},
        {"$KEEPALIVE_TIMEOUT", K::NumberRange},
        {"$MAX_HANDSHAKE_ATTEMPTS", K::NumberRange},
        {"$RANDOM_TRAILERS", K::Word},
        {"$DISABLE_COOKIES", K::Word},
        // Xray
        {"$XRAY_SITE_NAME", K::Host},
        {"$XRAY_SERVER_PORT", K::Port},
        // SFTP and SOCKS5
        {"$SFTP_PORT", K::Port},
        {"$SFTP_USER", K::Name},
        {"$SFTP_PASSWORD", K::Password},
        {"$SOCKS5_PROXY_PORT", K::Port},
        {"$SOCKS5_USER", K::Socks5Users},
        {"$SOCKS5_AUTH_TYPE", K::BuiltIn},
        // MTProxy
        {"$MTPROXY_PORT", K::Port},
        {"$MTPROXY_SECRET", K::HexSecret},
        {"$MTPROXY_REGENERATE_SECRET", K::BuiltIn},
        {"$MTPROXY_TAG", K::HexSecret},
        {"$MTPROXY_TRANSPORT_MODE", K::Word},
        {"$MTPROXY_TLS_DOMAIN", K::Host},
        {"$MTPROXY_PUBLIC_HOST", K::Host},
        {"$MTPROXY_ADDITIONAL_SECRETS", K::HexSecretList},
        {"$MTPROXY_WORKERS_MODE", K::Word},
        {"$MTPROXY_WORKERS", K::Number},
        {"$MTPROXY_NAT_ENABLED", K::BuiltIn},
        {"$MTPROXY_NAT_INTERNAL_IP", K::IpAddress},
        {"$MTPROXY_NAT_EXTERNAL_IP", K::IpAddress},
        // Telemt
        {"$TELEMT_TOML_SECURE", K::BuiltIn},
        {"$TELEMT_TOML_TLS", K::BuiltIn},
        {"$TELEMT_PORT", K::Port},
        {"$TELEMT_SECRET", K::HexSecret},
        {"$TELEMT_REGENERATE_SECRET", K::BuiltIn},
        {"$TELEMT_TAG", K::HexSecret},
        {"$TELEMT_TLS_DOMAIN", K::Host},
        {"$TELEMT_PUBLIC_HOST", K::Host},
        {"$TELEMT_USER_NAME", K::Name},
        {"$TELEMT_USE_MIDDLE_PROXY", K::BuiltIn},
        {"$TELEMT_MASK", K::BuiltIn},
        {"$TELEMT_TLS_EMULATION", K::BuiltIn},
        {"$TELEMT_ADDITIONAL_SECRETS", K::HexSecretList},
        {"$TELEMT_MIDDLE_PROXY_NAT_IP", K::IpAddress},
        // TProxy
        {"$TPROXY_SECRET", K::HexSecret},
        {"$TPROXY_REGENERATE_SECRET", K::BuiltIn},
        {"$TPROXY_HOSTNAME", K::Host},
        {"$TPROXY_ACME_EMAIL", K::Email},
        {"$TPROXY_HTTPS_PORT", K::Port},
        {"$TPROXY_HTTP_PORT", K::Port},
        {"$TPROXY_CARRIER_MODE", K::Word},
        {"$TPROXY_WORKERS", K::Number},
    };
    return table;
}

// anchoredPattern groups the pattern and ties it to both ends of the text, so alternatives are
// anchored as a whole and a trailing line break isn't let through: "80\n" fails a digits pattern.
bool matchesWhole(const QString &pattern, const QString &value)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(value).hasMatch();
}

// The caret isn't first and the hyphen is last, so both stand for themselves. The colon has to
// stay out, because it separates the fields of the SOCKS5 users line.
const QString kPasswordChars = QStringLiteral("[A-Za-z0-9._~@%+=^-]{1,128}");
const QString kNameChars = QStringLiteral("[A-Za-z0-9_][A-Za-z0-9._-]{0,63}");

bool isIpAddress(const QString &value)
{
    // The character check keeps scope suffixes ("%eth0") and blanks out.
    return matchesWhole("[0-9A-Fa-f.:]{2,45}", value) && !QHostAddress(value).isNull();
}

bool isDnsName(const QString &value)
{
    const QString label = QStringLiteral("[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?");
    // arg fills in every %1, so the same label pattern serves the first label and the repeated
    // ones. One closing dot may follow, as in "example.com.", and it counts towards the 253
    // characters.
    return value.size() <= 253 && matchesWhole(QString("%1(\\.%1)*\\.?").arg(label), value);
}

bool isPort(const QString &value)
{
    bool ok = false;
    const int port = value.toInt(&ok);
    // toInt alone would also take a sign, so the digits are matched as well. "00080" passes as 80,
    // "+80" fails on the pattern, and "70000" fails on the range.
    return matchesWhole("[0-9]{1,5}", value) && ok && port >= 1 && port <= 65535;
}

bool isConfigText(const QString &value)
{
    // Any printable text, as typed: it reaches server shells only encoded.
    // Control bytes other than line breaks and tabs have no place in a
    // configuration file.
    for (const QChar c : value) {
        if (c.unicode() < 0x20 && c != '\n' && c != '\t')
            return false;
        if (c.unicode() == 0x7f)
            return false;
    }
    return true;
}

} // namespace

bool scriptValueKind(const QString &name, ScriptValueKind *kind)
{
    // kind must not be null. It is left as it was when the name isn't registered, so read it only
    // after a true result.
    const auto &table = registeredVariables();
    const auto it = table.constFind(name);
    if (it == table.constEnd())
        return false;
    *kind = it.value();
    return true;
}

bool isValidScriptValue(ScriptValueKind kind, const QString &value)
{
    // Empty text fits every kind, because the builders send it for unset fields. A field that must
    // be filled has to be checked elsewhere.
    if (value.isEmpty())
        return true;
    switch (kind) {
    case K::BuiltIn: return true;
    case K::Port: return isPort(value);
    case K::Host: return isIpAddress(value) || isDnsName(value);
    case K::IpAddress: return isIpAddress(value);
    case K::Ipv4Address:
        return matchesWhole("((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.){3}"
                            "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])",
                            value);
    case K::Number: return matchesWhole("[0-9]{1,10}", value);
    case K::NumberRange: return matchesWhole("[0-9]{1,10}(-[0-9]{1,10})?", value);
    case K::Name: return matchesWhole(kNameChars, value);
    case K::Word: return matchesWhole("[A-Za-z0-9_][A-Za-z0-9_-]{0,63}", value);
    case K::Password: return matchesWhole(kPasswordChars, value);
    case K::HexSecret: return matchesWhole("[0-9A-Fa-f]{1,256}", value);
    case K::HexSecretList: return matchesWhole("[0-9A-Fa-f]{1,256}(,[0-9A-Fa-f]{1,256})*", value);
    case K::Base64Key: return matchesWhole("[A-Za-z0-9+/_-]{1,512}={0,2}", value);
    case K::Email: {
        // Splits at the first "@". A second one ends up in the domain part, where isDnsName
        // refuses it, and an empty domain fails there too.
        const qsizetype at = value.indexOf('@');
        return at > 0 && matchesWhole("[A-Za-z0-9._%+-]{1,64}", value.left(at)) && isDnsName(value.mid(at + 1));
    }
    // One or more tags with nothing between them: "<b 0x1f><r 20><t>" passes, while a blank
    // between two tags or an unlisted letter fails.
    case K::JunkTags: return matchesWhole("(<(b 0x[0-9A-Fa-f]{1,4096}|r [0-9]{1,5}|rc [0-9]{1,5}|rd [0-9]{1,5}|c|t)>)+", value);
    // Mirrors the line that socks5ProxyScriptVars builds, so the two must change together.
    case K::Socks5Users: return matchesWhole(QString("users %1:CL:%2").arg(kNameChars, kPasswordChars), value);
    case K::ConfigText: return isConfigText(value);
    }
    return false;
}

ErrorCode checkScriptVariables(const ScriptVariables &vars)
{
    for (const auto &[name, value] : vars) {
        ScriptValueKind kind;
        // The lookup comes first because it sets kind; isValidScriptValue runs only after a hit,
        // so kind is never read unset.
        if (!scriptValueKind(name, &kind) || !isValidScriptValue(kind, value)) {
            // The name only: the value may be a secret.
            qCWarning(lcServerScripts) << "Script variable refused:" << name;
            return ErrorCode::ServerCheckFailed;
        }
    }
    return ErrorCode::NoError;
}

QString scriptNamePattern()
{
    // The pattern carries no anchors, so a caller must match it against the whole text itself.
    return kNameChars;
}

QString scriptPasswordPattern()
{
    return kPasswordChars;
}

bool isSafeRemotePath(const QString &path)
{
    // Only absolute paths of at most 4096 characters pass, and unlike a script value an empty one
    // fails. A whole part equal to ".." is refused, so "/opt/../etc" fails while "/opt/a..b"
    // passes.
    return matchesWhole("/[A-Za-z0-9._/@+=:-]{0,4095}", path) && !path.split('/').contains("..");
}

} // namespace corvel
