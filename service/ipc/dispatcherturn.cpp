#include "service/ipc/dispatcherturn.h"

namespace corvel {

namespace {

// How soon a waiting caller notices that it must give up.
constexpr int kTurnWaitSliceMs = 50;

} // namespace

bool DispatcherTurn::take(const std::function<bool()> &abandon)
{
    while (!mutex.tryLock(kTurnWaitSliceMs)) {
        if (abandon && abandon())
            return false;
    }
    return true;
}

void DispatcherTurn::give()
{
    mutex.unlock();
}

} // namespace corvel
