/*
 * Picks the given code or the fallback's leading part, so "de-AT" becomes "DE".
 */
#include "common/model/countrycode.h"

namespace corvel {

QString normalizeCountryCode(const QString &code, const QString &fallback)
{
    if (!code.isEmpty())
        return code.toUpper();
    return fallback.section(QLatin1Char('-'), 0, 0).toUpper();
}

} // namespace corvel
