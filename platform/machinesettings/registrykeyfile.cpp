/*
 * Maps a registry path to a settings file path, testing every part before joining them with
 * slashes, and answers an empty string when a check fails.
 */
#include "platform/machinesettings/registrykeyfile.h"

#include <QStringList>

#include <algorithm>

namespace corvel::platform {

namespace {

bool isSafePart(const QString &part)
{
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
        return false;
    return std::none_of(part.cbegin(), part.cend(),
                        [](QChar c) { return c == u'/' || c.category() == QChar::Other_Control; });
}

} // namespace

QString registryKeyFile(const QString &folder, const QString &hive, const QString &registryPath)
{
    // Empty parts are kept by split, so "HIVE\" gives "HIVE" and "", and the second is refused.
    const QStringList parts = registryPath.split(u'\\');
    if (folder.isEmpty() || parts.size() < 2 || parts.first() != hive)
        return {};
    if (!std::all_of(parts.cbegin(), parts.cend(), isSafePart))
        return {};
    return folder + u'/' + parts.join(u'/') + QStringLiteral(".conf");
}

} // namespace corvel::platform
