/*
 * Holds the current route mode and the app list that belongs to it, while the repository keeps a
 * list for each mode. Changing the mode swaps in that mode's stored list, and edits are saved
 * under the current mode. The on/off switch is separate and is not cached here.
 */
#include "client/ui/controllers/appsplittunnelingcontroller.h"

#include <algorithm>

#include "common/settings/secureappsettingsrepository.h"

namespace corvel {

AppSplitTunnelingController::AppSplitTunnelingController(SecureAppSettingsRepository *appSettingsRepository)
    : m_appSettingsRepository(appSettingsRepository)
{
    const AppsRouteMode stored = m_appSettingsRepository->appsRouteMode();
    // A stored VpnAllApps is turned into VpnAllExceptApps, and setRouteMode both loads that list
    // and stores the new mode.
    if (stored == AppsRouteMode::VpnAllApps) {
        setRouteMode(AppsRouteMode::VpnAllExceptApps);
        return;
    }
    m_routeMode = stored;
    m_apps = m_appSettingsRepository->vpnApps(stored);
}

bool AppSplitTunnelingController::isSplitTunnelingEnabled() const
{
    return m_appSettingsRepository->isAppsSplitTunnelingEnabled();
}

void AppSplitTunnelingController::toggleSplitTunneling(bool enabled)
{
    m_appSettingsRepository->setAppsSplitTunnelingEnabled(enabled);
}

void AppSplitTunnelingController::setRouteMode(int mode)
{
    // Checked before the cast to the enum; a number outside the range leaves the mode and the list
    // unchanged.
    if (mode < AppsRouteMode::VpnAllApps || mode > AppsRouteMode::VpnAllExceptApps)
        return;
    m_routeMode = mode;
    m_apps = m_appSettingsRepository->vpnApps(AppsRouteMode(mode));
    m_appSettingsRepository->setAppsRouteMode(AppsRouteMode(mode));
}

bool AppSplitTunnelingController::isListed(const InstalledAppInfo &app) const
{
    return std::any_of(m_apps.cbegin(), m_apps.cend(), [&app](const InstalledAppInfo &listed) {
        // The listed entry chooses the key: with a package name only the names are compared,
        // whatever the paths; without one, the paths decide.
        return listed.packageName.isEmpty() ? listed.appPath == app.appPath : listed.packageName == app.packageName;
    });
}

bool AppSplitTunnelingController::addApp(const InstalledAppInfo &app)
{
    if (isListed(app))
        return false;
    m_apps.append(app);
    store();
    return true;
}

void AppSplitTunnelingController::removeApp(int index)
{
    if (index < 0 || index >= m_apps.size())
        return;
    m_apps.removeAt(index);
    store();
}

void AppSplitTunnelingController::clearAppsList()
{
    m_apps.clear();
    store();
}

void AppSplitTunnelingController::store()
{
    // m_routeMode and m_apps must change together, as in setRouteMode, or one mode's list would
    // overwrite another's.
    m_appSettingsRepository->setVpnApps(AppsRouteMode(m_routeMode), m_apps);
}

} // namespace corvel
