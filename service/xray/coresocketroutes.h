#pragma once

#include <QHostAddress>
#include <QJsonObject>
#include <QString>

#include <functional>

namespace corvel {

class RouteTable;

// Where the proxy core's own sockets leave. The engine cannot bind a socket
// to an interface, so every outbound's sockets carry an own-socket mark
// (which the traffic protection lets through) whose routing mark picks the
// interface: the uplink for an outbound that names none, else the interface
// it names. A rule per routing mark sends marked traffic out of its
// interface, never into the tunnel the core itself feeds.
class CoreSocketRoutes
{
public:
    struct Interface
    {
        quint32 index = 0;
        QHostAddress gateway; // null: on-link
    };

    explicit CoreSocketRoutes(RouteTable &routes) : m_routes(routes) {}

    // Marks every outbound of the configuration and sets up the rules.
    // `named` gives the interface an outbound's socket options name (index 0
    // when unknown). False, with nothing left behind, when an interface is
    // unknown or a rule cannot be made.
    bool apply(QJsonObject &config, const Interface &uplink,
               const std::function<Interface(const QString &name)> &named);
    // Takes back every rule of every routing mark; true once none is left.
    bool clear();

private:
    RouteTable &m_routes;
};

} // namespace corvel
