#pragma once

#include <QHostAddress>
#include <QList>
#include <QStringList>

#include <optional>

namespace corvel {

// The netsh argument lists that give the interface with this index exactly
// these static resolvers: both families cleared first, then one "add" per
// resolver in order, numbered per family from 1. An empty list only clears.
// nullopt for an index below 1 or a resolver that is no IP address.
std::optional<QList<QStringList>> netshResolverCommands(int interfaceIndex, const QList<QHostAddress> &resolvers);

} // namespace corvel
