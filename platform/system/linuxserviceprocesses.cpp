/*
 * Finds a service's process through a small file named after the service, and stops or continues
 * that process with signals. registerService writes the file and narrows the modes of folder and
 * file to the owner; processIdOf later requires such modes before it reads the id back. suspend
 * and resume take the id itself and look at no file, so a caller looks it up first. Both
 * directions apply the same rule for names.
 */
#include "platform/system/linuxserviceprocesses.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace corvel {

namespace {

// Ours and writable only by us.
bool trusted(const QString &path)
{
    struct stat info {};
    // lstat looks at a symbolic link itself, not its target. Linux reports links with mode 0777,
    // so a link put in place of the folder or file fails the mode test.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && info.st_uid == ::geteuid()
           && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool validServiceName(const QString &name)
{
    // The name becomes a file name inside the folder, so the whole of it must match: "a/b" fails
    // for its slash, and the test for a leading dot also refuses "." and "..".
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_.-]{1,64}")));
    return pattern.match(name).hasMatch() && !name.startsWith(QLatin1Char('.'));
}

} // namespace

LinuxServiceProcesses::LinuxServiceProcesses(const QString &registrationFolder) : m_folder(registrationFolder)
{
}

QString LinuxServiceProcesses::systemFolder()
{
    return QDir::temp().filePath(QStringLiteral("ky-service-processes"));
}

std::optional<qint64> LinuxServiceProcesses::processIdOf(const QString &serviceName) const
{
    if (!validServiceName(serviceName))
        return std::nullopt;
    const QString path = QDir(m_folder).filePath(serviceName);
    if (!trusted(m_folder) || !trusted(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool isNumber = false;
    // Surrounding white space is dropped, so "1234\n" reads as 1234; an empty file is no number
    // and ends in nullopt.
    const qint64 processId = file.read(32).trimmed().toLongLong(&isNumber);
    // Process 1 and the process groups that signals to 0 and below reach are never a service.
    if (!isNumber || processId <= 1 || ::kill(pid_t(processId), 0) != 0)
        return std::nullopt;
    return processId;
}

namespace {

// Process 1 and the groups that ids of 0 and below reach are never a service.
platform::Status signalService(qint64 processId, int signalNumber, const char *call)
{
    if (processId <= 1)
        return platform::Failure::system(call, EINVAL);
    if (::kill(pid_t(processId), signalNumber) != 0)
        return platform::Failure::system(call, errno);
    return {};
}

} // namespace

platform::Status LinuxServiceProcesses::suspend(qint64 processId)
{
    // SIGSTOP can be neither caught nor ignored, so the process needs no cooperation to be
    // suspended.
    return signalService(processId, SIGSTOP, "kill SIGSTOP");
}

platform::Status LinuxServiceProcesses::resume(qint64 processId)
{
    return signalService(processId, SIGCONT, "kill SIGCONT");
}

bool LinuxServiceProcesses::registerService(const QString &registrationFolder, const QString &serviceName, qint64 processId)
{
    if (!validServiceName(serviceName) || !QDir().mkpath(registrationFolder)
        || !QFile::setPermissions(registrationFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    QFile file(QDir(registrationFolder).filePath(serviceName));
    // Registering a name again replaces its id. Without the truncation, writing 42 over 98765
    // would leave 42765.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return file.write(QByteArray::number(processId)) > 0;
}

ServiceProcesses &ServiceProcesses::system()
{
    static LinuxServiceProcesses processes(LinuxServiceProcesses::systemFolder());
    return processes;
}

} // namespace corvel
