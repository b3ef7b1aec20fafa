#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

#include "platform/faults/result.h"

namespace corvel {

// The DNS server OpenVPN pushed for its link, as its up hook found it and
// before the service sets any resolver: the client's proof of the tunnel
// reads it from the adapter table. One file per link (named by the link's
// name) and address family in a run-time folder every process reads; the
// hook's down step clears it. A text that is no link name names no file. The resolvers the service sets on a
// link are not recorded here: resolved (or resolv.conf) keeps those.
class InterfaceDnsStore
{
public:
    explicit InterfaceDnsStore(const QString &directory);

    QString directory() const { return m_directory; }

    // The writes name the failed call and its errno: "link name" with EINVAL
    // for a text that is no link name or a server of the other family.
    // IPv4 servers; an empty list clears them.
    platform::Status setServers(const QString &link, const QList<QHostAddress> &servers) const;
    QList<QHostAddress> servers(const QString &link) const;
    // IPv6 servers; an empty list clears them.
    platform::Status setIpv6Servers(const QString &link, const QList<QHostAddress> &servers) const;
    QList<QHostAddress> ipv6Servers(const QString &link) const;
    // Both families.
    platform::Status clear(const QString &link) const;

    // The system's run-time folder; in a test build, the folder named by
    // folderVariable() when set.
    static InterfaceDnsStore system();
    // "KY_INTERFACE_DNS_DIR": where a test keeps the store of its own namespace.
    static QString folderVariable() { return QStringLiteral("KY_INTERFACE_DNS_DIR"); }

private:
    QString filePath(const QString &link, QAbstractSocket::NetworkLayerProtocol family) const;
    platform::Status write(const QString &link, QAbstractSocket::NetworkLayerProtocol family,
                           const QList<QHostAddress> &servers) const;
    QList<QHostAddress> read(const QString &link, QAbstractSocket::NetworkLayerProtocol family) const;

    QString m_directory;
};

} // namespace corvel
