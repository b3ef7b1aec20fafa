/*
 * Keeps the DNS servers of each network link in small text files, one file per address family and
 * one address per line. The public setters and getters only choose the family; write() and read()
 * do the work. An empty list is stored as a missing file, so clearing means deleting. Nothing is
 * cached: each read opens the file again.
 */
#include "platform/network/interfacednsstore.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/network/tunnellink.h"

#if KY_TEST_HOOKS
#include "tests/hooks/testhooks.h"
#endif

namespace corvel {

namespace {

// The most read() takes from one file; content beyond it is ignored.
constexpr qint64 kMaxFileBytes = 4096;

// A file that is already gone counts as success, so clearing twice is no error.
platform::Status removeIfPresent(const QString &path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        return platform::Failure::system("unlink", errno);
    return {};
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

// IPv6 servers of link eth0 go to eth0.dns6, those of other families to eth0.dns. The link name
// enters the path unchecked, so callers must test it with isLinkName() first.
QString InterfaceDnsStore::filePath(const QString &link, QAbstractSocket::NetworkLayerProtocol family) const
{
    const QString suffix = family == QAbstractSocket::IPv6Protocol ? QStringLiteral(".dns6") : QStringLiteral(".dns");
    return m_directory + QLatin1Char('/') + link + suffix;
}

platform::Status InterfaceDnsStore::write(const QString &link, QAbstractSocket::NetworkLayerProtocol family,
                                          const QList<QHostAddress> &servers) const
{
    if (!isLinkName(link))
        return platform::Failure::system("link name", EINVAL);
    if (servers.isEmpty())
        return removeIfPresent(filePath(link, family));
    QByteArray content;
    for (const QHostAddress &server : servers) {
        // The whole list is checked before the disk is touched, so one address of the wrong family
        // leaves the stored file as it was.
        if (server.protocol() != family)
            return platform::Failure::system("server address", EINVAL);
        content += server.toString().toLatin1() + '\n';
    }
    std::error_code made;
    // A folder that already exists is no error, and failures arrive in the error code instead of
    // as an exception.
    std::filesystem::create_directories(QFile::encodeName(m_directory).toStdString(), made);
    if (made)
        return platform::Failure::system("mkdir", made.value());
    // QSaveFile writes to a temporary file and puts it in place on commit, so a reader does not
    // meet a half-written list and a failed write keeps the old file.
    QSaveFile file(filePath(link, family));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return platform::Failure::refused("write " + QFile::encodeName(file.fileName()).toStdString(),
                                          file.errorString().toStdString());
    return {};
}

// A bad link name, a missing file and an unreadable one all give an empty list, so callers cannot
// tell them apart.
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
        // Lines that are not addresses of this family are skipped, including the empty piece that
        // split() leaves after the last newline.
        if (server.protocol() == family)
            servers.append(server);
    }
    return servers;
}

platform::Status InterfaceDnsStore::setServers(const QString &link, const QList<QHostAddress> &servers) const
{
    return write(link, QAbstractSocket::IPv4Protocol, servers);
}

QList<QHostAddress> InterfaceDnsStore::servers(const QString &link) const
{
    return read(link, QAbstractSocket::IPv4Protocol);
}

platform::Status InterfaceDnsStore::setIpv6Servers(const QString &link, const QList<QHostAddress> &servers) const
{
    return write(link, QAbstractSocket::IPv6Protocol, servers);
}

QList<QHostAddress> InterfaceDnsStore::ipv6Servers(const QString &link) const
{
    return read(link, QAbstractSocket::IPv6Protocol);
}

platform::Status InterfaceDnsStore::clear(const QString &link) const
{
    if (!isLinkName(link))
        return platform::Failure::system("link name", EINVAL);
    // Both removals run before either result is looked at, so a failure for IPv4 does not keep the
    // IPv6 file. If both fail, the IPv4 error is returned.
    const platform::Status ipv4Cleared = removeIfPresent(filePath(link, QAbstractSocket::IPv4Protocol));
    const platform::Status ipv6Cleared = removeIfPresent(filePath(link, QAbstractSocket::IPv6Protocol));
    return ipv4Cleared ? ipv6Cleared : ipv4Cleared;
}

} // namespace corvel
