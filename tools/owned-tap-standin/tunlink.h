#pragma once

#include <QString>

// Persistent TUN links of the current network namespace.
namespace tunlink {

bool exists(const QString &name);
// Creates the link, gives it the IPv4 address ("a.b.c.d/n", may be empty) and
// sets it up.
bool create(const QString &name, const QString &address);
bool remove(const QString &name);

} // namespace tunlink
