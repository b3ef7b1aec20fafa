#pragma once

#include <QString>

namespace corvel {

// The process-wide bookkeeping of the resolver settings: one resolver
// operation at a time, and a link configured by one instance is never
// changed by another. One mutex guards it, never held across a command or a
// system call.
namespace DnsResolverClaims {

// Process-unique, never 0.
quint64 nextInstanceNumber();

// False while another instance's operation runs.
bool beginOperation(quint64 instance);
// Clears the operation owner when it is still `instance`.
void endOperation(quint64 instance);

// Enters `instance` as the owner of the interface; false when another
// instance owns it.
bool claimInterface(const QString &linkName, quint64 instance);
// 0 when nobody owns it.
quint64 interfaceOwner(const QString &linkName);
// Removes the owner entry when it still names `instance`.
void releaseInterface(const QString &linkName, quint64 instance);

} // namespace DnsResolverClaims

} // namespace corvel
