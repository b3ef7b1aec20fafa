/*
 * Judges text typed as a server host, both as a finished value and keystroke by keystroke. The two
 * finished host checks share passesHostRule(), which asks QHostAddress what kind of address the
 * text is and then applies the IPv4, IPv6 or domain rule; the caller chooses the IPv6 rule and the
 * case of domains. The keystroke filter stands apart and is looser, because it must let unfinished
 * text through.
 */
#include "client/models/hostchecks.h"

#include <QHostAddress>
#include <QRegExp>
#include <QRegularExpression>
#include <QStringList>

#include "common/utils/networkutilities.h"

namespace corvel::hostchecks {

namespace {

// The match is not anchored by itself, so each pattern brings ^ and, where the whole text counts,
// \z. Unlike $, \z does not accept a trailing newline.
bool matches(const QString &text, const char *pattern)
{
    return QRegularExpression(QLatin1String(pattern)).match(text).hasMatch();
}

bool isDigitsOnly(const QString &text)
{
    return matches(text, R"(^\d+\z)");
}

bool isDomain(const QString &text, Qt::CaseSensitivity caseSensitivity)
{
    QRegExp domain = NetworkUtilities::domainRegExp();
    domain.setCaseSensitivity(caseSensitivity);
    return domain.exactMatch(text);
}

QAbstractSocket::NetworkLayerProtocol addressProtocol(const QString &text)
{
    return QHostAddress(text).protocol();
}

bool isReachableIpv6(const QString &text)
{
    const QHostAddress address(text);
    if (address.isNull() || address.isLoopback())
        return false;
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    for (quint8 byte : bytes.c)
        if (byte != 0)
            return true;
    return false; // "::"
}

// A part of one to three digits worth at most 255.
bool isOctet(const QString &part)
{
    return matches(part, R"(^\d{1,3}\z)") && part.toInt() <= 255;
}

bool startsWithDigitsThenLetter(const QString &part)
{
    return matches(part, R"(^\d+[a-zA-Z])");
}

// "300abc" or "1234abc" can be neither an address part nor, in this field,
// the start of a domain label.
bool hasOversizedNumberBeforeLetters(const QString &part)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^(\d+)([a-zA-Z].*)\z)"));
    const QRegularExpressionMatch match = pattern.match(part);
    if (!match.hasMatch())
        return false;
    const QString digits = match.captured(1);
    // The length is tested first so that a long run of digits never reaches toInt(). "255abc" is
    // not oversized, "256abc" is.
    return digits.size() > 3 || digits.toInt() > 255;
}

// The shape both host rules share: not too long, an IPv4 address only in
// its four-part form, an IPv6 address as the rule says, and otherwise a
// domain name (never digits alone).
bool passesHostRule(const QString &host, bool (*acceptsIpv6)(const QString &), Qt::CaseSensitivity domainCase)
{
    if (host.size() > kMaxHostLength)
        return false;
    switch (addressProtocol(host)) {
    case QAbstractSocket::IPv4Protocol:
        return NetworkUtilities::isIpv4Address(host);
    case QAbstractSocket::IPv6Protocol:
        return acceptsIpv6(host);
    default:
        return !isDigitsOnly(host) && isDomain(host, domainCase);
    }
}

} // namespace

bool isValidXrayHost(const QString &host)
{
    return passesHostRule(host, [](const QString &) { return true; }, Qt::CaseInsensitive);
}

bool isValidPublicHost(const QString &host)
{
    return host.isEmpty() || passesHostRule(host, isReachableIpv6, Qt::CaseSensitive);
}

bool isValidFakeTlsDomain(const QString &domain)
{
    if (domain.isEmpty())
        return true;
    // Any text that QHostAddress can read, IPv4 or IPv6, is refused here before the domain pattern
    // is tried.
    if (domain.size() > kMaxHostLength || addressProtocol(domain) != QAbstractSocket::UnknownNetworkLayerProtocol
        || isDigitsOnly(domain))
        return false;
    // Characters and bytes are limited separately: 112 ASCII letters pass the length test above
    // and fail here.
    return isDomain(domain, Qt::CaseInsensitive) && domain.toUtf8().size() <= 111;
}

bool isPublicHostTypingAllowed(const QString &text)
{
    if (text.size() > kMaxHostLength || !matches(text, R"(^[a-zA-Z0-9.:\-]*\z)"))
        return false;
    if (isDigitsOnly(text) && text.size() > 3)
        return false;
    // Digits and dots alone are decided here: "192.168." may go on, a fourth dot may not. Only the
    // number of digits counts, so "300." still passes.
    if (!text.isEmpty() && matches(text, R"(^[0-9.]+\z)"))
        return matches(text, R"(^(\d{1,3}\.){0,3}\d{0,3}\z)");
    // A colon leaves only IPv6, so a letter past f ends the typing.
    if (text.contains(QLatin1Char(':')) && (!matches(text, R"(^[0-9a-fA-F:.]*\z)") || text.size() > 45))
        return false;

    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() == 2 && isOctet(parts.at(0)) && startsWithDigitsThenLetter(parts.at(1)))
        return false;
    if (parts.size() == 4 && isOctet(parts.at(0)) && isOctet(parts.at(1)) && isOctet(parts.at(2))
        && startsWithDigitsThenLetter(parts.at(3)))
        return false;
    for (const QString &part : parts)
        if (hasOversizedNumberBeforeLetters(part))
            return false;
    return true;
}

} // namespace corvel::hostchecks
