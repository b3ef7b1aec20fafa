#pragma once

#include <QString>

namespace corvel::site_input {

// The longest host name the resolver takes; longer texts are never a site.
inline constexpr qsizetype maxHostLength = 253;

// An IPv4 address, optionally with a prefix length from 0 to 32, and nothing else.
bool isAddressOrSubnet(const QString &text);

// What the user typed or a file held, as the site to keep: the schemes
// "https://", "http://" and "ftp://" removed (as written, in lower case), an
// address or subnet as it is, else the host before the first "/".
QString normalized(const QString &input);

// A normalised site worth keeping: an address or subnet, or a name with a
// dot no longer than a host name can be.
bool isValid(const QString &site);

} // namespace corvel::site_input
