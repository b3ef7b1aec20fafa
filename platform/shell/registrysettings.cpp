/*
 * Finds the settings file that stands for a registry key of the current user and opens it in INI
 * format.
 */
#include "platform/shell/registrysettings.h"

#include <QStandardPaths>

#include "platform/machinesettings/registrykeyfile.h"

namespace corvel::platform {

QString registrySettingsFile(const QString &registryPath)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Without this check, an empty folder would place the keys under "/kestrelyard-registry", at
    // the root of the file system.
    if (config.isEmpty())
        return {};
    return registryKeyFile(config + QStringLiteral("/kestrelyard-registry"), QStringLiteral("HKEY_CURRENT_USER"),
                           registryPath);
}

std::unique_ptr<QSettings> openRegistrySettings(const QString &registryPath)
{
    const QString file = registrySettingsFile(registryPath);
    if (file.isEmpty())
        return nullptr;
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

} // namespace corvel::platform
