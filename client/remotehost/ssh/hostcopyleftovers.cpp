/*
 * Keeps, behind one mutex, a list of file paths per server in a process-wide map, where add()
 * skips duplicates and take() empties the entry it returns.
 */
#include "client/remotehost/ssh/hostcopyleftovers.h"

#include <QMutexLocker>

namespace corvel {

HostCopyLeftovers &HostCopyLeftovers::instance()
{
    static HostCopyLeftovers leftovers;
    return leftovers;
}

void HostCopyLeftovers::add(const ServerCredentials &server, const QString &path)
{
    const QMutexLocker lock(&m_mutex);
    QStringList &paths = m_paths[serverKey(server)];
    if (!paths.contains(path))
        paths.append(path);
}

QStringList HostCopyLeftovers::take(const ServerCredentials &server)
{
    const QMutexLocker lock(&m_mutex);
    return m_paths.take(serverKey(server));
}

// Host names that differ only in case share a key; user names do not.
QString HostCopyLeftovers::serverKey(const ServerCredentials &server)
{
    return server.userName + '@' + server.hostName.toLower() + ':' + QString::number(server.port);
}

} // namespace corvel
