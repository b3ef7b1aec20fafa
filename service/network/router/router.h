#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>

namespace corvel {

// The routing facade the dispatcher calls: each function forwards to the
// process's LinuxRouter.
class Router : public QObject
{
    Q_OBJECT

public:
    // Makes the process's router on this thread, the service's main thread,
    // before any call: a call that runs on a client connection's thread then
    // finds it there, its objects on the main thread.
    static void prepare();
    static int routeAddList(const QString &gateway, const QStringList &ips);
    static int routeDeleteList(const QString &gateway, const QStringList &ips);
    static bool clearSavedRoutes();
    static bool createTun(const QString &interfaceAlias, const QString &address);
    static bool deleteTun(const QString &interfaceAlias);
    static bool removeLeftoverTunnelRule();
    static bool StopRoutingIpv6();
    static bool StartRoutingIpv6();
    static bool flushDns();
    static void resetIpStack();
    static bool updateResolvers(const QString &interfaceAlias, const QList<QHostAddress> &resolvers);
    static bool restoreResolvers();
};

} // namespace corvel
