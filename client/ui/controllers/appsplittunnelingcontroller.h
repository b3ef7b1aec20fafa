#pragma once

#include <QList>

#include "common/core/routemode.h"

class SecureAppSettingsRepository;

namespace corvel {

// Application split tunnelling: its route mode, its switch and the application
// list of the held mode. Every change is written straight to the repository;
// the lists are per mode and switching never copies between them.
class AppSplitTunnelingController
{
public:
    // A stored "all applications" mode starts as "all except", stored at once.
    explicit AppSplitTunnelingController(SecureAppSettingsRepository *appSettingsRepository);

    QList<InstalledAppInfo> getAppsList() const { return m_apps; }
    int getRouteMode() const { return m_routeMode; }

    bool isSplitTunnelingEnabled() const;
    void toggleSplitTunneling(bool enabled);
    // A number that is no mode is ignored.
    void setRouteMode(int mode);

    // False when the application is listed already: by its package name, or
    // by its path for an entry without one.
    bool addApp(const InstalledAppInfo &app);
    // An index outside the list does nothing.
    void removeApp(int index);
    void clearAppsList();

private:
    bool isListed(const InstalledAppInfo &app) const;
    void store();

    SecureAppSettingsRepository *m_appSettingsRepository;
    int m_routeMode = AppsRouteMode::VpnAllExceptApps;
    QList<InstalledAppInfo> m_apps;
};

} // namespace corvel
