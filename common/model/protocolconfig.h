#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <type_traits>
#include <utility>
#include <variant>

#include "common/core/containers.h"
#include "common/model/cwgprotocolconfig.h"
#include "common/model/dnsprotocolconfig.h"
#include "common/model/ikev2protocolconfig.h"
#include "common/model/mtproxyprotocolconfig.h"
#include "common/model/openvpnprotocolconfig.h"
#include "common/model/sftpprotocolconfig.h"
#include "common/model/socks5proxyprotocolconfig.h"
#include "common/model/telemtprotocolconfig.h"
#include "common/model/torprotocolconfig.h"
#include "common/model/tproxyprotocolconfig.h"
#include "common/model/wireguardprotocolconfig.h"
#include "common/model/xrayprotocolconfig.h"

namespace corvel {

// The configuration of one container's protocol, whatever the protocol. The
// order of the alternatives is fixed: callers may switch on index().
class ProtocolConfig
{
public:
    using Alternatives = std::variant<CwgProtocolConfig,         // 0  Cwg
                                      WireGuardProtocolConfig,   // 1  WireGuard
                                      OpenVpnProtocolConfig,     // 2  OpenVpn
                                      XrayProtocolConfig,        // 3  Xray, SSXray
                                      SftpProtocolConfig,        // 4  Sftp
                                      Socks5ProxyProtocolConfig, // 5  Socks5Proxy
                                      MtProxyProtocolConfig,     // 6  MtProxy
                                      TelemtProtocolConfig,      // 7  Telemt
                                      TProxyProtocolConfig,      // 8  TProxy
                                      Ikev2ProtocolConfig,       // 9  Ikev2
                                      TorProtocolConfig,         // 10 TorWebSite
                                      DnsProtocolConfig>;        // 11 Dns

    ProtocolConfig() = default;
    template<typename Alternative>
        requires(!std::is_same_v<std::decay_t<Alternative>, ProtocolConfig>
                 && std::is_constructible_v<Alternatives, Alternative>)
    ProtocolConfig(Alternative &&alternative) : m_value(std::forward<Alternative>(alternative))
    {
    }

    // The alternative for the protocol; an unknown protocol gives an empty
    // CorvelWG configuration whatever the object holds.
    static ProtocolConfig fromJson(const QJsonObject &object, Proto proto);
    QJsonObject toJson() const;

    std::size_t index() const { return m_value.index(); }
    template<typename Alternative>
    Alternative *get() { return std::get_if<Alternative>(&m_value); }
    template<typename Alternative>
    const Alternative *get() const { return std::get_if<Alternative>(&m_value); }
    const Alternatives &value() const { return m_value; }
    Alternatives &value() { return m_value; }

    // The client part of the VPN alternatives (CorvelWG, WireGuard, OpenVPN,
    // Xray, IKEv2); the other alternatives have none.
    bool hasClientConfig() const;
    QJsonObject clientConfigToJson() const;
    QString clientId() const;
    QString nativeConfig() const;
    // Only replaces the text of a client part that is present.
    void setNativeConfig(const QString &config);
    void clearClientConfig();
    bool isThirdPartyConfig() const;

    // The stored port; "443" for the messenger proxies when empty.
    QString port() const;
    QString transportProto() const;

    friend bool operator==(const ProtocolConfig &, const ProtocolConfig &) = default;

private:
    Alternatives m_value;
};

} // namespace corvel

Q_DECLARE_METATYPE(corvel::ProtocolConfig)
