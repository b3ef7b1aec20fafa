#pragma once

#include <QJsonObject>
#include <QMetaType>

namespace corvel {

// The DNS container has nothing to configure.
struct DnsProtocolConfig
{
    static DnsProtocolConfig fromJson(const QJsonObject &) { return {}; }
    QJsonObject toJson() const { return {}; }

    friend bool operator==(const DnsProtocolConfig &, const DnsProtocolConfig &) = default;
};

} // namespace corvel

Q_DECLARE_METATYPE(corvel::DnsProtocolConfig)
