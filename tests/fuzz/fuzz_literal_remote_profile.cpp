// The profile OpenVPN is handed with each server's name written as the
// addresses it resolved to. The first byte chooses how many addresses each
// name gets (a name may get none), the rest is the profile. For every
// profile the service's check accepts, the rewrite is accepted too, holds at
// most as many servers as the check takes, and names only the profile's own
// literal servers, the addresses given (each name keeping its first) and the
// names given none, each with the port and transport of a server written so.
#include <QHash>
#include <QHostAddress>
#include <QSet>

#include <cstdlib>

#include "client/connection/openvpn/literalremoteprofile.h"
#include "common/openvpn/runnableopenvpnprofile.h"
#include "fuzzsupport.h"

using namespace corvel;

namespace {

bool isLiteral(const QString &host)
{
    return !QHostAddress(host).isNull();
}

QString endpoint(const QString &host, const OpenVpnServer &server)
{
    return QStringLiteral("%1 %2 %3").arg(host).arg(server.port).arg(server.transport);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    if (size < 1)
        return 0;
    const QString profile = kyfuzz::text(data + 1, size - 1);
    const RunnableOpenVpnProfile given = checkRunnableOpenVpnProfile(profile);
    if (!given.accepted())
        return 0;

    // Each name gets 0 to 7 addresses, from a range no profile needs to name.
    unsigned choice = data[0];
    int next = 1;
    QHash<QString, QStringList> addresses;
    QSet<QString> expected;
    for (const OpenVpnServer &server : given.servers) {
        if (isLiteral(server.host)) {
            expected.insert(endpoint(server.host, server));
            continue;
        }
        if (!addresses.contains(server.host)) {
            QStringList list;
            for (unsigned n = choice % 8; n > 0; --n) {
                list.append(QStringLiteral("198.18.%1.%2").arg(next / 250).arg(next % 250 + 1));
                ++next;
            }
            choice = choice * 37 + 11;
            addresses.insert(server.host, list);
        }
        const QStringList list = addresses.value(server.host);
        if (list.isEmpty())
            expected.insert(endpoint(server.host, server));
        for (const QString &address : list)
            expected.insert(endpoint(address, server));
    }

    const QString handed = profileWithLiteralRemotes(profile, addresses);
    const RunnableOpenVpnProfile result = checkRunnableOpenVpnProfile(handed);
    if (!result.accepted() || result.servers.size() > maxRunnableOpenVpnProfileRemotes)
        std::abort();
    QSet<QString> hosts;
    for (const OpenVpnServer &server : result.servers) {
        if (!expected.contains(endpoint(server.host, server)))
            std::abort();
        hosts.insert(server.host);
    }
    for (auto it = addresses.cbegin(); it != addresses.cend(); ++it) {
        if (!it.value().isEmpty() && !hosts.contains(it.value().first()))
            std::abort();
    }
    // Nothing else changes: the same directives in the same order.
    if (result.dnsServers != given.dnsServers)
        std::abort();
    return 0;
}
