#pragma once

#include <QString>

namespace corvel::platform {

// Where a registry key of one hive is kept on this machine: one settings file
// per key below `folder`, "HIVE\A\B" becoming "<folder>/HIVE/A/B.conf". Empty
// when the path is not of that hive or has an empty, "." or ".." part, a
// slash or a control character, so that no path can leave the folder.
QString registryKeyFile(const QString &folder, const QString &hive, const QString &registryPath);

} // namespace corvel::platform
