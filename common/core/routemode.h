#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

namespace corvel {

namespace route_mode_ns {
Q_NAMESPACE
// Site split tunnelling.
enum RouteMode { VpnAllSites = 0, VpnOnlyForwardSites = 1, VpnAllExceptSites = 2 };
Q_ENUM_NS(RouteMode)
} // namespace route_mode_ns

namespace apps_route_mode_ns {
Q_NAMESPACE
// Application split tunnelling.
enum AppsRouteMode { VpnAllApps = 0, VpnOnlyForwardApps = 1, VpnAllExceptApps = 2 };
Q_ENUM_NS(AppsRouteMode)
} // namespace apps_route_mode_ns

using RouteMode = route_mode_ns::RouteMode;
using AppsRouteMode = apps_route_mode_ns::AppsRouteMode;

// One application of the application split-tunnelling lists; the member
// names are also the JSON keys of the stored lists.
struct InstalledAppInfo
{
    QString appName;
    QString packageName;
    QString appPath;

    friend bool operator==(const InstalledAppInfo &, const InstalledAppInfo &) = default;
};

} // namespace corvel

Q_DECLARE_METATYPE(corvel::RouteMode)
Q_DECLARE_METATYPE(corvel::AppsRouteMode)
Q_DECLARE_METATYPE(corvel::InstalledAppInfo)
