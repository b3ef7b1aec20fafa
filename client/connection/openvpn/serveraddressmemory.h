#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include "common/openvpn/openvpnserveraddresses.h"

namespace corvel {

// The IPv4 addresses each server name last resolved to, kept in memory for
// the client's life. While the kill switch holds its block after a loss the
// user did not ask for, every lookup is blocked: the addresses remembered
// from the last answer let the client connect again. Never written to disk.
class ServerAddressMemory
{
public:
    // The most names remembered; past it the longest-held goes.
    static constexpr qsizetype kMaxNames = 64;

    explicit ServerAddressMemory(HostLookup lookup = systemHostLookup);

    // The name's IPv4 addresses, each once in the resolver's order, as the
    // lookup answers now; when it answers none, those of its last answer
    // that had some; none for a name never answered. An address no server
    // can have (unspecified, loopback, multicast, broadcast, link-local:
    // isUsableServerIpv4Text) is left out, as if not answered. At most
    // maxOpenVpnServerAddresses. Thread-safe.
    QStringList addressesOf(const QString &host);

private:
    HostLookup m_lookup;
    QMutex m_mutex;
    QHash<QString, QStringList> m_lastAnswers;
    QStringList m_namesByAge; // oldest first
};

} // namespace corvel
