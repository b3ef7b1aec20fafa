#include "platform/network/interfacednsstore.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "platform/network/tunnellink.h"

#if KY_TEST_HOOKS
#include "tests/hooks/testhooks.h"
#endif

namespace corvel {

namespace {

constexpr qint64 kMaxFileBytes = 4096;

bool removeIfPresent(const QString &path)
{
    return !QFile::exists(path) || QFile::remove(path);
}

} // namespace

InterfaceDnsStore::InterfaceDnsStore(const QString &directory) : m_directory(directory)
{
}

InterfaceDnsStore InterfaceDnsStore::system()
{
    // Only a test build lets a test keep the store of its own namespace
    // elsewhere; the product's service, wrapper and hook all use the one
    // folder.
#if KY_TEST_HOOKS
    if (const QString overridden = testHookSetting("KY_INTERFACE_DNS_DIR"); !overridden.isEmpty())
        return InterfaceDnsStore(overridden);
#endif
    return InterfaceDnsStore(QStringLiteral("/run/kestrelyard/interface-dns"));
}

QString InterfaceDnsStore::filePath(const QString &link, QAbstractSocket::NetworkLayerProtocol family) const
{
    const QString suffix = family == QAbstractSocket::IPv6Protocol ? QStringLiteral(".dns6") : QStringLiteral(".dns");
    return m_directory + QLatin1Char('/') + link + suffix;
}

bool InterfaceDnsStore::write(const QString &link, QAbstractSocket::NetworkLayerProtocol family,
                              const QList<QHostAddress> &servers) const
{
    if (!isLinkName(link))
        return false;
    if (servers.isEmpty())
        return removeIfPresent(filePath(link, family));
    if (!QDir().mkpath(m_directory))
        return false;
    QByteArray content;
    for (const QHostAddress &server : servers) {
        if (server.protocol() != family)
            return false;
        content += server.toString().toLatin1() + '\n';
    }
    QSaveFile file(filePath(link, family));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    return file.commit();
}

QList<QHostAddress> InterfaceDnsStore::read(const QString &link, QAbstractSocket::NetworkLayerProtocol family) const
{
    if (!isLinkName(link))
        return {};
    QFile file(filePath(link, family));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QHostAddress> servers;
    for (const QByteArray &line : file.read(kMaxFileBytes).split('\n')) {
        const QHostAddress server(QString::fromLatin1(line.trimmed()));
        if (server.protocol() == family)
            servers.append(server);
    }
    return servers;
}

bool InterfaceDnsStore::setServers(const QString &link, const QList<QHostAddress> &servers) const
{
    return write(link, QAbstractSocket::IPv4Protocol, servers);
}

QList<QHostAddress> InterfaceDnsStore::servers(const QString &link) const
{
    return read(link, QAbstractSocket::IPv4Protocol);
}

bool InterfaceDnsStore::setIpv6Servers(const QString &link, const QList<QHostAddress> &servers) const
{
    return write(link, QAbstractSocket::IPv6Protocol, servers);
}

QList<QHostAddress> InterfaceDnsStore::ipv6Servers(const QString &link) const
{
    return read(link, QAbstractSocket::IPv6Protocol);
}

bool InterfaceDnsStore::clear(const QString &link) const
{
    if (!isLinkName(link))
        return false;
    const bool ipv4Cleared = removeIfPresent(filePath(link, QAbstractSocket::IPv4Protocol));
    const bool ipv6Cleared = removeIfPresent(filePath(link, QAbstractSocket::IPv6Protocol));
    return ipv4Cleared && ipv6Cleared;
}

} // namespace corvel
