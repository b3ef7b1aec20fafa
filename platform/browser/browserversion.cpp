/*
 * Compares dotted version texts number by number, after parseVersion has turned each into four
 * integers.
 */
#include "platform/browser/browserversion.h"

#include <QList>

#include <array>

namespace corvel::platform {

namespace {

using VersionParts = std::array<quint32, 4>;

std::optional<VersionParts> parseVersion(QStringView text)
{
    const qsizetype blank = text.indexOf(u' ');
    // Text after the first blank is ignored: "120.0.1 beta" reads as 120.0.1.
    if (blank >= 0)
        text = text.left(blank);
    const QList<QStringView> parts = text.split(u'.');
    if (text.isEmpty() || parts.size() > 4)
        return std::nullopt;
    VersionParts version {};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QStringView part = parts.at(i);
        // Digits only: no sign, no blanks, nothing a number parser would forgive.
        if (part.isEmpty() || part.size() > 9
            || !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return std::nullopt;
        // Nine digits reach at most 999999999, which fits quint32.
        version[std::size_t(i)] = part.toUInt();
    }
    return version;
}

} // namespace

std::optional<int> compareBrowserVersions(QStringView a, QStringView b)
{
    const std::optional<VersionParts> left = parseVersion(a);
    const std::optional<VersionParts> right = parseVersion(b);
    if (!left || !right)
        return std::nullopt;
    if (*left == *right)
        return 0;
    // Arrays compare from the first part on, as numbers: 1.10 is newer than 1.9.
    return *left < *right ? -1 : 1;
}

} // namespace corvel::platform
