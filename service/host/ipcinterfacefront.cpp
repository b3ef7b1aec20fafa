#include "service/host/ipcinterfacefront.h"

#include "service/ipc/ipcserver.h"

namespace corvel {

IpcInterfaceFront::IpcInterfaceFront(IpcServer *dispatcher, quint32 peerUserId, QObject *parent)
    : IpcInterfaceSource(parent)
    , target(dispatcher)
    , userId(peerUserId)
{
    connect(dispatcher, &IpcInterfaceSource::connectionLose, this, &IpcInterfaceSource::connectionLose);
    connect(dispatcher, &IpcInterfaceSource::networkChanged, this, &IpcInterfaceSource::networkChanged);
    connect(dispatcher, &IpcInterfaceSource::wakeup, this, &IpcInterfaceSource::wakeup);
}

int IpcInterfaceFront::createPrivilegedProcess()
{
    return target->createPrivilegedProcess(userId);
}

int IpcInterfaceFront::routeAddList(const QString &gw, const QStringList &ips)
{
    return target->routeAddList(gw, ips);
}

bool IpcInterfaceFront::clearSavedRoutes()
{
    return target->clearSavedRoutes();
}

bool IpcInterfaceFront::routeDeleteList(const QString &gw, const QStringList &ip)
{
    return target->routeDeleteList(gw, ip);
}

bool IpcInterfaceFront::flushDns()
{
    return target->flushDns();
}

void IpcInterfaceFront::resetIpStack()
{
    target->resetIpStack();
}

bool IpcInterfaceFront::checkAndInstallDriver()
{
    return target->checkAndInstallDriver();
}

QStringList IpcInterfaceFront::getTapList()
{
    return target->getTapList();
}

bool IpcInterfaceFront::releaseOwnedOpenVpnAdapter(const QString &expectedGuid)
{
    return target->releaseOwnedOpenVpnAdapter(expectedGuid);
}

QVariantMap IpcInterfaceFront::ownedOpenVpnAdapterState()
{
    return target->ownedOpenVpnAdapterState();
}

QVariantMap IpcInterfaceFront::prepareOwnedOpenVpnAdapter()
{
    return target->prepareOwnedOpenVpnAdapter();
}

bool IpcInterfaceFront::releaseOwnedOpenVpnAdapterLease(const QString &leaseId)
{
    return target->releaseOwnedOpenVpnAdapterLease(leaseId);
}

void IpcInterfaceFront::cleanUp()
{
    target->cleanUp();
}

void IpcInterfaceFront::setLogsEnabled(bool enabled)
{
    target->setLogsEnabled(enabled);
}

void IpcInterfaceFront::clearLogs()
{
    target->clearLogs();
}

bool IpcInterfaceFront::createTun(const QString &dev, const QString &subnet)
{
    return target->createTun(dev, subnet, userId);
}

bool IpcInterfaceFront::deleteTun(const QString &dev)
{
    return target->deleteTun(dev);
}

bool IpcInterfaceFront::StartRoutingIpv6()
{
    return target->StartRoutingIpv6();
}

bool IpcInterfaceFront::StopRoutingIpv6()
{
    return target->StopRoutingIpv6();
}

bool IpcInterfaceFront::disableKillSwitch()
{
    return target->disableKillSwitch();
}

bool IpcInterfaceFront::disableAllTraffic()
{
    return target->disableAllTraffic();
}

bool IpcInterfaceFront::refreshKillSwitch(bool enabled)
{
    return target->refreshKillSwitch(enabled);
}

bool IpcInterfaceFront::addKillSwitchAllowedRange(const QStringList &ranges)
{
    return target->addKillSwitchAllowedRange(ranges);
}

bool IpcInterfaceFront::resetKillSwitchAllowedRange(const QStringList &ranges)
{
    return target->resetKillSwitchAllowedRange(ranges);
}

bool IpcInterfaceFront::enablePeerTraffic(const QJsonObject &configStr)
{
    return target->enablePeerTraffic(configStr);
}

bool IpcInterfaceFront::enableKillSwitch(const QJsonObject &excludeAddr, int vpnAdapterIndex)
{
    return target->enableKillSwitch(excludeAddr, vpnAdapterIndex);
}

bool IpcInterfaceFront::updateResolvers(const QString &ifname, const QList<QHostAddress> &resolvers)
{
    return target->updateResolvers(ifname, resolvers);
}

bool IpcInterfaceFront::restoreResolvers()
{
    return target->restoreResolvers();
}

bool IpcInterfaceFront::xrayStart(const QString &config)
{
    return target->xrayStart(config);
}

bool IpcInterfaceFront::xrayStop()
{
    return target->xrayStop();
}

bool IpcInterfaceFront::startNetworkCheck(const QString &serverIpv4Gateway, const QString &deviceIpv4Address)
{
    return target->startNetworkCheck(serverIpv4Gateway, deviceIpv4Address);
}

bool IpcInterfaceFront::stopNetworkCheck()
{
    return target->stopNetworkCheck();
}

} // namespace corvel
