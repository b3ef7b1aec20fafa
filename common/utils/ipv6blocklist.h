#pragma once

#include <QStringList>

namespace corvel {

// The IPv6 prefixes that blocking IPv6 routes away, in the order they are
// added: unique local addresses and the global unicast space.
inline const QStringList &ipv6BlockList()
{
    static const QStringList prefixes { QStringLiteral("fc00::/7"), QStringLiteral("2000::/4"),
                                        QStringLiteral("3000::/4") };
    return prefixes;
}

} // namespace corvel
