#pragma once

class QObject;
class SecureAppSettingsRepository;

namespace corvel {

class AllowedDnsUiController;
class AppSplitTunnelingUiController;
class IpSplitTunnelingUiController;

// Makes the lists on screen follow every stored change of their list, switch
// or mode, whoever made it.
void connectSplitTunnelingModels(SecureAppSettingsRepository *repository, IpSplitTunnelingUiController *sites,
                                 AllowedDnsUiController *dns, AppSplitTunnelingUiController *apps);

} // namespace corvel
