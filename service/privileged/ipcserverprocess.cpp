#include "service/privileged/ipcserverprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaEnum>
#include <QScopeGuard>
#include <QThread>

#include <utility>

#include <linux/capability.h>
#include <unistd.h>

#include "platform/childprocess/childconfinement.h"
#include "platform/childprocess/childenvironment.h"
#include "platform/childprocess/childdescriptor.h"
#if KY_TEST_HOOKS
#include "tests/hooks/pausepoint.h"
#endif
#include "service/privileged/argumentfilter.h"
#include "service/privileged/managementsocket.h"
#include "service/privileged/openvpnprofilecheck.h"
#include "service/privileged/regularfilereader.h"
#include "service/privileged/secretwipe.h"

namespace corvel {

namespace {

// Where OpenVPN finds the management socket that was checked.
constexpr int kManagementSocketDescriptor = 3;
// Where tun2socks finds the link made for it.
constexpr int kTunDescriptor = 3;
// tun2socks sets up the link it is handed (its size, up, a route into it)
// and marks its sockets to the proxy as the service's own.
constexpr CapabilitySet kTun2SocksCapabilities = capabilityOf(CAP_NET_ADMIN);
// How soon a client's wait notices that it must end.
constexpr int kWaitSliceMs = 50;

int sliceOf(const QDeadlineTimer &deadline)
{
    return int(qBound(qint64(0), deadline.remainingTime(), qint64(kWaitSliceMs)));
}

} // namespace

PrivilegedProcessEnvironment PrivilegedProcessEnvironment::forService(std::function<QString()> readyOwnedAdapterLink)
{
    PrivilegedProcessEnvironment environment;
    environment.readyOwnedAdapterLink = std::move(readyOwnedAdapterLink);
    environment.applicationFolder = QCoreApplication::applicationDirPath();
    return environment;
}

void PrivilegedProcessEnvironment::askThenKill(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(kEndGraceMs))
        process.kill();
}

IpcServerProcess::IpcServerProcess(PrivilegedProcessEnvironment environment, QObject *parent)
    : IpcProcessInterfaceSource(parent)
    , environment(std::move(environment))
    , process(std::make_shared<QProcess>())
{
    QProcess *child = process.get();
    // Published before the client hears of the change.
    connect(child, &QProcess::stateChanged, this, [this](QProcess::ProcessState state) {
        QMutexLocker locker(&gate);
        published.state = state;
        // The record of the link goes with the child it was made for.
        if (state == QProcess::NotRunning)
            published.tunLink.reset();
        locker.unlock();
        if (state == QProcess::NotRunning)
            childEnded();
    });
    connect(child, &QProcess::errorOccurred, this, &IpcProcessInterfaceSource::errorOccurred);
    connect(child, &QProcess::finished, this, &IpcProcessInterfaceSource::finished);
    // The child's output is taken as it comes, so that the process object
    // never holds more than one read of it.
    connect(child, &QProcess::readyReadStandardError, this, [this] { onOutput(QProcess::StandardError); });
    connect(child, &QProcess::readyReadStandardOutput, this, [this] { onOutput(QProcess::StandardOutput); });
    connect(child, &QProcess::started, this, &IpcProcessInterfaceSource::started);
    connect(child, &QProcess::stateChanged, this, &IpcProcessInterfaceSource::stateChanged);
    connect(this, &IpcProcessInterfaceSource::errorOccurred, this, [](QProcess::ProcessError error) {
        qDebug().noquote() << "IpcServerProcess errorOccurred"
                           << QMetaEnum::fromType<QProcess::ProcessError>().valueToKey(error);
    });
}

IpcServerProcess::~IpcServerProcess()
{
    qDebug() << "IpcServerProcess::~IpcServerProcess";
    // A child still running is ended with its host, not left behind.
    if (!notRunning()) {
        process->kill();
        process->waitForFinished(environment.stopWaitMs);
    }
}

void IpcServerProcess::moveToThreadWithChildProcess(QThread *thread)
{
    process->moveToThread(thread);
    moveToThread(thread);
}

void IpcServerProcess::beginStopping()
{
    QMutexLocker locker(&gate);
    published.stopping = true;
}

bool IpcServerProcess::isStopping() const
{
    QMutexLocker locker(&gate);
    return published.stopping;
}

bool IpcServerProcess::stoppedForGood() const
{
    QMutexLocker locker(&gate);
    return published.stopping && !published.launching && published.state == QProcess::NotRunning;
}

bool IpcServerProcess::holdsTunLink(const QString &name) const
{
    QMutexLocker locker(&gate);
    return published.startedProgram == int(PermittedProcess::Tun2Socks) && published.state == QProcess::Running
        && published.tunLink && published.tunLink->name() == name && published.tunLink->isCurrent();
}

bool IpcServerProcess::holdsLink(const QString &name) const
{
    if (holdsTunLink(name))
        return true;
    QMutexLocker locker(&gate);
    return published.startedProgram == int(PermittedProcess::OpenVpn) && published.state == QProcess::Running
        && !published.openVpnLink.isEmpty() && name == published.openVpnLink;
}

void IpcServerProcess::publishStart()
{
    QMutexLocker locker(&gate);
    published.startedProgram = startedProgramId;
    published.openVpnLink = startedProgramId == int(PermittedProcess::OpenVpn) ? openVpnLink : QString();
}

void IpcServerProcess::refuseStart()
{
    emit errorOccurred(QProcess::FailedToStart);
}

KeptOutput &IpcServerProcess::keptOutput(QProcess::ProcessChannel channel)
{
    return channel == QProcess::StandardOutput ? keptStandardOutput : keptStandardError;
}

bool IpcServerProcess::absorbOutput(QProcess::ProcessChannel channel)
{
    const QByteArray bytes = channel == QProcess::StandardOutput ? process->readAllStandardOutput()
                                                                  : process->readAllStandardError();
    if (bytes.isEmpty())
        return false;
    if (keptOutput(channel).append(bytes) && !saidOutputDropped) {
        saidOutputDropped = true;
        qWarning().noquote() << "IpcServerProcess: the child writes more than its client reads; its older lines are dropped";
    }
    return true;
}

void IpcServerProcess::onOutput(QProcess::ProcessChannel channel)
{
    // A client that does not read hears of new output once, not of every line.
    const bool tell = !keptOutput(channel).droppedSinceTake();
    if (!absorbOutput(channel))
        return;
    endChildWithoutItsLink();
    if (!tell)
        return;
    if (channel == QProcess::StandardOutput) {
        emit readyRead();
        emit readyReadStandardOutput();
    } else {
        emit readyReadStandardError();
    }
}

void IpcServerProcess::endChildWithoutItsLink()
{
    if (!childLink || endingChild || notRunning() || childLink->isCurrent())
        return;
    endingChild = true;
    qWarning().noquote() << "IpcServerProcess: ending the child, its link" << childLink->name() << "is gone";
    // Not from inside the process object's own signal.
    QMetaObject::invokeMethod(this, [this] {
        if (!notRunning())
            environment.endChild(*process);
    }, Qt::QueuedConnection);
}

void IpcServerProcess::start()
{
    {
        // A stop that begins from here on finds this start under way.
        QMutexLocker locker(&gate);
        if (published.stopping)
            return;
        published.launching = true;
    }
    const auto launched = qScopeGuard([this] {
        QMutexLocker locker(&gate);
        published.launching = false;
    });
    if (process->program().isEmpty()) {
        qDebug() << "IpcServerProcess failed to start, program is empty";
        refuseStart();
        return;
    }
    if (!notRunning())
        return;
    if (argumentsRefused) {
        qWarning() << "IpcServerProcess refused the start: its argument list was refused";
        refuseStart();
        return;
    }
    // OpenVPN changes the machine's routes: it starts only for the user the
    // protection admits, and holds the protection while it runs.
    const ProtectionHold &hold = environment.openVpnHold;
    if (programId != int(PermittedProcess::OpenVpn) || !hold.admit) {
        launch();
        return;
    }
    const bool admitted = hold.admit([this] {
        launch();
        holdsProtection = startedProgramId == int(PermittedProcess::OpenVpn) && !notRunning();
        return holdsProtection;
    });
    if (!admitted)
        refuseStart();
}

void IpcServerProcess::childEnded()
{
    if (!std::exchange(holdsProtection, false))
        return;
    if (environment.openVpnHold.ended)
        environment.openVpnHold.ended();
}

void IpcServerProcess::launch()
{
    childLink.reset();
    endingChild = false;
    // Wiped and closed on every path out of here.
    RegularFileReader profile(maxRunnableOpenVpnProfileSize);
    ManagementSocketHandle managementSocket;
    if (programId == int(PermittedProcess::OpenVpn) && !prepareOpenVpnLaunch(profile, managementSocket)) {
        refuseStart();
        return;
    }
    if (programId == int(PermittedProcess::Tun2Socks) && !prepareTun2SocksLaunch()) {
        refuseStart();
        return;
    }

    startedProgramId = programId;
    giveChildEnvironment(*process);
    publishStart();
    keptStandardOutput.clear();
    keptStandardError.clear();
    saidOutputDropped = false;
    process->start(QIODevice::ReadWrite);
    // The child holds its own copy of the descriptor from here on.
    process->setChildProcessModifier({});
    managementSocket.close();
    {
        // The tunnel link lives as long as the child that holds it.
        QMutexLocker locker(&gate);
        if (published.tunLink)
            published.tunLink->handOver();
    }
    qDebug().noquote() << "IpcServerProcess started," << process->program();
    const bool started = process->waitForStarted(environment.startWaitMs);
    if (startedProgramId == int(PermittedProcess::OpenVpn))
        feedOpenVpnProfile(started, profile);
}

bool IpcServerProcess::prepareTun2SocksLaunch()
{
    const platform::Result<ChildConfinement> confinement = ChildConfinement::forHelperUser(kTun2SocksCapabilities);
    if (!confinement) {
        qWarning().noquote() << "IpcServerProcess refused tun2socks:" << QString::fromStdString(confinement.failure().text());
        return false;
    }
    // The filter keeps only a "tun://" device; the start puts the descriptor
    // in its place, so a client that starts again sets the arguments again.
    // Without a device there is no link to make, and tun2socks refuses its
    // command line itself.
    QStringList arguments = process->arguments();
    const qsizetype device = arguments.indexOf(QStringLiteral("-device")) + 1;
    int descriptor = -1;
    if (device > 0 && device < arguments.size()) {
        const QString prefix = QStringLiteral("tun://");
        if (!arguments.at(device).startsWith(prefix)) {
            qWarning().noquote() << "IpcServerProcess refused tun2socks: the device is no \"tun://\" link";
            return false;
        }
        platform::Result<OwnTunLink> link = OwnTunLink::make(arguments.at(device).mid(prefix.size()));
        if (!link) {
            qWarning().noquote() << "IpcServerProcess refused tun2socks:" << QString::fromStdString(link.failure().text());
            return false;
        }
        descriptor = link->descriptor();
        childLink = link->instance();
        {
            QMutexLocker locker(&gate);
            published.tunLink = std::move(link).value();
        }
        arguments[device] = QStringLiteral("fd://%1").arg(kTunDescriptor);
        process->setArguments(arguments);
    }
    process->setChildProcessModifier(confinement->childSetUp(descriptor, kTunDescriptor));
    return true;
}

bool IpcServerProcess::prepareOpenVpnLaunch(RegularFileReader &profile, ManagementSocketHandle &managementSocket)
{
    const QString adapterLink = environment.readyOwnedAdapterLink ? environment.readyOwnedAdapterLink() : QString();
    QStringList arguments = process->arguments();
    if (!validateOpenVpnLaunchArguments(arguments, adapterLink))
        return false;
    openVpnLink = adapterLink;
    // The owned adapter's link, checked above against the adapter.
    childLink = LinkInstance::current(arguments.at(7));
    if (!profile.read(arguments.at(1), caller))
        return false;

    QString text = QString::fromUtf8(profile.contents());
    const bool valid = validateOpenVpnConfig(text);
    wipeText(text);
    if (!valid || !managementSocket.open(arguments.at(3), caller))
        return false;

    arguments[1] = QStringLiteral("stdin");
    arguments[3] = ManagementSocketHandle::pathThroughDescriptor(kManagementSocketDescriptor);
    handDescriptorToChild(*process, managementSocket.descriptor(), kManagementSocketDescriptor);
    process->setArguments(arguments);
    process->setInputChannelMode(QProcess::ManagedInputChannel);
    process->setWorkingDirectory(environment.applicationFolder);
    return true;
}

void IpcServerProcess::feedOpenVpnProfile(bool started, RegularFileReader &profile)
{
    if (started && writeWhole(profile.contents())) {
        // OpenVPN reads its profile up to the end of input.
        process->closeWriteChannel();
        profile.wipe();
        return;
    }
    profile.wipe();
    process->kill();
    refuseStart();
}

// The process queues the bytes without copying them: they must all have
// reached the pipe before the buffer is wiped.
bool IpcServerProcess::writeWhole(const QByteArray &bytes)
{
    if (process->write(bytes) != bytes.size())
        return false;
    QDeadlineTimer deadline(environment.startWaitMs);
    while (process->bytesToWrite() > 0) {
        if (deadline.hasExpired() || !process->waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    return true;
}

void IpcServerProcess::terminate()
{
    process->terminate();
}

void IpcServerProcess::kill()
{
    process->kill();
}

void IpcServerProcess::close()
{
    process->close();
}

bool IpcServerProcess::stopAndConfirm()
{
    if (notRunning()) {
        process->close();
        return true;
    }
    environment.endChild(*process);
    process->waitForFinished(environment.stopWaitMs);
    if (notRunning()) {
        process->close();
        return true;
    }
    return false;
}

void IpcServerProcess::setArguments(const QStringList &arguments)
{
    if (!notRunning())
        return;
    const auto program = static_cast<PermittedProcess>(programId);
    argumentsRefused = refusesArgumentList(program, arguments);
    process->setArguments(sanitizeArguments(program, arguments));
}

void IpcServerProcess::setInputChannelMode(QProcess::InputChannelMode mode)
{
    if (notRunning())
        process->setInputChannelMode(mode);
}

void IpcServerProcess::setNativeArguments(const QString &arguments)
{
    // Native arguments never reach a child; asking for any is a failed start.
    if (!arguments.isEmpty())
        refuseStart();
}

void IpcServerProcess::setProcessChannelMode(QProcess::ProcessChannelMode mode)
{
    if (notRunning())
        process->setProcessChannelMode(mode);
}

void IpcServerProcess::setProgram(int programId)
{
    if (!notRunning())
        return;
    this->programId = isPermittedProcess(programId) ? programId : 0;
    process->setProgram(environment.programs.executable(this->programId));
    process->setArguments({});
    argumentsRefused = false;
}

void IpcServerProcess::setWorkingDirectory(const QString &dir)
{
    if (notRunning())
        process->setWorkingDirectory(dir);
}

// The process object's read channel is standard output, as QProcess's is
// unless set otherwise.
QByteArray IpcServerProcess::readAll()
{
    return readAllStandardOutput();
}

// What the process object read without telling (inside a wait) goes too.
QByteArray IpcServerProcess::readAllStandardError()
{
    absorbOutput(QProcess::StandardError);
    return keptStandardError.take();
}

QByteArray IpcServerProcess::readAllStandardOutput()
{
    absorbOutput(QProcess::StandardOutput);
    return keptStandardOutput.take();
}

// A client's wait holds only the thread of this process's pipe, never longer
// than the cap: one asked for longer (or without end) answers false once the
// cap ran out, as if the time had passed. It ends at once, false, when the
// service stops or the pipe goes.
int IpcServerProcess::cappedWait(int msecs) const
{
    if (msecs < 0 || msecs > environment.longestClientWaitMs)
        return environment.longestClientWaitMs;
    return msecs;
}

bool IpcServerProcess::waitInterrupted() const
{
    return isStopping() || QThread::currentThread()->isInterruptionRequested();
}

bool IpcServerProcess::waitForFinished()
{
    return waitForFinished(30000);
}

bool IpcServerProcess::waitForFinished(int msecs)
{
#if KY_TEST_HOOKS
    testPausePoint("client-wait");
#endif
    const QDeadlineTimer deadline(cappedWait(msecs));
    while (!waitInterrupted() && !notRunning()) {
        if (process->waitForFinished(sliceOf(deadline)))
            return true;
        if (deadline.hasExpired())
            break;
    }
    return false;
}

bool IpcServerProcess::waitForStarted()
{
    return waitForStarted(30000);
}

bool IpcServerProcess::waitForStarted(int msecs)
{
#if KY_TEST_HOOKS
    testPausePoint("client-wait");
#endif
    const QDeadlineTimer deadline(cappedWait(msecs));
    while (process->state() == QProcess::Starting && !waitInterrupted()) {
        if (process->waitForStarted(sliceOf(deadline)) || deadline.hasExpired())
            break;
    }
    return process->state() == QProcess::Running;
}

qint64 IpcServerProcess::processId()
{
    return process->processId();
}

} // namespace corvel
