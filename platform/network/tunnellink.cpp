#include "platform/network/tunnellink.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace corvel {

bool isTunLink(const QString &name)
{
    // A link name: at most 15 characters, no path separators, not "." or "..".
    static const QRegularExpression linkName(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-][A-Za-z0-9_.-]{0,14}")));
    if (!linkName.match(name).hasMatch())
        return false;
    // Only a TUN or TAP device has its flags in the link's folder.
    return QFileInfo::exists(QStringLiteral("/sys/class/net/%1/tun_flags").arg(name));
}

} // namespace corvel
