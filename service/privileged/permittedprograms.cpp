/*
 * Turns a program number into a path built from the folder and a fixed name, so the caller's
 * number never contributes text to the path. Nothing here looks at whether the file exists.
 */
#include "service/privileged/permittedprograms.h"

#include <QCoreApplication>

namespace corvel {

namespace {

QString programFile(const QString &folder, const QString &baseName)
{
    return folder + QLatin1Char('/') + baseName;
}

} // namespace

PermittedPrograms PermittedPrograms::forService()
{
    return { QCoreApplication::applicationDirPath() };
}

QString PermittedPrograms::executable(int programId) const
{
    // Numbers outside 1 to 3 stop here, before the cast; 0 or 4 gives an empty path.
    if (!isPermittedProcess(programId))
        return {};
    switch (static_cast<PermittedProcess>(programId)) {
    case PermittedProcess::OpenVpn:
        return programFile(applicationFolder, QStringLiteral("openvpn"));
    case PermittedProcess::WireGuard:
        return programFile(applicationFolder, QStringLiteral("wireguard/wireguard-service"));
    case PermittedProcess::Tun2Socks:
        return programFile(applicationFolder, QStringLiteral("tun2socks"));
    }
    return {};
}

} // namespace corvel
