/*
 * Two sets of signal connections keep split tunnelling in step with the stored settings. One leads
 * from the repository to the objects behind the lists on screen, the other from the settings
 * controller to the controllers that hold the state. Neither function keeps anything of its own,
 * and a second call with the same objects would connect everything twice, so each change would
 * then be handled twice.
 */
#include "client/ui/controllers/splittunnelingwiring.h"

#include "client/ui/controllers/alloweddnsuicontroller.h"
#include "client/ui/controllers/appsplittunnelingcontroller.h"
#include "client/ui/controllers/appsplittunnelinguicontroller.h"
#include "client/ui/controllers/ipsplittunnelingcontroller.h"
#include "client/ui/controllers/ipsplittunnelinguicontroller.h"
#include "client/ui/controllers/settingscontroller.h"
#include "common/settings/secureappsettingsrepository.h"

namespace corvel {

void connectSplitTunnelingModels(SecureAppSettingsRepository *repository, IpSplitTunnelingUiController *sites,
                                 AllowedDnsUiController *dns, AppSplitTunnelingUiController *apps)
{
    using Repository = SecureAppSettingsRepository;
    // Three signals end in one slot here, so a change that emits two of them runs updateModel
    // twice. Qt drops each connection when its sender or receiver is destroyed.
    QObject::connect(repository, &Repository::sitesChanged, sites, &IpSplitTunnelingUiController::updateModel);
    QObject::connect(repository, &Repository::sitesSplitTunnelingEnabledChanged, sites,
                     &IpSplitTunnelingUiController::updateModel);
    QObject::connect(repository, &Repository::routeModeChanged, sites, &IpSplitTunnelingUiController::updateModel);
    QObject::connect(repository, &Repository::allowedDnsServersChanged, dns, &AllowedDnsUiController::updateModel);
    QObject::connect(repository, &Repository::appsChanged, apps, &AppSplitTunnelingUiController::updateModel);
    QObject::connect(repository, &Repository::appsSplitTunnelingEnabledChanged, apps,
                     &AppSplitTunnelingUiController::updateModel);
    QObject::connect(repository, &Repository::appsRouteModeChanged, apps, &AppSplitTunnelingUiController::updateModel);
}

void connectSettingsToSplitTunneling(SettingsController *settings, IpSplitTunnelingController *sites,
                                     AppSplitTunnelingController *apps, QObject *context)
{
    // The lambdas hold plain pointers, and Qt watches only the sender and the context. The two
    // controllers must therefore live at least as long as one of those, or a late signal would
    // reach a destroyed object.
    QObject::connect(settings, &SettingsController::siteSplitTunnelingRouteModeChanged, context,
                     [sites](RouteMode mode) { sites->setRouteMode(mode); });
    QObject::connect(settings, &SettingsController::siteSplitTunnelingToggled, context,
                     [sites](bool enabled) { sites->toggleSplitTunneling(enabled); });
    QObject::connect(settings, &SettingsController::appSplitTunnelingRouteModeChanged, context,
                     [apps](AppsRouteMode mode) { apps->setRouteMode(mode); });
    QObject::connect(settings, &SettingsController::appSplitTunnelingToggled, context,
                     [apps](bool enabled) { apps->toggleSplitTunneling(enabled); });
    QObject::connect(settings, &SettingsController::appSplitTunnelingClearAppsList, context,
                     [apps] { apps->clearAppsList(); });
}

} // namespace corvel
