/*
 * Holds the process's one gateway transport behind a mutex and hands it out as shared ownership,
 * so a replaced transport lives on until its last holder releases it.
 */
#include "client/account/gateway/gatewaytransport.h"

#include <QMutex>

namespace corvel {

namespace {

QMutex transportMutex;
std::shared_ptr<GatewayTransport> currentTransport;

} // namespace

std::shared_ptr<GatewayTransport> installedGatewayTransport()
{
    QMutexLocker lock(&transportMutex);
    return currentTransport;
}

std::shared_ptr<GatewayTransport> installGatewayTransport(std::shared_ptr<GatewayTransport> transport)
{
    QMutexLocker lock(&transportMutex);
    std::swap(currentTransport, transport);
    return transport;
}

} // namespace corvel
