#include "platform/strongswan/ikeconnectionprofile.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace corvel::platform {

QByteArray IkeConnectionProfile::connectionName(const QString &entryName)
{
    QByteArray name = "kestrelyard-";
    for (const QChar c : entryName.left(64))
        name.append(c.isLetterOrNumber() && c.unicode() < 128 ? char(c.toLatin1()) : '-');
    return name;
}

bool IkeConnectionProfile::isServerAddress(const QString &host)
{
    if (host.isEmpty() || host.size() > RemoteAccessEntry::kMaxPhoneNumberLength)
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

bool IkeConnectionProfile::isDialable(const RemoteAccessEntry &entry)
{
    using namespace entryvalue;
    return entry.type == kTypeVpn && entry.vpnStrategy == kStrategyIkev2Only
           && (entry.options2 & kOption2RequireMachineCertificates) != 0
           && (entry.netProtocols & kNetProtocolsIpAndIpv6) != 0 && isServerAddress(entry.localPhoneNumber);
}

std::optional<ViciMessage> IkeConnectionProfile::loadConnMessage(const QString &entryName,
                                                                 const RemoteAccessEntry &entry,
                                                                 const IkeClientCredentials &credentials)
{
    if (!isDialable(entry) || credentials.certificate.isEmpty() || credentials.authorities.isEmpty())
        return std::nullopt;
    using namespace entryvalue;
    const bool ipv4 = entry.netProtocols & 4;
    const bool ipv6 = entry.netProtocols & 8;
    QList<QByteArray> virtualAddresses;
    QList<QByteArray> remoteSelectors;
    if (ipv4) {
        virtualAddresses << "0.0.0.0";
        remoteSelectors << "0.0.0.0/0";
    }
    if (ipv6) {
        virtualAddresses << "::";
        remoteSelectors << "::/0";
    }

    const QByteArray name = connectionName(entryName);
    ViciMessage child;
    child.addList("esp_proposals", { ikeproposal::kEsp });
    // Without the default route only the server itself is reached through
    // the tunnel, as charon's own default selector has it.
    if (entry.options & kOptionRemoteDefaultGateway)
        child.addList("remote_ts", remoteSelectors);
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
    connection.addList("remote_addrs", { entry.localPhoneNumber.toUtf8() });
    connection.addList("vips", virtualAddresses);
    connection.addList("proposals", { ikeproposal::kIke });
    connection.add("dpd_delay", QByteArray::number(kDeadPeerDelaySeconds) + "s");
    // A second dial replaces the first, never stacks a second SA.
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
