#pragma once

#include <QString>

namespace corvel {

// The canonical (ASCII, lower-case, no trailing dot) form of a DNS host name,
// or an empty string when the text is not an acceptable host name. IP
// literals are refused: they are not host names.
QString normalizeHostName(const QString &host);

// Whether a resolver reads the host as an IPv4 address (its last label is a
// number, decimal, octal or hexadecimal) written in another form than four
// dotted decimal parts without leading zeros: "010.0.0.1", "3405803783",
// "0xcb.0.113.9", "10.1", "203.0.113.8.". Readers disagree on such forms (an
// URL parser reads "010" as 8, others as 10 or as a name), so a server
// written so is not one address.
bool isNonCanonicalIpv4Host(const QString &host);

} // namespace corvel
