#include "service/privileged/permittedprograms.h"

#include <QCoreApplication>

#include "platform/system/systemdirectory.h"

namespace corvel {

namespace {

QString programFile(const QString &folder, const QString &baseName)
{
#ifdef Q_OS_WIN
    return folder + QLatin1Char('/') + baseName + QStringLiteral(".exe");
#else
    return folder + QLatin1Char('/') + baseName;
#endif
}

} // namespace

PermittedPrograms PermittedPrograms::forService()
{
    return { QCoreApplication::applicationDirPath(), SystemDirectory::path() };
}

QString PermittedPrograms::executable(int programId) const
{
    if (!isPermittedProcess(programId))
        return {};
    switch (static_cast<PermittedProcess>(programId)) {
    case PermittedProcess::OpenVpn:
        return programFile(applicationFolder, QStringLiteral("openvpn"));
    case PermittedProcess::WireGuard:
        return programFile(applicationFolder, QStringLiteral("wireguard/wireguard-service"));
    case PermittedProcess::Tun2Socks:
        return programFile(applicationFolder, QStringLiteral("tun2socks"));
    case PermittedProcess::CertUtil:
        // Without a system folder there is nothing to trust.
        if (systemFolder.isEmpty())
            return {};
        return programFile(systemFolder, QStringLiteral("certutil"));
    }
    return {};
}

} // namespace corvel
