/*
 * Gives SOCKS5 proxy settings a type of their own, so that they can be held in a QVariant apart
 * from other settings built on ProxyAccountSettings, which supplies the members and the JSON
 * handling.
 */
#pragma once

#include <QJsonObject>
#include <QMetaType>

#include "common/model/proxyaccountsettings.h"

namespace corvel {

struct Socks5ProxyProtocolConfig : ProxyAccountSettings
{
    static Socks5ProxyProtocolConfig fromJson(const QJsonObject &object)
    {
        Socks5ProxyProtocolConfig config;
        config.readAccount(object);
        return config;
    }
    QJsonObject toJson() const { return accountToJson(); }

    friend bool operator==(const Socks5ProxyProtocolConfig &, const Socks5ProxyProtocolConfig &) = default;
};

} // namespace corvel

Q_DECLARE_METATYPE(corvel::Socks5ProxyProtocolConfig)
