/*
 * Counts held bytes per user and in total under one mutex. Both counts change together, so the
 * total stays the sum of the users' entries.
 */
#include "service/ipc/heldbytesbudget.h"

#include <QMutexLocker>

namespace corvel {

bool HeldBytesBudget::take(quint32 user, qint64 bytes)
{
    if (bytes <= 0)
        return bytes == 0;
    const QMutexLocker lock(&mutex);
    qint64 &users = byUser[user];
    if (users + bytes > perUser || all + bytes > inAll) {
        // The lookup above made an entry for a user new to the table; a refusal removes it again.
        if (users == 0)
            byUser.remove(user);
        return false;
    }
    users += bytes;
    all += bytes;
    return true;
}

void HeldBytesBudget::giveBack(quint32 user, qint64 bytes)
{
    if (bytes <= 0)
        return;
    const QMutexLocker lock(&mutex);
    const auto held = byUser.find(user);
    if (held == byUser.end())
        return;
    // Bounded by what the user holds: giving back 10 when 4 are held lowers both counts by 4.
    const qint64 given = qMin(bytes, *held);
    all -= given;
    if ((*held -= given) == 0)
        byUser.erase(held);
}

qint64 HeldBytesBudget::heldInAll() const
{
    const QMutexLocker lock(&mutex);
    return all;
}

qint64 HeldBytesBudget::heldBy(quint32 user) const
{
    const QMutexLocker lock(&mutex);
    return byUser.value(user);
}

} // namespace corvel
