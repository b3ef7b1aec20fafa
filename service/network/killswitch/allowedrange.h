#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace corvel {

// An IPv4 address "a.b.c.d" or range "a.b.c.d/n": four groups of one to three
// decimal digits, each at most 255 and without a leading zero, and a suffix
// of one or two digits at most 32, also without a leading zero. Nothing
// else: no spaces, no line end, no IPv6, no empty text.
bool isValidAllowedRange(const QString &range);

// The prefix length of a valid range (32 for a bare address); none otherwise.
std::optional<int> allowedRangePrefix(const QString &range);

// One host written as a bare address of that syntax, which is unicast: not
// "this network" (0.0.0.0/8), multicast, reserved or broadcast (224.0.0.0
// and above).
bool isUnicastIpv4Address(const QString &text);

// The first and last address of a valid range (host bits of the address
// ignored); none otherwise.
std::optional<std::pair<quint32, quint32>> allowedRangeSpan(const QString &range);

} // namespace corvel
