#pragma once

#include <QList>
#include <QtGlobal>

#include <optional>

namespace corvel {

// The user ids a process runs with, as /proc tells them.
struct ProcessCredentials
{
    quint32 realUserId = 0;
    quint32 effectiveUserId = 0;
    quint32 realGroupId = 0;
    QList<quint32> groups;
};

std::optional<ProcessCredentials> processCredentials(qint64 processId);

// A process runs elevated when it acts as the superuser (effective user id
// 0). None when the process cannot be queried.
std::optional<bool> processIsElevated(qint64 processId);
std::optional<bool> currentProcessIsElevated();

} // namespace corvel
