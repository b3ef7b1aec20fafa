#pragma once

#include <QHash>
#include <QMutex>
#include <QtGlobal>

namespace corvel {

// What the service's connections hold of their clients' messages (read, not
// yet taken by their hosts) beyond the one read each connection may always
// make: bounded per user and for all users together, so that neither one
// user nor many users at once hold more. Asked by the connections' threads.
class HeldBytesBudget
{
public:
    HeldBytesBudget(qint64 perUser, qint64 inAll) : perUser(perUser), inAll(inAll) { }

    // Takes bytes for the user; false, taking nothing, when either bound would be passed.
    bool take(quint32 user, qint64 bytes);
    void giveBack(quint32 user, qint64 bytes);
    qint64 heldInAll() const;
    qint64 heldBy(quint32 user) const;

private:
    const qint64 perUser;
    const qint64 inAll;
    mutable QMutex mutex;
    QHash<quint32, qint64> byUser;
    qint64 all = 0;
};

} // namespace corvel
