/*
 * Turns an interface index and a resolver list into netsh argument lists without running anything.
 * Input is checked in full first, then the clearing commands are built, then the adds, so the
 * lists must be run in the order returned.
 */
#include "service/network/dns/netshresolvercommands.h"

namespace corvel {

std::optional<QList<QStringList>> netshResolverCommands(int interfaceIndex, const QList<QHostAddress> &resolvers)
{
    if (interfaceIndex < 1)
        return std::nullopt;
    for (const QHostAddress &resolver : resolvers) {
        if (resolver.protocol() != QAbstractSocket::IPv4Protocol && resolver.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
    }

    // netsh takes the interface index in place of its name here.
    const QString name = QStringLiteral("name=%1").arg(interfaceIndex);
    QList<QStringList> commands;
    // Both families are cleared even when the resolvers are all of one, so no old server of the
    // other stays.
    for (const QString &family : { QStringLiteral("ipv4"), QStringLiteral("ipv6") }) {
        commands.append({ QStringLiteral("interface"), family, QStringLiteral("set"), QStringLiteral("dnsservers"), name,
                          QStringLiteral("source=static"), QStringLiteral("address=none"),
                          QStringLiteral("validate=no") });
    }
    int ipv4Position = 0;
    int ipv6Position = 0;
    for (const QHostAddress &resolver : resolvers) {
        const bool ipv6 = resolver.protocol() == QAbstractSocket::IPv6Protocol;
        const int position = ipv6 ? ++ipv6Position : ++ipv4Position;
        commands.append({ QStringLiteral("interface"), ipv6 ? QStringLiteral("ipv6") : QStringLiteral("ipv4"), QStringLiteral("add"),
                          QStringLiteral("dnsservers"), name, QStringLiteral("address=%1").arg(resolver.toString()),
                          QStringLiteral("index=%1").arg(position), QStringLiteral("validate=no") });
    }
    return commands;
}

} // namespace corvel
