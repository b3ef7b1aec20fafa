#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvel::platform {

// A GUID in its RFC 4122 byte order (the order its text is written in).
using LinkGuid = std::array<std::uint8_t, 16>;

// The GUID every process derives for a network link of this name: a
// name-based (version 5) UUID of the name, so the tool that makes a link and
// the service that looks it up agree without shared state.
LinkGuid guidForLinkName(std::string_view name);
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in lower case.
std::string bracedGuidText(const LinkGuid &guid);

} // namespace corvel::platform
