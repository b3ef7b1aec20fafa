#pragma once

#include <QString>

// What the settings pages of the messenger proxies do with typed text: the
// answers "still being typed" that keep an error off the page, and the
// clean-ups applied to pasted or typed field text.
namespace corvel::proxyfieldtext {

// The proxy tag: 32 hexadecimal digits.
inline constexpr int kTagHexLength = 32;

bool isValidTag(const QString &tag);
bool isTagTypingIncomplete(const QString &text);
// Trims, drops a leading "0x", and keeps the first run of 32 hex digits or
// else the hex digits found, at most 32.
QString cleanTag(const QString &input);

bool isPublicHostTypingIncomplete(const QString &text);

bool isFakeTlsDomainTypingIncomplete(const QString &text);
bool isFakeTlsDomainInputAllowed(const QString &text);
// The host of a pasted address: scheme, path, user and port go, and so does
// a leading "www." label of a longer name.
QString normalizeFakeTlsDomainInput(const QString &input);
QString sanitizeFakeTlsDomainFieldText(const QString &input);

QString sanitizePublicHostFieldText(const QString &input);
QString sanitizePortFieldText(const QString &input);
QString sanitizeOptionalIpv4FieldText(const QString &input);
// Empty, or an IPv4 address in its four-part form (after trimming).
bool isValidOptionalIpv4(const QString &ip);

// A new proxy secret: 32 lower-case hex digits from the system's
// cryptographic generator, since the secret is what lets a client in.
QString randomSecret();

} // namespace corvel::proxyfieldtext
