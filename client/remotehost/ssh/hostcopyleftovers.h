#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include "common/model/servercredentials.h"

namespace corvel {

// Host copies of uploaded texts that a lost session could not remove, kept
// per server (address, port and account) for the rest of this run, so that
// the next session to that server removes them before anything else.
class HostCopyLeftovers
{
public:
    static HostCopyLeftovers &instance();

    void add(const ServerCredentials &server, const QString &path);
    // The server's leftovers, no longer kept: put back what stays.
    QStringList take(const ServerCredentials &server);

private:
    static QString serverKey(const ServerCredentials &server);

    QMutex m_mutex;
    QHash<QString, QStringList> m_paths;
};

} // namespace corvel
