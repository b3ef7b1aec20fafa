#pragma once

#include <QSettings>
#include <QString>

#include <memory>

namespace corvel::platform {

// The per-user registry keys the client writes (its application id entry,
// its autostart value) live here as one settings file per key under the
// user's configuration folder: "HKEY_CURRENT_USER\Software\Classes\X" becomes
// "<config>/kestrelyard-registry/HKEY_CURRENT_USER/Software/Classes/X.conf".
// Only keys of the current user's hive map; a path with an empty, "." or ".."
// part, a slash or a control character maps to nothing (empty), so that no
// path can leave the folder.
QString registrySettingsFile(const QString &registryPath);

// The key's values as settings; null when the path maps to nothing.
std::unique_ptr<QSettings> openRegistrySettings(const QString &registryPath);

} // namespace corvel::platform
