/*
 * Gives the system folder, and program paths in it, only while that folder passes the checks here.
 */
#include "service/network/dns/systemtools.h"

#include <QDir>

#include "platform/system/systemdirectory.h"

namespace corvel {

namespace {

// The system's path limit is 260 characters with the terminating null.
constexpr qsizetype kMaxSystemDirectoryLength = 259;

} // namespace

std::optional<QString> readableSystemDirectory()
{
    const QString directory = SystemDirectory::path();
    // A relative folder would resolve against the current directory, and so could name a different
    // program. The limit covers the folder alone, not the program's name.
    if (directory.isEmpty() || directory.size() > kMaxSystemDirectoryLength || QDir::isRelativePath(directory))
        return std::nullopt;
    return directory;
}

std::optional<QString> systemToolPath(const QString &baseName)
{
    if (!readableSystemDirectory())
        return std::nullopt;
    return SystemDirectory::program(baseName);
}

} // namespace corvel
