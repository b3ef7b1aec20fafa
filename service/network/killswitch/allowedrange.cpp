#include "service/network/killswitch/allowedrange.h"

#include <QRegularExpression>
#include <QStringList>

namespace corvel {

bool isValidAllowedRange(const QString &range)
{
    static const QRegularExpression syntax(
            QStringLiteral("^[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}(/[0-9]{1,2})?$"));
    if (!syntax.match(range).hasMatch())
        return false;
    const QStringList parts = range.split(u'/');
    for (const QString &group : parts.first().split(u'.')) {
        if (group.toInt() > 255)
            return false;
    }
    return parts.size() == 1 || parts.last().toInt() <= 32;
}

} // namespace corvel
