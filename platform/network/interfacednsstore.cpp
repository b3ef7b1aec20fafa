#include "platform/network/interfacednsstore.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace corvel {

namespace {

constexpr qint64 kMaxFileBytes = 4096;

} // namespace

InterfaceDnsStore::InterfaceDnsStore(const QString &directory) : m_directory(directory)
{
}

InterfaceDnsStore InterfaceDnsStore::system()
{
    const QString overridden = qEnvironmentVariable("KY_INTERFACE_DNS_DIR");
    return InterfaceDnsStore(overridden.isEmpty() ? QStringLiteral("/run/kestrelyard/interface-dns") : overridden);
}

QString InterfaceDnsStore::filePath(const QUuid &interfaceGuid) const
{
    return m_directory + QLatin1Char('/') + interfaceGuid.toString(QUuid::WithoutBraces) + QStringLiteral(".dns");
}

bool InterfaceDnsStore::setServers(const QUuid &interfaceGuid, const QList<QHostAddress> &servers) const
{
    if (interfaceGuid.isNull() || !QDir().mkpath(m_directory))
        return false;
    QByteArray content;
    for (const QHostAddress &server : servers) {
        if (server.protocol() != QAbstractSocket::IPv4Protocol)
            return false;
        content += server.toString().toLatin1() + '\n';
    }
    QSaveFile file(filePath(interfaceGuid));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    return file.commit();
}

QList<QHostAddress> InterfaceDnsStore::servers(const QUuid &interfaceGuid) const
{
    QFile file(filePath(interfaceGuid));
    if (interfaceGuid.isNull() || !file.open(QIODevice::ReadOnly))
        return {};
    QList<QHostAddress> servers;
    for (const QByteArray &line : file.read(kMaxFileBytes).split('\n')) {
        const QHostAddress server(QString::fromLatin1(line.trimmed()));
        if (server.protocol() == QAbstractSocket::IPv4Protocol)
            servers.append(server);
    }
    return servers;
}

bool InterfaceDnsStore::clear(const QUuid &interfaceGuid) const
{
    const QString path = filePath(interfaceGuid);
    return !QFile::exists(path) || QFile::remove(path);
}

} // namespace corvel
