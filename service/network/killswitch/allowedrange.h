#pragma once

#include <QString>

namespace corvel {

// An IPv4 address "a.b.c.d" or range "a.b.c.d/n": four groups of one to three
// decimal digits, each at most 255, and a suffix of one or two digits at most
// 32. Nothing else: no spaces, no IPv6, no empty text.
bool isValidAllowedRange(const QString &range);

} // namespace corvel
