#pragma once

#include <QObject>

namespace corvel {
namespace PageLoader {
Q_NAMESPACE

// The ids of the window's pages; the value is the position. Each id names its
// page file "<key>.qml" in the pages folder, except PageAbout,
// PageProtocolIKev2Settings and PageSettingsLanguage, which have none.
enum PageEnum {
    PageStart,
    PageHome,
    PageShare,
    PageDeinstalling,
    PageAbout,
    PageSettingsServersList,
    PageSettings,
    PageSettingsServerData,
    PageSettingsServerInfo,
    PageSettingsServerProtocols,
    PageSettingsServerServices,
    PageSettingsServerProtocol,
    PageSettingsConnection,
    PageSettingsDns,
    PageSettingsApplication,
    PageSettingsNewsNotifications,
    PageSettingsNewsDetail,
    PageSettingsBackup,
    PageSettingsAbout,
    PageSettingsLogging,
    PageSettingsSplitTunneling,
    PageSettingsAppSplitTunneling,
    PageSettingsKillSwitch,
    PageSettingsApiServerInfo,
    PageSettingsApiAvailableCountries,
    PageSettingsApiSupport,
    PageSettingsApiInstructions,
    PageSettingsApiNativeConfigs,
    PageSettingsApiDevices,
    PageSettingsApiSubscriptionKey,
    PageSettingsKillSwitchExceptions,
    PageServiceSftpSettings,
    PageServiceTorWebsiteSettings,
    PageServiceDnsSettings,
    PageServiceSocksProxySettings,
    PageServiceMtProxySettings,
    PageServiceTelemtSettings,
    PageServiceTProxySettings,
    PageSetupWizardStart,
    PageSetupWizardCredentials,
    PageSetupWizardProtocols,
    PageSetupWizardEasy,
    PageSetupWizardProtocolSettings,
    PageSetupWizardInstalling,
    PageSetupWizardConfigSource,
    PageSetupWizardTextKey,
    PageSetupWizardViewConfig,
    PageSetupWizardQrReader,
    PageSetupWizardApiServicesList,
    PageSetupWizardApiFreeInfo,
    PageProtocolOpenVpnSettings,
    PageProtocolXraySettings,
    PageProtocolWireGuardSettings,
    PageProtocolCwgSettings,
    PageProtocolIKev2Settings,
    PageProtocolRaw,
    PageProtocolWireGuardClientSettings,
    PageProtocolCwgClientSettings,
    PageShareFullAccess,
    PageShareConnection,
    PageSetupWizardApiPremiumInfo,
    // Kept so that the later ids keep their values; no page of this client.
    PageReserved,
    PageDevMenu,
    PageProtocolXraySnapshots,
    PageProtocolXrayTransportSettings,
    PageProtocolXrayXmuxSettings,
    PageProtocolXrayXPaddingSettings,
    PageProtocolXrayFlowSettings,
    PageProtocolXraySecuritySettings,
    PageProtocolXrayXPaddingBytesSettings,
    PageSettingsLanguage,
    PageUpdate
};
Q_ENUM_NS(PageEnum)

// Registers the ids for QML as the uncreatable type "PageEnum" of the module
// "PageEnum" 1.0.
void registerQmlType();

} // namespace PageLoader
} // namespace corvel
