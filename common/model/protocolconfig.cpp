/*
 * Wraps the per-protocol configurations in one variant and answers common questions about
 * whichever is held. fromJson picks the alternative from the protocol; the other methods visit it.
 * Client data is read through a helper that finds an alternative's clientConfig at compile time
 * and yields an empty result when there is none, while port, transport and the third-party flag
 * use overload sets with a generic fallback.
 */
#include "common/model/protocolconfig.h"

namespace corvel {

namespace {

// Merges several lambdas into one visitor; a lambda naming an exact type wins over a generic one,
// as a non-template overload is preferred.
template<typename... Fs>
struct Overloaded : Fs...
{
    using Fs::operator()...;
};
template<typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// Detected by member name, so a further alternative with a clientConfig joins in by itself; it
// then also needs clearClientConfig(), and serverConfig.isThirdPartyConfig unless
// isThirdPartyConfig() gets an overload for it.
template<typename A>
concept HasClientPart = requires(A a) { a.clientConfig; };

// The client part of an alternative that carries one; null otherwise.
template<typename A>
auto clientPartOf(A &alternative)
{
    // The null in the last branch has a concrete pointer type because onClientPart() compiles
    // visitor(*client) for each alternative, even those that never reach the call; a plain nullptr
    // could not be dereferenced.
    if constexpr (HasClientPart<std::remove_const_t<A>>)
        return alternative.clientConfig ? &*alternative.clientConfig : nullptr;
    else
        return static_cast<const XrayClientConfig *>(nullptr);
}

// An absent client part gives a default Result, an empty object or string, so callers that must
// tell absent from empty need hasClientConfig().
template<typename Result, typename Visitor>
Result onClientPart(const ProtocolConfig::Alternatives &value, Visitor visitor)
{
    return std::visit(
        [&](const auto &alternative) -> Result {
            const auto *client = clientPartOf(alternative);
            return client ? visitor(*client) : Result();
        },
        value);
}

constexpr char kMessengerProxyDefaultPort[] = "443";

} // namespace

ProtocolConfig ProtocolConfig::fromJson(const QJsonObject &object, Proto proto)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a protocol added without a case.
    switch (proto) {
    case Proto::Cwg:
        return CwgProtocolConfig::fromJson(object);
    case Proto::WireGuard:
        return WireGuardProtocolConfig::fromJson(object);
    case Proto::OpenVpn:
        return OpenVpnProtocolConfig::fromJson(object);
    // Both share one alternative, so index() is 3 for either and the variant does not keep the
    // distinction.
    case Proto::Xray:
    case Proto::SSXray:
        return XrayProtocolConfig::fromJson(object);
    case Proto::Sftp:
        return SftpProtocolConfig::fromJson(object);
    case Proto::Socks5Proxy:
        return Socks5ProxyProtocolConfig::fromJson(object);
    case Proto::MtProxy:
        return MtProxyProtocolConfig::fromJson(object);
    case Proto::Telemt:
        return TelemtProtocolConfig::fromJson(object);
    case Proto::TProxy:
        return TProxyProtocolConfig::fromJson(object);
    case Proto::Ikev2:
        return Ikev2ProtocolConfig::fromJson(object);
    case Proto::TorWebSite:
        return TorProtocolConfig::fromJson(object);
    case Proto::Dns:
        return DnsProtocolConfig::fromJson(object);
    case Proto::Unknown:
        break;
    }
    // Default construction holds the first alternative, so index() is 0, as it is for a real Cwg
    // configuration.
    return {};
}

QJsonObject ProtocolConfig::toJson() const
{
    return std::visit([](const auto &alternative) { return alternative.toJson(); }, m_value);
}

bool ProtocolConfig::hasClientConfig() const
{
    return std::visit([](const auto &alternative) { return clientPartOf(alternative) != nullptr; }, m_value);
}

QJsonObject ProtocolConfig::clientConfigToJson() const
{
    return onClientPart<QJsonObject>(m_value, [](const auto &client) { return client.toJson(); });
}

QString ProtocolConfig::clientId() const
{
    return onClientPart<QString>(m_value, [](const auto &client) { return client.clientId; });
}

QString ProtocolConfig::nativeConfig() const
{
    return onClientPart<QString>(m_value, [](const auto &client) { return client.nativeConfig; });
}

void ProtocolConfig::setNativeConfig(const QString &config)
{
    std::visit(
        [&](auto &alternative) {
            // The test must be a compile-time one: the body would not compile for alternatives
            // without a clientConfig.
            if constexpr (HasClientPart<std::decay_t<decltype(alternative)>>) {
                if (alternative.clientConfig)
                    alternative.clientConfig->nativeConfig = config;
            }
        },
        m_value);
}

void ProtocolConfig::clearClientConfig()
{
    std::visit(
        [](auto &alternative) {
            if constexpr (HasClientPart<std::decay_t<decltype(alternative)>>)
                alternative.clearClientConfig();
        },
        m_value);
}

bool ProtocolConfig::isThirdPartyConfig() const
{
    // Ikev2 keeps the flag at its own top level and so needs its own overload; the others with a
    // client part keep it in serverConfig, and the rest answer false.
    return std::visit(Overloaded{
                          [](const Ikev2ProtocolConfig &c) { return c.isThirdPartyConfig; },
                          []<typename A>(const A &c) {
                              if constexpr (HasClientPart<A>)
                                  return c.serverConfig.isThirdPartyConfig;
                              else
                                  return false;
                          },
                      },
                      m_value);
}

QString ProtocolConfig::port() const
{
    // Applied on reading only: an empty port is reported as "443" and "8443" stays as it is, while
    // the stored text is not changed.
    const auto orDefault = [](const QString &port) {
        return port.isEmpty() ? QString::fromLatin1(kMessengerProxyDefaultPort) : port;
    };
    // An alternative without an overload falls to the generic lambda and reports an empty port, so
    // a further one with a port must be listed here.
    return std::visit(Overloaded{
                          [](const CwgProtocolConfig &c) { return c.serverConfig.port; },
                          [](const WireGuardProtocolConfig &c) { return c.serverConfig.port; },
                          [](const OpenVpnProtocolConfig &c) { return c.serverConfig.port; },
                          [](const XrayProtocolConfig &c) { return c.serverConfig.port; },
                          [](const SftpProtocolConfig &c) { return c.port; },
                          [](const Socks5ProxyProtocolConfig &c) { return c.port; },
                          [&](const MtProxyProtocolConfig &c) { return orDefault(c.port); },
                          [&](const TelemtProtocolConfig &c) { return orDefault(c.port); },
                          [&](const TProxyProtocolConfig &c) { return orDefault(c.port); },
                          [](const auto &) { return QString(); },
                      },
                      m_value);
}

QString ProtocolConfig::transportProto() const
{
    return std::visit(Overloaded{
                          [](const CwgProtocolConfig &c) { return c.serverConfig.transportProto; },
                          [](const WireGuardProtocolConfig &c) { return c.serverConfig.transportProto; },
                          [](const OpenVpnProtocolConfig &c) { return c.serverConfig.transportProto; },
                          [](const XrayProtocolConfig &c) { return c.serverConfig.transportProto; },
                          [](const MtProxyProtocolConfig &) { return QStringLiteral("tcp"); },
                          [](const TelemtProtocolConfig &) { return QStringLiteral("tcp"); },
                          [](const TProxyProtocolConfig &) { return QStringLiteral("tcp"); },
                          [](const auto &) { return QString(); },
                      },
                      m_value);
}

} // namespace corvel
