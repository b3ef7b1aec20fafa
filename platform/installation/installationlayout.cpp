#include "platform/installation/installationlayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <pwd.h>

#if KY_TEST_HOOKS
#include "tests/hooks/testhooks.h"
#endif

namespace corvel {

namespace {

#if KY_TEST_HOOKS
// A test build installed into the program folder runs as the product does:
// its sockets and logs lie in the product's places. Test installations lie
// elsewhere and keep theirs apart.
bool runsFromProgramFolder()
{
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return !program.isEmpty() && QFileInfo(program).path() == QStringLiteral(KY_PROGRAM_FOLDER);
}
#endif

} // namespace

QString InstallationLayout::programFolder()
{
    return QStringLiteral(KY_PROGRAM_FOLDER);
}

QString InstallationLayout::runtimeFolder()
{
#if KY_TEST_HOOKS
    // Tests run side by side, each with a temporary folder of its own.
    if (const QString own = testHookSetting("KY_RUNTIME_DIR"); !own.isEmpty())
        return own;
    if (!runsFromProgramFolder())
        return QDir::tempPath() + QStringLiteral("/kestrelyard");
#endif
    return QStringLiteral("/run/kestrelyard");
}

QString InstallationLayout::machineDataFolder()
{
#if KY_TEST_HOOKS
    if (!runsFromProgramFolder())
        return QDir::tempPath() + QStringLiteral("/kestrelyard-data");
#endif
    return QStringLiteral("/var/lib/kestrelyard");
}

QStringList InstallationLayout::earlierServiceDataFolders()
{
    const QString ownFolder = QStringLiteral("/.local/share/") + serviceFileName();
#if KY_TEST_HOOKS
    const QString home = qEnvironmentVariable("HOME");
    return home.isEmpty() ? QStringList() : QStringList { home + ownFolder };
#else
    const passwd *root = ::getpwuid(0);
    const QString rootHome = root && root->pw_dir ? QFile::decodeName(root->pw_dir) : QStringLiteral("/root");
    return { ownFolder, rootHome + ownFolder };
#endif
}

QString InstallationLayout::logFolder()
{
#if KY_TEST_HOOKS
    // A test keeps the service's log in a "ProgramData" folder of its own
    // among the data folders; without one only an installed test build logs.
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString &location : locations) {
        if (location.contains(QLatin1String("ProgramData")))
            return QStringLiteral("%1/%2/log").arg(location, QStringLiteral("Kestrel Yard"));
    }
    if (!runsFromProgramFolder())
        return {};
#endif
    return QStringLiteral("/var/log/kestrelyard");
}

QString InstallationLayout::serviceSocketPath()
{
    return runtimeFolder() + QLatin1Char('/') + serviceSocketName();
}

QString InstallationLayout::processSocketPath(int processNumber)
{
    return serviceSocketPath() + QLatin1Char('_') + QString::number(processNumber);
}

QString InstallationLayout::servicePath()
{
    // A test that serves the client from a program of its own names it.
#if KY_TEST_HOOKS
    if (const QString own = testHookSetting("KY_SERVICE_IMAGE"); !own.isEmpty())
        return own;
#endif
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + serviceFileName();
}

} // namespace corvel
