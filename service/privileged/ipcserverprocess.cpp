#include "service/privileged/ipcserverprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaEnum>

#include <unistd.h>

#include "service/privileged/argumentfilter.h"
#include "service/privileged/certificateimportcheck.h"
#include "service/privileged/openvpnprofilecheck.h"
#include "service/privileged/regularfilereader.h"
#include "service/privileged/sealedmemoryfile.h"
#include "service/privileged/secretwipe.h"

namespace corvel {

namespace {

// Where the certificate utility finds the checked copy of its file.
constexpr int kCertificateDescriptor = 3;

} // namespace

PrivilegedProcessEnvironment PrivilegedProcessEnvironment::forService(std::function<QStringList()> ownedTapAdapterList)
{
    PrivilegedProcessEnvironment environment;
    environment.ownedTapAdapterList = std::move(ownedTapAdapterList);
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
    connect(child, &QProcess::errorOccurred, this, &IpcProcessInterfaceSource::errorOccurred);
    connect(child, &QProcess::finished, this, &IpcProcessInterfaceSource::finished);
    connect(child, &QProcess::readyRead, this, &IpcProcessInterfaceSource::readyRead);
    connect(child, &QProcess::readyReadStandardError, this, &IpcProcessInterfaceSource::readyReadStandardError);
    connect(child, &QProcess::readyReadStandardOutput, this, &IpcProcessInterfaceSource::readyReadStandardOutput);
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

void IpcServerProcess::refuseStart()
{
    emit errorOccurred(QProcess::FailedToStart);
}

void IpcServerProcess::start()
{
    if (stopping)
        return;
    if (process->program().isEmpty()) {
        qDebug() << "IpcServerProcess failed to start, program is empty";
        refuseStart();
        return;
    }
    if (!notRunning())
        return;

    // Wiped on every path out of here.
    RegularFileReader profile(maxOpenVpnProfileSize);
    if (programId == int(PermittedProcess::OpenVpn) && !prepareOpenVpnLaunch(profile)) {
        refuseStart();
        return;
    }
    if (programId == int(PermittedProcess::CertUtil) && environment.importCertificate) {
        importCertificateInService();
        return;
    }
    SealedMemoryFile certificate;
    if (programId == int(PermittedProcess::CertUtil) && !prepareCertificateImport(certificate)) {
        qWarning() << "IpcServerProcess refused the certificate import: the file is not a single client certificate";
        refuseStart();
        return;
    }

    startedProgramId = programId;
    process->start(QIODevice::ReadWrite);
    // The child holds its own copy of the descriptor from here on.
    process->setChildProcessModifier({});
    certificate.close();
    qDebug().noquote() << "IpcServerProcess started," << process->program();
    const bool started = process->waitForStarted(environment.startWaitMs);
    if (startedProgramId == int(PermittedProcess::OpenVpn))
        feedOpenVpnProfile(started, profile);
}

bool IpcServerProcess::prepareOpenVpnLaunch(RegularFileReader &profile)
{
    const QStringList adapters = environment.ownedTapAdapterList ? environment.ownedTapAdapterList() : QStringList();
    QStringList arguments = process->arguments();
    if (adapters.size() != 1 || !validateOpenVpnLaunchArguments(arguments, adapters.first()))
        return false;
    if (!profile.read(arguments.at(1), caller))
        return false;

    QString text = QString::fromUtf8(profile.contents());
    const bool valid = validateOpenVpnConfig(text);
    wipeText(text);
    if (!valid)
        return false;

    arguments[1] = QStringLiteral("stdin");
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

bool IpcServerProcess::prepareCertificateImport(SealedMemoryFile &copy)
{
    // The filter keeps only the six-text import form; anything else has no file.
    QStringList arguments = process->arguments();
    if (arguments.size() != 6)
        return false;
    // The caller's file is opened once, with the caller's rights; the
    // utility never sees its path, only the copy that was checked.
    RegularFileReader file(maxCertificateFileSize);
    if (!file.read(arguments.at(4), caller) || !isImportableClientCertificate(file.contents(), arguments.at(3))
        || !copy.create(file.contents()))
        return false;
    const int descriptor = copy.descriptor();
    process->setChildProcessModifier([descriptor] {
        if (!SealedMemoryFile::handDown(descriptor, kCertificateDescriptor))
            ::_exit(127);
    });
    arguments[4] = QStringLiteral("/dev/fd/%1").arg(kCertificateDescriptor);
    process->setArguments(arguments);
    return true;
}

void IpcServerProcess::importCertificateInService()
{
    // The filter keeps only the six-text import form.
    const QStringList arguments = process->arguments();
    if (arguments.size() != 6) {
        refuseStart();
        return;
    }
    // Read once with the caller's rights; the bytes checked are the bytes
    // imported, wiped on return.
    RegularFileReader file(maxCertificateFileSize);
    if (!file.read(arguments.at(4), caller)) {
        qWarning() << "IpcServerProcess refused the certificate import: the file is not a single client certificate";
        refuseStart();
        return;
    }
    startedProgramId = programId;
    emit stateChanged(QProcess::Starting);
    emit started();
    emit stateChanged(QProcess::Running);
    const bool imported = environment.importCertificate(file.contents(), arguments.at(3));
    file.wipe();
    if (!imported)
        qWarning() << "IpcServerProcess: the client certificate was not imported";
    emit finished(imported ? 0 : 1, QProcess::NormalExit);
    emit stateChanged(QProcess::NotRunning);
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
    if (notRunning())
        process->setArguments(sanitizeArguments(static_cast<PermittedProcess>(programId), arguments));
}

void IpcServerProcess::setInputChannelMode(QProcess::InputChannelMode mode)
{
    if (notRunning())
        process->setInputChannelMode(mode);
}

void IpcServerProcess::setNativeArguments(const QString &arguments)
{
    // Native arguments never reach a child; asking for any is a failed start.
#ifdef Q_OS_WIN
    process->setNativeArguments(QString());
#endif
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
#ifdef Q_OS_WIN
    process->setNativeArguments(QString());
#endif
    this->programId = isPermittedProcess(programId) ? programId : 0;
    process->setProgram(environment.programs.executable(this->programId));
    process->setArguments({});
}

void IpcServerProcess::setWorkingDirectory(const QString &dir)
{
    if (notRunning())
        process->setWorkingDirectory(dir);
}

QByteArray IpcServerProcess::readAll()
{
    return process->readAll();
}

QByteArray IpcServerProcess::readAllStandardError()
{
    return process->readAllStandardError();
}

QByteArray IpcServerProcess::readAllStandardOutput()
{
    return process->readAllStandardOutput();
}

// A client's wait holds the service's main thread: it never lasts longer
// than the cap, and one asked for longer (or without end) answers false
// once the cap ran out, as if the time had passed.
int IpcServerProcess::cappedWait(int msecs) const
{
    if (msecs < 0 || msecs > environment.longestClientWaitMs)
        return environment.longestClientWaitMs;
    return msecs;
}

bool IpcServerProcess::waitForFinished()
{
    return waitForFinished(30000);
}

bool IpcServerProcess::waitForFinished(int msecs)
{
    return process->waitForFinished(cappedWait(msecs));
}

bool IpcServerProcess::waitForStarted()
{
    return waitForStarted(30000);
}

bool IpcServerProcess::waitForStarted(int msecs)
{
    return process->waitForStarted(cappedWait(msecs));
}

} // namespace corvel
