/*
 * Turns a container's stored settings into the variables that its server scripts use.
 * genProtocolVarsForContainer picks a builder by the container's default protocol; the builder
 * fetches its own protocol's settings, fills a VarsBuilder, with fallbacks for some empty fields,
 * and finishes with checked(). A single refused value costs the whole list, so a partly filled one
 * is never returned. Missing settings also give an empty list, but with NoError, so a caller can
 * tell the two cases apart only by *error. A name added here must also be registered in
 * scriptvaluepolicy.cpp.
 */
#include "client/remotehost/scriptlib/protocolvars.h"

#include "client/remotehost/scriptlib/scriptvaluepolicy.h"
#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"
#include "common/model/camouflagehost.h"
#include "common/model/cwgobfuscationvalues.h"

namespace corvel {

namespace {

// Builds the list in order; "default" applies to empty fields.
class VarsBuilder
{
public:
    void add(const char *name, const QString &value) { m_vars.append(qMakePair(QString::fromLatin1(name), value)); }
    // Only an empty value takes the fallback. A malformed one is kept, so that checked() refuses
    // it instead of a default hiding it.
    void add(const char *name, const QString &value, const QString &fallback)
    {
        add(name, value.isEmpty() ? fallback : value);
    }

    // The list, or nothing when a value breaks its grammar.
    ScriptVariables checked(ErrorCode *error) const
    {
        const ErrorCode check = checkScriptVariables(m_vars);
        // Written on success as well, so an old error in the caller's variable doesn't survive.
        if (error)
            *error = check;
        return check == ErrorCode::NoError ? m_vars : ScriptVariables();
    }

private:
    ScriptVariables m_vars;
};

// The result when there is nothing to send. It clears *error, because settings of another
// protocol, or a protocol without variables, count as no failure.
ScriptVariables nothing(ErrorCode *error)
{
    if (error)
        *error = ErrorCode::NoError;
    return {};
}

QString camouflageDomain()
{
    QString host = QString::fromLatin1(kDefaultCamouflageHost);
    if (host.startsWith("www."))
        host.remove(0, 4);
    return host;
}

QString joinNonEmpty(const QStringList &entries)
{
    // Empty entries would leave ",," or a stray comma at an end, which the HexSecretList grammar
    // refuses. The entries "aa", "" and "bb" give "aa,bb".
    QStringList kept;
    for (const QString &entry : entries)
        if (!entry.isEmpty())
            kept.append(entry);
    return kept.join(',');
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

ScriptVariables genProtocolVarsForContainer(DockerContainer container, const ContainerConfig &config,
                                            ErrorCode *error)
{
    switch (ContainerProps::defaultProtocol(container)) {
    case Proto::OpenVpn: return openVpnScriptVars(config, error);
    case Proto::WireGuard: return wireGuardScriptVars(config, error);
    case Proto::Cwg: return cwgScriptVars(config, error);
    case Proto::Xray: return xrayScriptVars(config, error);
    case Proto::Sftp: return sftpScriptVars(config, error);
    case Proto::Socks5Proxy: return socks5ProxyScriptVars(config, error);
    case Proto::MtProxy: return mtProxyScriptVars(config, error);
    case Proto::Telemt: return telemtScriptVars(config, error);
    case Proto::TProxy: return tProxyScriptVars(config, error);
    default: return nothing(error);
    }
}

ScriptVariables openVpnScriptVars(const ContainerConfig &config, ErrorCode *error)
{
    const OpenVpnProtocolConfig *protocol = config.getOpenVpnProtocolConfig();
    if (!protocol)
        return nothing(error);
    const OpenVpnServerConfig &server = protocol->serverConfig;

    VarsBuilder vars;
    vars.add("$OPENVPN_SUBNET_IP", server.subnetAddress, "10.8.0.0");
    vars.add("$OPENVPN_SUBNET_CIDR", server.subnetCidr, "24");
    vars.add("$OPENVPN_SUBNET_MASK", server.subnetMask, "255.255.255.0");
    vars.add("$OPENVPN_PORT", server.port, protocols::kOpenVpnDefaultPort);
    vars.add("$OPENVPN_TRANSPORT_PROTO", server.transportProto, "udp");
    // The flag is turned into the directive's own text, or into empty text when off; the variable
    // is in the list either way.
    vars.add("$OPENVPN_NCP_DISABLE", server.ncpDisable ? QStringLiteral("ncp-disable") : QString());
    vars.add("$OPENVPN_CIPHER", server.cipher, "AES-256-GCM");
    vars.add("$OPENVPN_HASH", server.hash, "SHA512");
    // The closing 0 is OpenVPN's key direction for this side; the other end has to use 1.
    vars.add("$OPENVPN_TLS_AUTH", server.tlsAuth ? QStringLiteral("tls-auth /opt/corvel/openvpn/ta.key 0") : QString());
    // With tls-auth on, whoever builds a client profile puts the key in.
    if (!server.tlsAuth)
        vars.add("$OPENVPN_TA_KEY", QString());
    // Free text that may run over several lines: its kind, ConfigText, refuses only control
    // characters other than line breaks and tabs.
    vars.add("$OPENVPN_ADDITIONAL_CLIENT_CONFIG", server.additionalClientConfig);
    vars.add("$OPENVPN_ADDITIONAL_SERVER_CONFIG", server.additionalServerConfig);
    return vars.checked(error);
}

ScriptVariables cwgScriptVars(const ContainerConfig &config, ErrorCode *error)
{
    const CwgProtocolConfig *protocol = config.getCwgProtocolConfig();
    if (!protocol)
        return nothing(error);
    const CwgServerConfig &server = protocol->serverConfig;
    // Any value that isn't on becomes empty, so the scripts see a single form of off. A value that
    // is on goes out as stored.
    const auto switchText = [](const QString &value) { return isCwgSwitchOn(value) ? value : QString(); };

    VarsBuilder vars;
    vars.add("$CWG_SUBNET_IP", server.subnetAddress, "10.8.1.0");
    // This name is shared with wireGuardScriptVars, so a change to it touches both builders and
    // one entry in the policy table.
    vars.add("$WIREGUARD_SUBNET_CIDR", server.subnetCidr, "24");
    vars.add("$CWG_SERVER_PORT", server.port, protocols::kCwgDefaultPort);
    vars.add("$JUNK_PACKET_COUNT", server.jc);
    vars.add("$JUNK_PACKET_MIN_SIZE", server.jmin);
    vars.add("$JUNK_PACKET_MAX_SIZE", server.jmax);
    vars.add("$INIT_PACKET_JUNK_SIZE", server.s1);
    vars.add("$RESPONSE_PACKET_JUNK_SIZE", server.s2);
    vars.add("$INIT_PACKET_MAGIC_HEADER", server.h1);
    vars.add("$RESPONSE_PACKET_MAGIC_HEADER", server.h2);
    vars.add("$UNDERLOAD_PACKET_MAGIC_HEADER", server.h3);
    vars.add("$TRANSPORT_PACKET_MAGIC_HEADER", server.h4);
    vars.add("$COOKIE_REPLY_PACKET_JUNK_SIZE", server.s3);
    vars.add("$TRANSPORT_PACKET_JUNK_SIZE", server.s4);
    vars.add("$SPECIAL_JUNK_1", server.i1);
    vars.add("$SPECIAL_JUNK_2", server.i2);
    vars.add("$SPECIAL_JUNK_3", server.i3);
    vars.add("$SPECIAL_JUNK_4", server.i4);
    vars.add("$SPECIAL_JUNK_5", server.i5);
    // Sends the range 25 to 35 when hasVersion31Settings() holds, otherwise the plain number 25.
    // The text is picked here and not stored, which is why its kind is BuiltIn.
    vars.add("$PERSISTENT_KEEPALIVE", protocol->hasVersion31Settings() ? QStringLiteral("25-35") : QStringLiteral("25"));
    vars.add("$HEADER_PROTECTION_KEY", server.headerProtectionKey);
    vars.add("$CONTENT_PADDING_ADDITION", server.contentPaddingAddition);
    vars.add("$REKEY_AFTER_TIME", server.rekeyAfterTime);
    vars.add("$REKEY_TIMEOUT", server.rekeyTimeout);
    vars.add("$REJECT_AFTER_TIME", server.rejectAfterTime);
    vars.add("$KEEPALIVE_TIMEOUT", server.keepaliveTimeout);
    vars.add("$MAX_HANDSHAKE_ATTEMPTS", server.maxHandshakeAttempts);
    vars.add("$RANDOM_TRAILERS", switchText(server.randomTrailers));
    vars.add("$DISABLE_COOKIES", switchText(server.disableCookies));
    return vars.checked(error);
}

ScriptVariables wireGuardScriptVars(const ContainerConfig &config, ErrorCode *error)
{
    const WireGuardProtocolConfig *protocol = config.getWireGuardProtocolConfig();
    if (!protocol)
        return nothing(error);
    const WireGuardServerConfig &server = protocol->serverConfig;

    VarsBuilder vars;
    vars.add("$WIREGUARD_SUBNET_IP", server.subnetAddress, "10.8.1.0");
    vars.add("$WIREGUARD_SUBNET_CIDR", server.subnetCidr, "24");
    vars.add("$WIREGUARD_SERVER_PORT", server.port, protocols::kWireGuardDefaultPort);
    return vars.checked(error);
}

ScriptVariables xrayScriptVars(const ContainerConfig &config, ErrorCode *error)
{
    const XrayProtocolConfig *protocol = config.getXrayProtocolConfig();
    if (!protocol)
        return nothing(error);

    VarsBuilder vars;
    vars.add("$XRAY_SITE_NAME", protocol->serverConfig.site, QString::fromLatin1(kDefaultCamouflageHost));
    vars.add("$XRAY_SERVER_PORT", protocol->serverConfig.port, protocols::kXrayDefaultPort);
    return vars.checked(error);
}

ScriptVariables sftpScriptVars(const ContainerConfig &config, ErrorCode *error)
{
    const SftpProtocolConfig *protocol = config.getSftpProtocolConfig();
    if (!protocol)
        return nothing(error);

    VarsBuilder vars;
    vars.add("$SFTP_PORT", protocol->port, QString::number(ProtocolProps::defaultPort(Proto::Sftp)));
    vars.add("$SFTP_USER", protocol->userName);
    vars.add("$SFTP_PASSWORD", protocol->password);
    return vars.checked(error);
}

ScriptVariables socks5ProxyScriptVars(const ContainerConfig &config, ErrorCode *error)
{
    const Socks5ProxyProtocolConfig *protocol = config.getSocks5ProxyProtocolConfig();
    if (!protocol)
        return nothing(error);
    // An account counts only when both parts are filled. With just one of them the users line is
    // empty and the type is "none", so the two variables agree.
    const bool hasAccount = !protocol->userName.isEmpty() && !protocol->password.isEmpty();

    VarsBuilder vars;
    vars.add("$SOCKS5_PROXY_PORT", protocol->port, QString::number(ProtocolProps::defaultPort(Proto::Socks5Proxy)));
    // User "bob" with password "pw1" gives "users bob:CL:pw1", the exact form that the Socks5Users
    // grammar expects. Both texts go into one arg call because chained calls would also replace a
    // "%2" found inside the user name.
    vars.add("$SOCKS5_USER",
             hasAccount ? QString("users %1:CL:%2").arg(protocol->userName, protocol->password) : QString());
    vars.add("$SOCKS5_AUTH_TYPE", hasAccount ? QStringLiteral("strong") : QStringLiteral("none"));
    return vars.checked(error);
}

ScriptVariables mtProxyScriptVars(const ContainerConfig &config, ErrorCode *error)
{
    const MtProxyProtocolConfig *protocol = config.getMtProxyProtocolConfig();
    if (!protocol)
        return nothing(error);
    // The defaults are settled here and not in add(), because the worker count below depends on
    // both modes.
    const QString transportMode = protocol->transportMode.isEmpty() ? QStringLiteral("standard") : protocol->transportMode;
    const QString workersMode = protocol->workersMode.isEmpty() ? QStringLiteral("auto") : protocol->workersMode;
    QString workers;
    // A stored count is used in manual mode only, with 2 when it is empty. Otherwise it is
    // ignored: "faketls" gets 0 workers and any other transport 2. So "auto" with "standard" and a
    // leftover count of 8 gives 2.
    if (workersMode == "manual")
        workers = protocol->workers.isEmpty() ? QStringLiteral("2") : protocol->workers;
    else
        workers = transportMode == "faketls" ? QStringLiteral("0") : QStringLiteral("2");

    VarsBuilder vars;
    vars.add("$MTPROXY_PORT", protocol->port, protocols::kMtProxyDefaultPort);
    vars.add("$MTPROXY_SECRET", protocol->secret);
    // Derived from the secret and not stored: "1" when it is empty, "0" otherwise, so the two
    // variables can't contradict each other.
    vars.add("$MTPROXY_REGENERATE_SECRET", protocol->secret.isEmpty() ? QStringLiteral("1") : QStringLiteral("0"));
    vars.add("$MTPROXY_TAG", protocol->tag);
    vars.add("$MTPROXY_TRANSPORT_MODE", transportMode);
    vars.add("$MTPROXY_TLS_DOMAIN", protocol->tlsDomain, camouflageDomain());
    vars.add("$MTPROXY_PUBLIC_HOST", protocol->publicHost);
    vars.add("$MTPROXY_ADDITIONAL_SECRETS", joinNonEmpty(protocol->additionalSecrets));
    vars.add("$MTPROXY_WORKERS_MODE", workersMode);
    vars.add("$MTPROXY_WORKERS", workers);
    // The two addresses below are sent even when this is "0", so they don't show by themselves
    // whether NAT is on.
    vars.add("$MTPROXY_NAT_ENABLED", protocol->natEnabled ? QStringLiteral("1") : QStringLiteral("0"));
    vars.add("$MTPROXY_NAT_INTERNAL_IP", protocol->natInternalIp);
    vars.add("$MTPROXY_NAT_EXTERNAL_IP", protocol->natExternalIp);
    return vars.checked(error);
}

ScriptVariables telemtScriptVars(const ContainerConfig &config, ErrorCode *error)
{
    const TelemtProtocolConfig *protocol = config.getTelemtProtocolConfig();
    if (!protocol)
        return nothing(error);
    // An empty mode counts as "standard". Anything but "faketls" gives false, so exactly one of
    // the two TOML switches below is true.
    const bool fakeTls = (protocol->transportMode.isEmpty() ? QStringLiteral("standard") : protocol->transportMode)
        == QLatin1String("faketls");

    VarsBuilder vars;
    vars.add("$TELEMT_TOML_SECURE", boolText(!fakeTls));
    vars.add("$TELEMT_TOML_TLS", boolText(fakeTls));
    vars.add("$TELEMT_PORT", protocol->port, protocols::kTelemtDefaultPort);
    vars.add("$TELEMT_SECRET", protocol->secret);
    vars.add("$TELEMT_REGENERATE_SECRET", protocol->secret.isEmpty() ? QStringLiteral("1") : QStringLiteral("0"));
    vars.add("$TELEMT_TAG", protocol->tag);
    vars.add("$TELEMT_TLS_DOMAIN", protocol->tlsDomain, camouflageDomain());
    vars.add("$TELEMT_PUBLIC_HOST", protocol->publicHost);
    vars.add("$TELEMT_USER_NAME", protocol->userName, "corvel");
    vars.add("$TELEMT_USE_MIDDLE_PROXY", boolText(protocol->useMiddleProxy));
    vars.add("$TELEMT_MASK", boolText(protocol->maskEnabled));
    vars.add("$TELEMT_TLS_EMULATION", boolText(protocol->tlsEmulation));
    vars.add("$TELEMT_ADDITIONAL_SECRETS", joinNonEmpty(protocol->additionalSecrets));
    // No separate NAT flag is sent here, unlike for MTProxy. A stored address is therefore held
    // back while NAT is off, or the scripts could not tell that it is off.
    vars.add("$TELEMT_MIDDLE_PROXY_NAT_IP", protocol->natEnabled ? protocol->natExternalIp : QString());
    return vars.checked(error);
}

ScriptVariables tProxyScriptVars(const ContainerConfig &config, ErrorCode *error)
{
    const TProxyProtocolConfig *protocol = config.getTProxyProtocolConfig();
    if (!protocol)
        return nothing(error);

    VarsBuilder vars;
    vars.add("$TPROXY_SECRET", protocol->secret);
    vars.add("$TPROXY_REGENERATE_SECRET", protocol->secret.isEmpty() ? QStringLiteral("1") : QStringLiteral("0"));
    // The host name and the mail address have no fallback: unset ones go out empty, pass the check
    // and are not reported here.
    vars.add("$TPROXY_HOSTNAME", protocol->hostname);
    vars.add("$TPROXY_ACME_EMAIL", protocol->acmeEmail);
    vars.add("$TPROXY_HTTPS_PORT", protocol->port, protocols::kTProxyDefaultPort);
    vars.add("$TPROXY_HTTP_PORT", protocol->httpPort, "80");
    vars.add("$TPROXY_CARRIER_MODE", protocol->carrierMode, "https");
    vars.add("$TPROXY_WORKERS", protocol->workers, "1");
    return vars.checked(error);
}

} // namespace corvel
