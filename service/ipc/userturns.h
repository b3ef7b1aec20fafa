#pragma once

#include <QMutex>
#include <QSet>
#include <QWaitCondition>

#include <functional>

namespace corvel {

// The dispatcher's thread serves one call of each local user at a time:
// while one of a user's calls is there, that user's other connections wait
// on their own threads. However many connections a user holds, it has at
// most one call ahead of another user's. Any thread.
class UserTurns
{
public:
    // Waits for the user's turn; false, without it, when abandon says so first.
    bool take(quint32 userId, const std::function<bool()> &abandon);
    void give(quint32 userId);

private:
    QMutex mutex;
    QWaitCondition turnGiven;
    QSet<quint32> taken;
};

} // namespace corvel
