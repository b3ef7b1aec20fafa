#pragma once

#include <QString>

namespace corvel::linktext {

// "[2001:db8::1]" as some writers put an IPv6 address into a link.
inline QString withoutBrackets(const QString &host)
{
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        return host.mid(1, host.size() - 2);
    return host;
}

} // namespace corvel::linktext
