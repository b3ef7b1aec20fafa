#pragma once

#include "tools/owned-tap/guid.h"

#include <string>
#include <string_view>

namespace corvel::ownedtap {

// The GUID the tool's answer and its owner record give a link: a name-based
// (version 5) UUID of the link's name. Only they carry one, for the readers
// that expect it; everything else knows the link by its name.
GuidBytes guidForLinkName(std::string_view name);
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in lower case, as the answer and
// the record write it.
std::string bracedGuidText(const GuidBytes &guid);

} // namespace corvel::ownedtap
