#include "service/network/router/router.h"

#include "service/network/router/routerwin.h"

namespace corvel {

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
