/*
 * Holds one site address and converts it to and from a JSON object. An empty address is left out
 * on writing, and a missing or non-string value reads as empty, so both states survive a round
 * trip.
 */
#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

namespace corvel {

// A web site in the Tor network.
struct TorProtocolConfig
{
    QString site; // the onion address

    static TorProtocolConfig fromJson(const QJsonObject &object)
    {
        return TorProtocolConfig{object.value(QLatin1String("site")).toString()};
    }
    QJsonObject toJson() const
    {
        QJsonObject object;
        if (!site.isEmpty())
            object.insert(QLatin1String("site"), site);
        return object;
    }

    friend bool operator==(const TorProtocolConfig &, const TorProtocolConfig &) = default;
};

} // namespace corvel

Q_DECLARE_METATYPE(corvel::TorProtocolConfig)
