/*
 * Rewrites a text line by line so that all its line endings are the same.
 */
#include "client/config/export/nativeconfigtext.h"

#include <QStringList>

namespace corvel {

QString normalizeNativeConfigText(const QString &text)
{
    QString withoutReturns = text;
    withoutReturns.remove(QLatin1Char('\r'));
    QString normalized;
    normalized.reserve(withoutReturns.size() + 1);
    // An empty text splits into one empty part and gives a single line feed.
    for (const QString &line : withoutReturns.split(QLatin1Char('\n')))
        normalized += line + QLatin1Char('\n');
    return normalized;
}

} // namespace corvel
