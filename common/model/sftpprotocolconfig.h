/*
 * Gives SFTP settings a type of their own over the shared account settings; members and JSON
 * handling come from ProxyAccountSettings, and no further keys are read or written.
 */
#pragma once

#include <QJsonObject>
#include <QMetaType>

#include "common/model/proxyaccountsettings.h"

namespace corvel {

struct SftpProtocolConfig : ProxyAccountSettings
{
    static SftpProtocolConfig fromJson(const QJsonObject &object)
    {
        SftpProtocolConfig config;
        config.readAccount(object);
        return config;
    }
    QJsonObject toJson() const { return accountToJson(); }

    friend bool operator==(const SftpProtocolConfig &, const SftpProtocolConfig &) = default;
};

} // namespace corvel

Q_DECLARE_METATYPE(corvel::SftpProtocolConfig)
