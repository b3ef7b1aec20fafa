#pragma once

#include <QByteArray>
#include <QString>

namespace corvel::linktext {

// Base64 as link writers produce it: either alphabet, "=" padding optional,
// stray characters skipped. The bytes are read as UTF-8.
inline QString decodeBase64Text(const QString &text)
{
    QByteArray bytes = text.toLatin1();
    bytes.replace('-', '+').replace('_', '/');
    return QString::fromUtf8(QByteArray::fromBase64(bytes));
}

// "[2001:db8::1]" as some writers put an IPv6 address into a link.
inline QString withoutBrackets(const QString &host)
{
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        return host.mid(1, host.size() - 2);
    return host;
}

} // namespace corvel::linktext
