/*
 * Reads a process's user and group ids from the text of /proc/<pid>/status and derives elevation
 * from them. processCredentials parses three lines through statusNumbers and gives nothing unless
 * all are usable; the elevation checks build on it, so an unreadable process is unknown rather
 * than not elevated.
 */
#include "platform/system/processelevation.h"

#include <QFile>
#include <QList>

#include <unistd.h>

namespace corvel {

namespace {

// The numbers after a "Name:" line's tab, as /proc/<pid>/status writes them.
std::optional<QList<quint32>> statusNumbers(const QByteArray &status, const QByteArray &name)
{
    for (const QByteArray &line : status.split('\n')) {
        if (!line.startsWith(name + ':'))
            continue;
        QList<quint32> numbers;
        // "Uid:\t1000\t0\t0\t0" becomes 1000, 0, 0, 0. A field that is no number voids the whole
        // line instead of shifting the positions after it.
        for (const QByteArray &field : line.mid(name.size() + 1).simplified().split(' ')) {
            // Splitting an empty text still yields one empty field, so a process without
            // supplementary groups gets an empty list, not a failure.
            if (field.isEmpty())
                continue;
            bool ok = false;
            numbers.append(field.toUInt(&ok));
            if (!ok)
                return std::nullopt;
        }
        return numbers;
    }
    return std::nullopt;
}

} // namespace

std::optional<ProcessCredentials> processCredentials(qint64 processId)
{
    if (processId <= 0)
        return std::nullopt;
    QFile file(QStringLiteral("/proc/%1/status").arg(processId));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray status = file.readAll();
    const auto users = statusNumbers(status, "Uid");
    const auto groupIds = statusNumbers(status, "Gid");
    const auto groups = statusNumbers(status, "Groups");
    if (!users || users->size() < 2 || !groupIds || groupIds->isEmpty() || !groups)
        return std::nullopt;
    // The kernel writes the real id first and the effective id second, hence the two users
    // required above.
    return ProcessCredentials { users->at(0), users->at(1), groupIds->at(0), *groups };
}

std::optional<bool> processIsElevated(qint64 processId)
{
    const std::optional<ProcessCredentials> credentials = processCredentials(processId);
    // The effective id decides: a set-user-ID root program started by user 1000 has ids 1000 and 0
    // and counts as elevated.
    return credentials ? std::optional<bool>(credentials->effectiveUserId == 0) : std::nullopt;
}

std::optional<bool> currentProcessIsElevated()
{
    return processIsElevated(::getpid());
}

} // namespace corvel
