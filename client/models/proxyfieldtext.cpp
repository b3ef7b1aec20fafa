/*
 * Checks, cleans and generates the text of proxy settings fields. Validity checks judge finished
 * text, typing checks tell unfinished text from wrong text, and sanitizers drop characters a field
 * cannot hold, without promising a valid result. Nothing is kept between calls except the compiled
 * patterns.
 */
#include "client/models/proxyfieldtext.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

#include "client/models/hostchecks.h"
#include "common/utils/networkutilities.h"

namespace corvel::proxyfieldtext {

namespace {

// Finds the pattern anywhere in the text, so a check of the whole text must pass an anchored
// pattern.
bool matches(const QString &text, const QRegularExpression &pattern)
{
    return pattern.match(text).hasMatch();
}

// Spelled out because QChar's own letter and digit tests also accept characters outside ASCII.
bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The characters of `input` that `keep` accepts, in order, at most `limit`.
template<typename Keep>
QString keepOnly(const QString &input, qsizetype limit, Keep keep)
{
    QString kept;
    for (QChar c : input) {
        // The limit counts kept characters, not those read: with a limit of 5, "80-80-1" still
        // gives "80801".
        if (kept.size() >= limit)
            break;
        if (keep(c))
            kept.append(c);
    }
    return kept;
}

bool startsWithIgnoringCase(const QString &text, const char *prefix)
{
    return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

} // namespace

bool isValidTag(const QString &tag)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9a-fA-F]{%1})").arg(kTagHexLength)));
    // The tag is optional, so empty passes. Nothing is trimmed here, and a space around the digits
    // makes the tag invalid.
    return tag.isEmpty() || matches(tag, pattern);
}

bool isTagTypingIncomplete(const QString &text)
{
    static const QRegularExpression hexOnly(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F]*")));
    const QString tag = text.trimmed();
    // Too short but all hex can still become a tag; a wrong character or a full length cannot be
    // called unfinished.
    return tag.isEmpty() || (tag.size() < kTagHexLength && matches(tag, hexOnly));
}

QString cleanTag(const QString &input)
{
    // Left unanchored on purpose: it picks a full-length tag out of surrounding text and takes the
    // first digits of a longer run.
    static const QRegularExpression fullRun(QStringLiteral("([0-9a-fA-F]{%1})").arg(kTagHexLength));
    QString tag = input.trimmed();
    if (startsWithIgnoringCase(tag, "0x"))
        tag = tag.mid(2).trimmed();
    const QRegularExpressionMatch run = fullRun.match(tag);
    if (run.hasMatch())
        return run.captured(1);
    // With no full run, the scattered hex digits are joined, so "ab-cd" gives "abcd". The result
    // may be too short to be valid.
    return keepOnly(tag, kTagHexLength, isHexDigit);
}

bool isPublicHostTypingIncomplete(const QString &text)
{
    static const QRegularExpression digitsAndDots(QRegularExpression::anchoredPattern(QStringLiteral("[0-9.]+")));
    const QString host = text.trimmed();
    if (hostchecks::isValidPublicHost(host))
        return false;
    if (matches(host, digitsAndDots)) {
        const QStringList parts = host.split(QLatin1Char('.'));
        const bool complete = !host.endsWith(QLatin1Char('.')) && parts.size() >= 4 && !parts.contains(QString());
        return !complete;
    }
    if (host.contains(QLatin1Char(':'))) {
        if (host.contains(QLatin1String(":::")))
            return false;
        // Comes before the address test, so "fe80::" counts as unfinished although it already
        // parses as an address.
        if (host.endsWith(QLatin1Char(':')))
            return true;
        // A whole address that the check refused ("::1") is wrong, not unfinished.
        if (QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol)
            return false;
        // Up to six colons without "::" may still grow into eight groups, as "2001:db8" can.
        return !host.contains(QLatin1String("::")) && host.count(QLatin1Char(':')) < 7
            && !host.contains(QLatin1Char('.'));
    }
    // A name without a dot, such as "example", may still get its ending; one with a dot has
    // already failed the check above.
    return !host.contains(QLatin1Char('.'));
}

bool isFakeTlsDomainTypingIncomplete(const QString &text)
{
    static const QRegularExpression domainCharacters(QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9.-]*")));
    const QString domain = text.trimmed();
    if (domain.isEmpty())
        return true;
    if (hostchecks::isValidFakeTlsDomain(domain))
        return false;
    // None of these can become part of a domain by typing on, so they mean wrong, not unfinished.
    for (const char *never : { "/", ":", "@", " ", ".." })
        if (domain.contains(QLatin1String(never)))
            return false;
    if (domain.contains(QLatin1Char('.')) && !domain.endsWith(QLatin1Char('.')))
        return matches(domain, domainCharacters);
    return true;
}

bool isFakeTlsDomainInputAllowed(const QString &text)
{
    static const QRegularExpression domainCharacters(QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9.-]*")));
    return text.size() <= hostchecks::kMaxHostLength && matches(text, domainCharacters);
}

QString normalizeFakeTlsDomainInput(const QString &input)
{
    QString domain = input.trimmed();
    if (startsWithIgnoringCase(domain, "https://"))
        domain = domain.mid(8);
    else if (startsWithIgnoringCase(domain, "http://"))
        domain = domain.mid(7);
    domain = domain.section(QLatin1Char('/'), 0, 0);
    const qsizetype at = domain.indexOf(QLatin1Char('@'));
    if (at >= 0)
        domain = domain.mid(at + 1);
    domain = domain.section(QLatin1Char(':'), 0, 0);
    if (startsWithIgnoringCase(domain, "www.") && domain.mid(4).contains(QLatin1Char('.')))
        domain = domain.mid(4);
    return domain.trimmed();
}

QString sanitizeFakeTlsDomainFieldText(const QString &input)
{
    // Normalizing must precede filtering: without ":" and "/" the scheme would merge into the
    // name, as in "httpsexample.com".
    return keepOnly(normalizeFakeTlsDomainInput(input), hostchecks::kMaxHostLength, [](QChar c) {
        return isAsciiLetterOrDigit(c) || c == u'-' || c == u'.';
    });
}

QString sanitizePublicHostFieldText(const QString &input)
{
    return keepOnly(input, hostchecks::kMaxHostLength, [](QChar c) {
        return isAsciiLetterOrDigit(c) || c == u'-' || c == u'.' || c == u':';
    });
}

QString sanitizePortFieldText(const QString &input)
{
    // Five digits are enough for 65535, but the range is not checked: "99999" passes.
    return keepOnly(input, 5, [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString sanitizeOptionalIpv4FieldText(const QString &input)
{
    return keepOnly(input, 15, [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'.'; });
}

bool isValidOptionalIpv4(const QString &ip)
{
    const QString address = ip.trimmed();
    return address.isEmpty() || NetworkUtilities::isIpv4Address(address);
}

QString randomSecret()
{
    QString secret;
    secret.reserve(kTagHexLength);
    // Each round keeps the top 8 bits of a random 32-bit number and writes them as two hex digits,
    // 7 as "07". The padding keeps the length at 16 × 2 = 32 characters.
    for (int i = 0; i < 16; ++i)
        secret += QStringLiteral("%1").arg(QRandomGenerator::system()->generate() >> 24, 2, 16, QLatin1Char('0'));
    return secret;
}

} // namespace corvel::proxyfieldtext
