/*
 * Holds one process-wide version text that the setter replaces and the getter copies out, both
 * under g_mutex so threads can share it.
 */
#include "platform/fileversion/fileversion.h"

#include <QMutex>
#include <QMutexLocker>

namespace corvel::platform {

namespace {
QMutex g_mutex;
QString g_version; // guarded by g_mutex
} // namespace

QString applicationFileVersion()
{
    QMutexLocker lock(&g_mutex);
    return g_version;
}

void setConfiguredFileVersion(const QString &version)
{
    QMutexLocker lock(&g_mutex);
    g_version = version;
}

} // namespace corvel::platform
