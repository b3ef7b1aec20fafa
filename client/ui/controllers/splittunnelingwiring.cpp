#include "client/ui/controllers/splittunnelingwiring.h"

#include "client/ui/controllers/alloweddnsuicontroller.h"
#include "client/ui/controllers/appsplittunnelinguicontroller.h"
#include "client/ui/controllers/ipsplittunnelinguicontroller.h"
#include "common/settings/secureappsettingsrepository.h"

namespace corvel {

void connectSplitTunnelingModels(SecureAppSettingsRepository *repository, IpSplitTunnelingUiController *sites,
                                 AllowedDnsUiController *dns, AppSplitTunnelingUiController *apps)
{
    using Repository = SecureAppSettingsRepository;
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

} // namespace corvel
