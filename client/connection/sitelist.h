#pragma once

#include <QStringList>
#include <QVariantMap>

namespace corvel {

// A stored site map (host or address to its stored address list) split into
// what can be routed at once and the host names still to be looked up.
struct SiteList
{
    QStringList addresses; // IPv4 addresses and subnets, first occurrence kept
    QStringList hosts;     // keys that are names, in key order

    static SiteList from(const QVariantMap &sites);
};

} // namespace corvel
