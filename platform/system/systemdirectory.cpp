#include "platform/system/systemdirectory.h"

#include <QCoreApplication>
#include <QMutex>

namespace corvel {

namespace {

QMutex g_mutex;
QString g_path;

} // namespace

QString SystemDirectory::path()
{
    QMutexLocker locker(&g_mutex);
    if (!g_path.isEmpty())
        return g_path;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/system32");
}

void SystemDirectory::setPath(const QString &path)
{
    QMutexLocker locker(&g_mutex);
    g_path = path;
}

QString SystemDirectory::program(const QString &baseName)
{
#ifdef Q_OS_WIN
    return path() + QLatin1Char('/') + baseName + QStringLiteral(".exe");
#else
    return path() + QLatin1Char('/') + baseName;
#endif
}

} // namespace corvel
