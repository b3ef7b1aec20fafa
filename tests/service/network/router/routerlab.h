#pragma once

#include <QJsonArray>
#include <QString>

#include <memory>

#include "tests/platform/network/testnetworknamespace.h"

namespace corvel {
class InMemoryRouteTable;
}

// A namespace the test thread works in, with the tunnel's gateway 10.8.0.1
// at the far end of a veth pair (in a peer namespace), a second veth pair
// for routes on another interface, and a TUN link. Made once per test
// executable; both namespaces go when the lab does.
class RouterLab
{
public:
    static constexpr const char *kGateway = "10.8.0.1";

    // Empty on success, else why the lab cannot be had.
    QString setUp();
    void tearDown();

    TestNetworkNamespace &space() { return *m_space; }
    QString uplink() const { return m_uplink; }
    QString otherLink() const { return m_otherLink; }
    QString tunLink() const { return m_tunLink; }

    // `ip -j <arguments>` inside the namespace, parsed.
    QJsonArray json(const QStringList &arguments) const;
    // `ip <arguments>` inside the namespace: its standard output.
    QString output(const QStringList &arguments) const;
    // The routes of the main table that carry the service's tag, as
    // "destination device metric", sorted; family: {} or {"-6"}.
    QStringList ownRoutes(const QStringList &family = {}) const;
    bool hasRoute(const QString &destination) const;

    // The same gateway in memory: an uplink "eth0" (index 2, IPv4 metric 25)
    // with the on-link route 10.8.0.0/24.
    static void addMemoryUplink(corvel::InMemoryRouteTable &table);

private:
    std::unique_ptr<TestNetworkNamespace> m_space;
    std::unique_ptr<TestNetworkNamespace> m_peer;
    QString m_uplink;
    QString m_otherLink;
    QString m_tunLink;
};
