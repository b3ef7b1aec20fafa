#include "service/ipc/ipcserver.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaEnum>
#include <QRemoteObjectHost>
#include <QTimer>

#include <algorithm>

#include "platform/installation/installationlayout.h"
#include "platform/installation/runtimefolder.h"
#include "platform/system/peeridentity.h"
#include "service/host/pipepeercheck.h"
#include "service/ipc/boundedmessagedevice.h"
#include "service/ipc/ownedtapadaptercontrol.h"
#include "service/ipc/servicelogcontrol.h"
#include "service/network/control/networkcontrol.h"
#include "service/xray/xray.h"

namespace corvel {

IpcServer::IpcServer(IpcServerWorkers workers, QObject *parent)
    : IpcInterfaceSource(parent)
    , workers(std::move(workers))
{
    if (!this->workers.peerIdentity)
        this->workers.peerIdentity = &PeerIdentity::system();
    if (this->workers.clientImagePath.isEmpty())
        this->workers.clientImagePath = pipeClientImagePath();
    if (!this->workers.xray)
        this->workers.xray = &Xray::instance();
    OwnedTapAdapterControl *ownedTap = this->workers.ownedTap;
    if (!this->workers.processEnvironment.ownedTapAdapterList && ownedTap)
        this->workers.processEnvironment.ownedTapAdapterList = [ownedTap] { return ownedTap->ownedTapAdapterList(); };
    connect(this->workers.network, &NetworkControl::connectionLose, this, &IpcInterfaceSource::connectionLose);
}

IpcServer::~IpcServer()
{
    confirmedStoppedProcesses.clear();
    // Hosts go before the processes they publish, listeners and their sockets last.
    for (ProcessDescriptor &descriptor : processes)
        descriptor.host.reset();
    processes.clear();
}

QString IpcServer::processPipeName(int number)
{
    return InstallationLayout::processSocketPath(number);
}

int IpcServer::createPrivilegedProcess()
{
    return -1;
}

int IpcServer::createPrivilegedProcess(quint32 clientUserId)
{
    if (shuttingDown)
        return -1;
    if (processesOf(clientUserId) >= workers.limits.processesPerUser) {
        qWarning() << "Refusing a privileged process: the user holds as many as it may";
        return -1;
    }
    // Spent whatever happens next: numbers are never reused.
    const int number = ++processCounter;

    ProcessDescriptor descriptor;
    descriptor.host = std::make_shared<QRemoteObjectHost>();
    descriptor.process = std::make_shared<IpcServerProcess>(workers.processEnvironment);
    descriptor.listener = std::make_shared<QLocalServer>();
    descriptor.ownerUserId = clientUserId;
    // The files its client names are opened with that user's rights.
    descriptor.process->setCaller(CallerIdentity::ofUser(clientUserId));

    descriptor.listener->setSocketOptions(QLocalServer::WorldAccessOption);
    // The folder is the service's own; whatever lies at the socket's place
    // (a previous run's socket, or anything else) is not this process's.
    const QString path = processPipeName(number);
    QString folderError;
    if (!RuntimeFolder::prepare(QFileInfo(path).absolutePath(), &folderError)) {
        qDebug().noquote() << QStringLiteral("Unable to start the server: %1.").arg(folderError);
        return -1;
    }
    QLocalServer::removeServer(path);
    if (!descriptor.listener->listen(path)) {
        qDebug().noquote() << QStringLiteral("Unable to start the server: %1.").arg(descriptor.listener->errorString());
        return -1;
    }

    connect(descriptor.listener.get(), &QLocalServer::newConnection, this, [this, number] { acceptConnections(number); });
    connect(descriptor.host.get(), &QRemoteObjectHost::error, this, [](QRemoteObjectNode::ErrorCode code) {
        qDebug().noquote() << "QRemoteObjectHost::error"
                           << QMetaEnum::fromType<QRemoteObjectNode::ErrorCode>().valueToKey(code);
    });
    connect(descriptor.host.get(), &QObject::destroyed, this, [] { qDebug() << "QRemoteObjectHost::destroyed"; });
    // A process whose child ended and whose client left is released.
    connect(descriptor.process.get(), &IpcProcessInterfaceSource::finished, this, [this, number] { scheduleRelease(number); });
    connect(descriptor.process.get(), &IpcProcessInterfaceSource::errorOccurred, this, [this, number] { scheduleRelease(number); });

    processes.insert(number, descriptor);
    QTimer::singleShot(workers.limits.processConnectWaitMs, this, [this, number] { releaseIfNeverConnected(number); });
    return number;
}

int IpcServer::processesOf(quint32 userId) const
{
    return int(std::count_if(processes.cbegin(), processes.cend(),
                             [userId](const ProcessDescriptor &descriptor) { return descriptor.ownerUserId == userId; }));
}

// The client asks for the pipe and connects at once; one left unused only
// holds a listener.
void IpcServer::releaseIfNeverConnected(int number)
{
    const auto found = processes.find(number);
    if (found == processes.end() || found.value().everConnected)
        return;
    qDebug() << "Releasing a privileged process pipe that no client connected to";
    found.value().host.reset();
    found.value().listener.reset();
    processes.erase(found);
    confirmedStoppedProcesses.remove(number);
}

void IpcServer::acceptConnections(int number)
{
    qDebug() << "IpcServer new connection";
    const auto found = processes.find(number);
    if (found == processes.end())
        return;
    ProcessDescriptor &descriptor = found.value();
    while (QLocalSocket *socket = descriptor.listener->nextPendingConnection()) {
        const qintptr fd = socket->socketDescriptor();
        const std::optional<quint32> userId = workers.peerIdentity->clientUserId(fd);
        // The client program, and only one run by the user that created the process.
        if (!verifyPipeClient(fd, workers.clientImagePath, *workers.peerIdentity) || !userId
            || *userId != descriptor.ownerUserId) {
            qWarning() << "Rejected unauthorized Windows privileged-process client";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (descriptor.connectedPeers >= workers.limits.connectionsPerProcessPipe) {
            qWarning() << "Refusing a privileged-process client: the pipe has as many connections as it may";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++descriptor.connectedPeers;
        descriptor.everConnected = true;
        auto *device = new BoundedMessageDevice(socket, workers.limits.maxProcessMessageBytes, descriptor.listener.get());
        connect(device, &BoundedMessageDevice::disconnected, this, [this, number] { peerGone(number); });
        descriptor.host->addHostSideConnection(device);
        // Published once; later clients of the pipe find it on the same host.
        if (!descriptor.published)
            descriptor.published = descriptor.host->enableRemoting(descriptor.process.get());
    }
}

// The host keeps writing to its connections until it ends: a socket goes with
// its listener, after the host.
void IpcServer::peerGone(int number)
{
    const auto found = processes.find(number);
    if (found == processes.end())
        return;
    --found.value().connectedPeers;
    scheduleRelease(number);
}

void IpcServer::scheduleRelease(int number)
{
    QTimer::singleShot(0, this, [this, number] { releaseIfDone(number); });
}

void IpcServer::releaseIfDone(int number)
{
    const auto found = processes.find(number);
    if (found == processes.end())
        return;
    ProcessDescriptor &descriptor = found.value();
    if (!descriptor.everConnected || descriptor.connectedPeers > 0
        || descriptor.process->childState() != QProcess::NotRunning)
        return;
    descriptor.host.reset();
    descriptor.listener.reset();
    processes.erase(found);
    confirmedStoppedProcesses.remove(number);
}

int IpcServer::routeAddList(const QString &gw, const QStringList &ips)
{
    return shuttingDown ? 0 : workers.network->routeAddList(gw, ips);
}

bool IpcServer::clearSavedRoutes()
{
    return !shuttingDown && workers.network->clearSavedRoutes();
}

bool IpcServer::routeDeleteList(const QString &gw, const QStringList &ip)
{
    return !shuttingDown && workers.network->routeDeleteList(gw, ip) != 0;
}

bool IpcServer::flushDns()
{
    return !shuttingDown && workers.network->flushDns();
}

void IpcServer::resetIpStack()
{
    if (!shuttingDown)
        workers.network->resetIpStack();
}

bool IpcServer::checkAndInstallDriver()
{
    return !shuttingDown && workers.ownedTap && workers.ownedTap->ensureOwnedTapAdapter();
}

QStringList IpcServer::getTapList()
{
    return workers.ownedTap ? workers.ownedTap->ownedTapAdapterList() : QStringList();
}

bool IpcServer::releaseOwnedOpenVpnAdapter(const QString &expectedGuid)
{
    return !shuttingDown && workers.ownedTap && workers.ownedTap->releaseOwnedTapAdapterByGuid(expectedGuid);
}

QVariantMap IpcServer::ownedOpenVpnAdapterState()
{
    if (shuttingDown || !workers.ownedTap)
        return {};
    return workers.ownedTap->queryOwnedTapAdapter();
}

QVariantMap IpcServer::prepareOwnedOpenVpnAdapter()
{
    if (shuttingDown || !workers.ownedTap)
        return {};
    return workers.ownedTap->prepareOwnedTapAdapter();
}

bool IpcServer::releaseOwnedOpenVpnAdapterLease(const QString &leaseId)
{
    return !shuttingDown && workers.ownedTap && workers.ownedTap->releaseOwnedTapAdapterByLease(leaseId);
}

void IpcServer::cleanUp()
{
    if (!workers.log)
        return;
    workers.log->close();
    workers.log->cleanUp();
}

void IpcServer::setLogsEnabled(bool enabled)
{
    if (!workers.log)
        return;
    if (enabled)
        workers.log->open();
    else
        workers.log->close();
}

void IpcServer::clearLogs()
{
    if (workers.log)
        workers.log->clear();
}

bool IpcServer::createTun(const QString &, const QString &)
{
    return false;
}

bool IpcServer::createTun(const QString &dev, const QString &subnet, quint32 clientUserId)
{
    if (shuttingDown)
        return false;
    // Only the link the service made for this user's tun2socks gets an
    // address: any other (the loopback, the uplink, a link made before,
    // another user's tunnel) is not this caller's to address.
    if (!isServiceTunnelLink(dev, clientUserId)) {
        qWarning() << "createTun: refusing a link that is not the caller's tunnel of the service";
        return false;
    }
    return workers.network->createTun(dev, subnet);
}

bool IpcServer::isServiceTunnelLink(const QString &name, quint32 userId) const
{
    return std::any_of(processes.cbegin(), processes.cend(), [&name, userId](const ProcessDescriptor &descriptor) {
        return descriptor.ownerUserId == userId && descriptor.process && descriptor.process->holdsTunLink(name);
    });
}

bool IpcServer::deleteTun(const QString &dev)
{
    return !shuttingDown && workers.network->deleteTun(dev);
}

bool IpcServer::StartRoutingIpv6()
{
    return !shuttingDown && workers.network->startRoutingIpv6();
}

bool IpcServer::StopRoutingIpv6()
{
    return !shuttingDown && workers.network->stopRoutingIpv6();
}

bool IpcServer::disableKillSwitch()
{
    return !shuttingDown && workers.network->disableKillSwitch();
}

bool IpcServer::disableAllTraffic()
{
    return !shuttingDown && workers.network->disableAllTraffic();
}

bool IpcServer::refreshKillSwitch(bool enabled)
{
    return !shuttingDown && workers.network->refreshKillSwitch(enabled);
}

bool IpcServer::addKillSwitchAllowedRange(const QStringList &ranges)
{
    return !shuttingDown && workers.network->addKillSwitchAllowedRange(ranges);
}

bool IpcServer::resetKillSwitchAllowedRange(const QStringList &ranges)
{
    return !shuttingDown && workers.network->resetKillSwitchAllowedRange(ranges);
}

bool IpcServer::enablePeerTraffic(const QJsonObject &configStr)
{
    return !shuttingDown && workers.network->enablePeerTraffic(configStr);
}

bool IpcServer::enableKillSwitch(const QJsonObject &excludeAddr, int vpnAdapterIndex)
{
    return !shuttingDown && workers.network->enableKillSwitch(excludeAddr, vpnAdapterIndex);
}

bool IpcServer::updateResolvers(const QString &ifname, const QList<QHostAddress> &resolvers)
{
    return !shuttingDown && workers.network->updateResolvers(ifname, resolvers);
}

bool IpcServer::restoreResolvers()
{
    return !shuttingDown && workers.network->restoreResolvers();
}

bool IpcServer::xrayStart(const QString &config)
{
    return !shuttingDown && workers.xray->startXray(config);
}

bool IpcServer::xrayStop()
{
    return !shuttingDown && workers.xray->stopXray();
}

bool IpcServer::startNetworkCheck(const QString &serverIpv4Gateway, const QString &deviceIpv4Address)
{
    if (shuttingDown)
        return false;
    workers.network->startNetworkCheck(serverIpv4Gateway, deviceIpv4Address);
    return true;
}

bool IpcServer::stopNetworkCheck()
{
    if (shuttingDown)
        return false;
    workers.network->stopNetworkCheck();
    return true;
}

void IpcServer::beginShutdown(std::function<void()> onProcessEvent)
{
    if (shuttingDown)
        return;
    shuttingDown = true;
    shutdownCallback = std::move(onProcessEvent);
    for (const ProcessDescriptor &descriptor : std::as_const(processes)) {
        if (!descriptor.process)
            continue;
        descriptor.process->beginStopping();
        connect(descriptor.process.get(), &IpcProcessInterfaceSource::finished, this, [this] {
            if (shutdownCallback)
                shutdownCallback();
        });
        connect(descriptor.process.get(), &IpcProcessInterfaceSource::errorOccurred, this, [this] {
            if (shutdownCallback)
                shutdownCallback();
        });
    }
    workers.network->stopNetworkCheck();
}

bool IpcServer::shutdownStopXray()
{
    return shuttingDown && workers.xray->stopXray();
}

bool IpcServer::shutdownRestoreResolvers()
{
    return shuttingDown && workers.network->restoreResolvers();
}

bool IpcServer::shutdownFlushDns()
{
    return shuttingDown && workers.network->flushDns();
}

bool IpcServer::allPrivilegedProcessesStopped()
{
    if (!shuttingDown)
        return false;
    bool allStopped = true;
    // A copy: a stop may serve events, and the map must not change under the walk.
    const QMap<int, ProcessDescriptor> current = processes;
    for (auto it = current.constBegin(); it != current.constEnd(); ++it) {
        if (confirmedStoppedProcesses.contains(it.key()))
            continue;
        const std::shared_ptr<IpcServerProcess> &process = it.value().process;
        if (process && process->stopAndConfirm() && process->childState() == QProcess::NotRunning)
            confirmedStoppedProcesses.insert(it.key());
        else
            allStopped = false;
    }
    return allStopped;
}

bool IpcServer::shutdownClearSavedRoutes()
{
    return shuttingDown && workers.network->clearSavedRoutes();
}

bool IpcServer::shutdownStartRoutingIpv6()
{
    return shuttingDown && workers.network->startRoutingIpv6();
}

bool IpcServer::shutdownDisableKillSwitch()
{
    return shuttingDown && workers.network->disableKillSwitch();
}

} // namespace corvel
