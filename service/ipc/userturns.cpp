#include "service/ipc/userturns.h"

namespace corvel {

namespace {

// How soon a waiting caller notices that it must give up.
constexpr unsigned long kWaitSliceMs = 50;

} // namespace

bool UserTurns::take(quint32 userId, const std::function<bool()> &abandon)
{
    QMutexLocker locker(&mutex);
    while (taken.contains(userId)) {
        if (abandon && abandon())
            return false;
        turnGiven.wait(&mutex, kWaitSliceMs);
    }
    taken.insert(userId);
    return true;
}

void UserTurns::give(quint32 userId)
{
    {
        QMutexLocker locker(&mutex);
        taken.remove(userId);
    }
    turnGiven.wakeAll();
}

} // namespace corvel
