#pragma once

#include <QString>

// The checks of host names and addresses that the settings pages apply to
// what a user types for a server. Each takes the text as given; callers trim
// where their rule says so.
namespace corvel::hostchecks {

// The longest host name DNS can carry.
inline constexpr qsizetype kMaxHostLength = 253;

// A non-empty host of the Xray settings: an IPv4 address in its four-part
// form, any IPv6 address, or a domain name in any case.
bool isValidXrayHost(const QString &host);

// The public host of a messenger proxy: empty, an IPv4 address in its
// four-part form, an IPv6 address that others can reach (not null, loopback
// or "::"), or a domain name in lower case.
bool isValidPublicHost(const QString &host);

// The site whose TLS greeting a messenger proxy imitates: empty, or a domain
// name in any case (never an address) of at most 111 UTF-8 bytes.
bool isValidFakeTlsDomain(const QString &domain);

// Whether the characters typed so far may still become a public host: the
// keystroke filter of the public host field.
bool isPublicHostTypingAllowed(const QString &text);

} // namespace corvel::hostchecks
