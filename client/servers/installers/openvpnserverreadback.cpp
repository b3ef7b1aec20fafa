/*
 * Turns the text of a server.conf into a set of directive names and a map of their arguments, then
 * copies the known ones into the server settings. Subnet, cipher and hash keep their old value
 * when absent, while the two flags are always overwritten, so a missing directive switches its
 * flag off.
 */
#include "client/servers/installers/openvpnserverreadback.h"

#include <QMap>
#include <QSet>
#include <QStringList>

namespace corvel {

void applyOpenVpnServerConf(const QString &text, OpenVpnServerConfig &server)
{
    QMap<QString, QString> values;
    QSet<QString> directives;
    for (const QString &rawLine : text.split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        const QStringList parts = line.split(u' ');
        directives.insert(parts.first());
        // A bare directive enters only the set, so a later "cipher" without an argument does not
        // erase an earlier one's value.
        if (parts.size() >= 2)
            values.insert(parts.first(), parts.mid(1).join(u' '));
    }

    const QString subnet = values.value(QStringLiteral("server"));
    if (!subnet.isEmpty())
        server.subnetAddress = subnet.section(u' ', 0, 0);
    server.ncpDisable = directives.contains(QStringLiteral("ncp-disable"));
    // The key may also sit inline in the file, as a <tls-auth> block.
    server.tlsAuth = directives.contains(QStringLiteral("tls-auth")) || directives.contains(QStringLiteral("<tls-auth>"));
    const QString cipher = values.value(QStringLiteral("cipher"));
    if (!cipher.isEmpty())
        server.cipher = cipher;
    const QString hash = values.value(QStringLiteral("auth"));
    if (!hash.isEmpty())
        server.hash = hash;
}

} // namespace corvel
