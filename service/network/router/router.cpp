#include "service/network/router/router.h"

#include "service/network/router/routerwin.h"

namespace corvel {

int Router::routeAddList(const QString &gateway, const QStringList &ips)
{
    return RouterWin::Instance().routeAddList(gateway, ips);
}

int Router::routeDeleteList(const QString &gateway, const QStringList &ips)
{
    return RouterWin::Instance().routeDeleteList(gateway, ips);
}

bool Router::clearSavedRoutes()
{
    return RouterWin::Instance().clearSavedRoutes();
}

bool Router::createTun(const QString &interfaceAlias, const QString &address)
{
    return RouterWin::Instance().createTun(interfaceAlias, address);
}

bool Router::deleteTun(const QString &interfaceAlias)
{
    return RouterWin::Instance().deleteTun(interfaceAlias);
}

bool Router::StopRoutingIpv6()
{
    return RouterWin::Instance().StopRoutingIpv6();
}

bool Router::StartRoutingIpv6()
{
    return RouterWin::Instance().StartRoutingIpv6();
}

void Router::resumeLeftSuspension()
{
    RouterWin::Instance().resumeLeftSuspension();
}

bool Router::flushDns()
{
    return RouterWin::Instance().flushDns();
}

void Router::resetIpStack()
{
    RouterWin::Instance().resetIpStack();
}

bool Router::updateResolvers(const QString &interfaceAlias, const QList<QHostAddress> &resolvers)
{
    return RouterWin::Instance().updateResolvers(interfaceAlias, resolvers);
}

bool Router::restoreResolvers()
{
    return RouterWin::Instance().restoreResolvers();
}

} // namespace corvel
