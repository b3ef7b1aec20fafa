#include "platform/strongswan/ikeconnectionprofile.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace corvel::platform {

QByteArray IkeConnectionProfile::connectionName(std::uint64_t id)
{
    return "kestrelyard-" + QByteArray::number(quint64(id));
}

bool IkeConnectionProfile::isServerAddress(const QString &host)
{
    if (host.isEmpty() || host.size() > kMaxServerLength)
        return false;
    QHostAddress address;
    if (address.setAddress(host))
        return address.protocol() == QAbstractSocket::IPv4Protocol
               || (address.protocol() == QAbstractSocket::IPv6Protocol && address.scopeId().isEmpty());
    // A DNS name: labels of letters, digits and hyphens. Anything else could
    // be read by charon as a list, a range or a wildcard.
    static const QRegularExpression name(
        QStringLiteral("^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    // A top-level label is never all digits; charon would read such a text
    // as an address range.
    static const QRegularExpression topLevel(QStringLiteral("[A-Za-z][A-Za-z0-9-]*$"));
    const QString last = host.section(QLatin1Char('.'), -1);
    return name.match(host).hasMatch() && topLevel.match(last).capturedStart() == 0;
}

std::optional<ViciMessage> IkeConnectionProfile::loadConnMessage(const QByteArray &name, const QString &server,
                                                                 const IkeClientCredentials &credentials)
{
    if (!isServerAddress(server) || credentials.certificate.isEmpty() || credentials.authorities.isEmpty())
        return std::nullopt;
    ViciMessage child;
    child.addList("esp_proposals", { ikeproposal::kEsp });
    // Everything goes through the tunnel, not only the server itself.
    child.addList("remote_ts", { "0.0.0.0/0", "::/0" });
    child.add("start_action", "none");
    child.add("dpd_action", "clear");
    child.add("close_action", "none");
    ViciMessage children;
    children.addSection(name, child);

    ViciMessage local;
    local.add("auth", "pubkey");
    local.addList("certs", { credentials.certificate });
    ViciMessage remote;
    remote.add("auth", "pubkey");
    remote.add("id", "%any");
    // The server's certificate must chain to one of these, and nothing else.
    remote.addList("cacerts", credentials.authorities);

    ViciMessage connection;
    connection.add("version", "2");
    connection.addList("remote_addrs", { server.toUtf8() });
    connection.addList("vips", { "0.0.0.0", "::" });
    connection.addList("proposals", { ikeproposal::kIke });
    connection.add("dpd_delay", QByteArray::number(kDeadPeerDelaySeconds) + "s");
    // A new connection with the same identities replaces the old one, never stacks a second SA.
    connection.add("unique", "replace");
    connection.add("keyingtries", "1");
    connection.addSection("local", local);
    connection.addSection("remote", remote);
    connection.addSection("children", children);

    ViciMessage message;
    message.addSection(name, connection);
    return message;
}

} // namespace corvel::platform
