#pragma once

#include "tools/owned-tap/adapterscan.h"
#include "tools/owned-tap/ownedtapmachine.h"

#include <optional>
#include <string>

namespace corvel::ownedtap {

// The first owned-link name ("kytap0000" on) that no link holds and that
// the record does not list among the links there were before it; none when
// all are taken.
std::optional<std::string> freeOwnedLinkName(const std::vector<AdapterEntry> &entries, const OwnerRecord &record);

// Makes the owned link of a Preparing record that names none yet: the record
// is stamped with the link's name first ("record-stamped"), then the link is
// made carrying the owned name as its alias and the lease as a further name
// ("device-registered"). Raises "create-owned-adapter", with the kernel's
// refusal where there was one.
void createOwnedLink(const OwnedTapMachine &machine, OwnerRecord &record, const std::vector<AdapterEntry> &entries);

} // namespace corvel::ownedtap
