/*
 * Passes each static call on to the single LinuxRouter, which holds the state and does the work.
 * The facade keeps nothing itself, and results come back unchanged. The first call from anywhere
 * creates that object, so prepare has to run before the others for it to belong to the intended
 * thread.
 */
#include "service/network/router/router.h"

#include "service/network/router/linuxrouter.h"

namespace corvel {

void Router::prepare()
{
    // Called for its side effect: the returned reference is dropped, and what matters is that the
    // object now exists on this thread.
    LinuxRouter::Instance();
}

int Router::routeAddList(const QString &gateway, const QStringList &ips)
{
    return LinuxRouter::Instance().routeAddList(gateway, ips);
}

int Router::routeDeleteList(const QString &gateway, const QStringList &ips)
{
    return LinuxRouter::Instance().routeDeleteList(gateway, ips);
}

bool Router::clearSavedRoutes()
{
    return LinuxRouter::Instance().clearSavedRoutes();
}

bool Router::createTun(const QString &interfaceAlias, const QString &address)
{
    return LinuxRouter::Instance().createTun(interfaceAlias, address);
}

bool Router::deleteTun(const QString &interfaceAlias)
{
    return LinuxRouter::Instance().deleteTun(interfaceAlias);
}

bool Router::removeLeftoverTunnelRule()
{
    return LinuxRouter::Instance().removeLeftoverTunnelRule();
}

bool Router::StopRoutingIpv6()
{
    return LinuxRouter::Instance().StopRoutingIpv6();
}

bool Router::StartRoutingIpv6()
{
    return LinuxRouter::Instance().StartRoutingIpv6();
}

bool Router::flushDns()
{
    return LinuxRouter::Instance().flushDns();
}

void Router::resetIpStack()
{
    LinuxRouter::Instance().resetIpStack();
}

bool Router::updateResolvers(const QString &interfaceAlias, const QList<QHostAddress> &resolvers)
{
    return LinuxRouter::Instance().updateResolvers(interfaceAlias, resolvers);
}

bool Router::restoreResolvers()
{
    return LinuxRouter::Instance().restoreResolvers();
}

} // namespace corvel
