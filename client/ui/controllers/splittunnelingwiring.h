#pragma once

class QObject;
class SecureAppSettingsRepository;

namespace corvel {

class AllowedDnsUiController;
class AppSplitTunnelingController;
class AppSplitTunnelingUiController;
class IpSplitTunnelingController;
class IpSplitTunnelingUiController;
class SettingsController;

// Makes the lists on screen follow every stored change of their list, switch
// or mode, whoever made it.
void connectSplitTunnelingModels(SecureAppSettingsRepository *repository, IpSplitTunnelingUiController *sites,
                                 AllowedDnsUiController *dns, AppSplitTunnelingUiController *apps);

// A backup restore or a settings reset changes the split-tunnelling settings
// behind the controllers' backs: they take the new state over, in the order
// the settings controller announces it. The connections live as long as
// `context`.
void connectSettingsToSplitTunneling(SettingsController *settings, IpSplitTunnelingController *sites,
                                     AppSplitTunnelingController *apps, QObject *context);

} // namespace corvel
