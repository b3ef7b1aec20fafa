#include "service/base/servicemachinesettings.h"

#include "common/settings/settingslocation.h"

namespace corvel {

platform::MachineSettings serviceMachineSettings()
{
    return platform::MachineSettings(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\") + kSettingsOrganization + u'\\'
                                     + kSettingsApplication);
}

} // namespace corvel
