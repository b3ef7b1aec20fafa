/*
 * Holds one application id for the process, empty until it is set; the mutex lets several threads
 * set and read it.
 */
#include "platform/shell/applicationid.h"

#include <QMutex>

namespace corvel::platform {

namespace {
QMutex g_mutex;
QString g_id;
} // namespace

void setCurrentProcessApplicationId(const QString &id)
{
    const QMutexLocker lock(&g_mutex);
    g_id = id;
}

QString currentProcessApplicationId()
{
    const QMutexLocker lock(&g_mutex);
    return g_id;
}

} // namespace corvel::platform
