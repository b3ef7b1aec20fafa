/*
 * Reduces typed or imported text to a bare host or IPv4 subnet and judges whether the result is
 * worth keeping.
 */
#include "client/ui/controllers/siteinput.h"

#include <QRegExp>
#include <QStringList>

#include "common/utils/networkutilities.h"

namespace corvel::site_input {

bool isAddressOrSubnet(const QString &text)
{
    // Compiled once per thread: imports test thousands of hosts.
    thread_local const QRegExp pattern = NetworkUtilities::ipAddressWithSubnetRegExp();
    return pattern.exactMatch(text);
}

QString normalized(const QString &input)
{
    QString site = input;
    for (const char *scheme : { "https://", "http://", "ftp://" })
        site.remove(QLatin1String(scheme), Qt::CaseSensitive);
    if (isAddressOrSubnet(site))
        return site;
    const QStringList parts = site.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.first();
}

bool isValid(const QString &site)
{
    // The length check also keeps overlong text away from the pattern.
    if (site.isEmpty() || site.size() > maxHostLength)
        return false;
    return site.contains(QLatin1Char('.')) || isAddressOrSubnet(site);
}

} // namespace corvel::site_input
