#include "service/network/killswitch/allowedrange.h"

#include <QRegularExpression>
#include <QStringList>

namespace corvel {

namespace {

// One decimal group without a leading zero: other parsers read "010" as
// octal, so such a text means two different ranges to two readers.
#define KY_DECIMAL_GROUP "(?:0|[1-9][0-9]{0,2})"

} // namespace

bool isValidAllowedRange(const QString &range)
{
    // The whole text, to its very end: a trailing line end or NUL is refused.
    static const QRegularExpression syntax(QRegularExpression::anchoredPattern(QStringLiteral(
            KY_DECIMAL_GROUP "\\." KY_DECIMAL_GROUP "\\." KY_DECIMAL_GROUP "\\." KY_DECIMAL_GROUP
                             "(?:/(?:0|[1-9][0-9]?))?")));
    if (!syntax.match(range).hasMatch())
        return false;
    const QStringList parts = range.split(u'/');
    for (const QString &group : parts.first().split(u'.')) {
        if (group.toInt() > 255)
            return false;
    }
    return parts.size() == 1 || parts.last().toInt() <= 32;
}

std::optional<int> allowedRangePrefix(const QString &range)
{
    if (!isValidAllowedRange(range))
        return std::nullopt;
    const qsizetype slash = range.indexOf(u'/');
    return slash < 0 ? 32 : range.mid(slash + 1).toInt();
}

std::optional<std::pair<quint32, quint32>> allowedRangeSpan(const QString &range)
{
    const std::optional<int> prefix = allowedRangePrefix(range);
    if (!prefix)
        return std::nullopt;
    quint32 address = 0;
    for (const QString &group : range.section(u'/', 0, 0).split(u'.'))
        address = (address << 8) | quint32(group.toUInt());
    const quint32 hostBits = *prefix == 0 ? ~quint32(0) : (quint32(1) << (32 - *prefix)) - 1;
    return std::make_pair(address & ~hostBits, address | hostBits);
}

bool isUnicastIpv4Address(const QString &text)
{
    if (text.contains(u'/'))
        return false;
    const std::optional<std::pair<quint32, quint32>> span = allowedRangeSpan(text);
    if (!span)
        return false;
    const quint32 firstOctet = span->first >> 24;
    return firstOctet != 0 && firstOctet < 224;
}

#undef KY_DECIMAL_GROUP

} // namespace corvel
