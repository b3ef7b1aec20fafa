#include "platform/shell/registrysettings.h"

#include <QStandardPaths>

#include <algorithm>

namespace corvel::platform {

namespace {

const QString kUserHive = QStringLiteral("HKEY_CURRENT_USER");

bool isSafePart(const QString &part)
{
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
        return false;
    return std::none_of(part.cbegin(), part.cend(),
                        [](QChar c) { return c == u'/' || c.category() == QChar::Other_Control; });
}

} // namespace

QString registrySettingsFile(const QString &registryPath)
{
    const QStringList parts = registryPath.split(u'\\');
    if (parts.size() < 2 || parts.first() != kUserHive)
        return {};
    if (!std::all_of(parts.cbegin(), parts.cend(), isSafePart))
        return {};
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return {};
    return config + QStringLiteral("/kestrelyard-registry/") + parts.join(u'/') + QStringLiteral(".conf");
}

std::unique_ptr<QSettings> openRegistrySettings(const QString &registryPath)
{
    const QString file = registrySettingsFile(registryPath);
    if (file.isEmpty())
        return nullptr;
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

} // namespace corvel::platform
