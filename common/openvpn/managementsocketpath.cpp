#include "common/openvpn/managementsocketpath.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace corvel {

namespace {

// PATH_MAX less its NUL: what the system resolves at all.
constexpr qsizetype kLongestPath = 4095;

} // namespace

bool isManagementSocketPath(const QString &path)
{
    if (!path.startsWith(u'/') || path.contains(QChar(u'\0')) || QDir::cleanPath(path) != path
        || QFile::encodeName(path).size() > kLongestPath)
        return false;
    // "/<runtime folder...>/kestrelyard/<name>": cleanPath has already turned
    // away ".", ".." and empty components.
    const QStringList components = path.mid(1).split(u'/');
    return components.size() >= 3 && components.at(components.size() - 2) == managementSocketFolderName();
}

} // namespace corvel
