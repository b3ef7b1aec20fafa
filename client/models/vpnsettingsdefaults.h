#pragma once

#include <QString>

#include <optional>

namespace corvel::vpnsettings {

// What the settings pages of the WireGuard family show for a field left empty.
inline constexpr const char *kDefaultSubnetAddress = "10.8.1.0";
inline constexpr const char *kDefaultClientMtu = "1376";

// The subnet and an empty client part with the default MTU, where missing.
template<typename Config>
void fillWireGuardFamilyDefaults(Config &config)
{
    if (config.serverConfig.subnetAddress.isEmpty())
        config.serverConfig.subnetAddress = QLatin1String(kDefaultSubnetAddress);
    if (!config.clientConfig)
        config.clientConfig.emplace();
    if (config.clientConfig->mtu.isEmpty())
        config.clientConfig->mtu = QLatin1String(kDefaultClientMtu);
}

// The configuration a settings page edits and the copy taken when it was
// loaded. A client part made for other server settings no longer connects:
// once the edited server settings differ from the loaded ones it goes.
template<typename Config>
class EditedSettings
{
public:
    Config edited;

    // Takes the configuration with the defaults the page fills in; that is
    // what later edits are compared with.
    template<typename FillDefaults>
    void load(const Config &config, FillDefaults fillDefaults)
    {
        edited = config;
        fillDefaults(edited);
        m_loaded = edited;
    }
    bool isServerSettingsEqual() const { return edited.hasEqualServerSettings(m_loaded); }
    Config take()
    {
        if (!isServerSettingsEqual())
            edited.clearClientConfig();
        return edited;
    }

private:
    Config m_loaded;
};

} // namespace corvel::vpnsettings
