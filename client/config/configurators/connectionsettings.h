#pragma once

#include <QMetaType>
#include <QPair>
#include <QString>

#include "common/core/routemode.h"

namespace corvel {

// Primary and secondary DNS server texts.
using DnsPair = QPair<QString, QString>;

// The local settings a stored client configuration is adapted to just before
// a connection.
struct ConnectionSettings
{
    QString primaryDns;
    QString secondaryDns;
    bool isApiConfig = false; // the record was issued by the vendor's backend
    bool isSitesSplitTunnelingEnabled = false;
    RouteMode routeMode = RouteMode::VpnAllSites;

    DnsPair dns() const { return {primaryDns, secondaryDns}; }
};

} // namespace corvel

Q_DECLARE_METATYPE(corvel::ConnectionSettings)
