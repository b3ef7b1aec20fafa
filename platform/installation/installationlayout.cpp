#include "platform/installation/installationlayout.h"

#include <QCoreApplication>

#include "platform/testhooks/testhooks.h"

namespace corvel {

QString InstallationLayout::programFolder()
{
    return QStringLiteral(KY_PROGRAM_FOLDER);
}

QString InstallationLayout::runtimeFolder()
{
    const QString own = KY_TEST_HOOK_SETTING("KY_RUNTIME_DIR");
    return own.isEmpty() ? QStringLiteral("/run/kestrelyard") : own;
}

QString InstallationLayout::machineDataFolder()
{
    return QStringLiteral("/var/lib/kestrelyard");
}

QString InstallationLayout::logFolder()
{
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

bool InstallationLayout::isServiceSocketName(const QString &fileName)
{
    const QString main = serviceSocketName();
    if (fileName == main)
        return true;
    if (!fileName.startsWith(main + QLatin1Char('_')))
        return false;
    bool number = false;
    const int value = fileName.mid(main.size() + 1).toInt(&number);
    return number && value > 0;
}

QString InstallationLayout::servicePath()
{
    // A test that serves the client from a program of its own names it.
    const QString own = KY_TEST_HOOK_SETTING("KY_SERVICE_IMAGE");
    return own.isEmpty() ? QCoreApplication::applicationDirPath() + QLatin1Char('/') + serviceFileName() : own;
}

} // namespace corvel
