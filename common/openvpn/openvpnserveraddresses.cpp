/*
 * Turns the servers of a profile into the IPv4 texts to let through. Literal hosts go straight to
 * the list and names go through the given lookup, but both pass one gate that drops duplicates,
 * other families and what exceeds the limit. A name that fails does not stop the others from being
 * resolved.
 */
#include "common/openvpn/openvpnserveraddresses.h"

#include "common/openvpn/openvpnprofilelines.h"

#include <QHostInfo>
#include <QSet>

namespace corvel {

QList<QHostAddress> systemHostLookup(const QString &host)
{
    const QHostInfo info = QHostInfo::fromName(host);
    // A failed lookup looks like an empty answer, which the resolver below reports as an
    // unresolved host.
    return info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>();
}

OpenVpnServerAddresses resolveOpenVpnServerAddresses(const QList<OpenVpnServer> &servers, const HostLookup &lookup)
{
    OpenVpnServerAddresses result;
    QSet<QString> taken;
    QSet<QString> looked;
    const auto take = [&result, &taken](const QHostAddress &address) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol || result.ipv4.size() >= maxOpenVpnServerAddresses)
            return;
        const QString text = address.toString();
        if (!taken.contains(text)) {
            taken.insert(text);
            result.ipv4.append(text);
        }
    };
    for (const OpenVpnServer &server : servers) {
        const QHostAddress literal(server.host);
        if (!literal.isNull()) {
            take(literal);
            continue;
        }
        if (looked.contains(server.host))
            continue;
        looked.insert(server.host);
        bool hasIpv4 = false;
        for (const QHostAddress &address : lookup(server.host)) {
            // An answer no server can have (0.0.0.0, 127.0.0.1, ...) is left out.
            if (address.protocol() == QAbstractSocket::IPv4Protocol && isUsableServerIpv4Text(address.toString())) {
                // Set apart from take, so a name whose addresses are duplicates or beyond the
                // limit still counts as resolved.
                hasIpv4 = true;
                take(address);
            }
        }
        if (!hasIpv4 && result.unresolvedHost.isEmpty())
            result.unresolvedHost = server.host;
    }
    return result;
}

} // namespace corvel
