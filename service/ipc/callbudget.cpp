/*
 * Keeps a set of user and kind pairs, one for each call under way: take adds a pair and hands out
 * a Share, and the Share's destructor removes the pair again through give.
 */
#include "service/ipc/callbudget.h"

#include <QDebug>

namespace corvel {

CallBudget::Share::Share(CallBudget *budget, quint32 userId, QByteArray kind)
    : budget(budget), userId(userId), kind(std::move(kind))
{
}

// The source loses its budget pointer, so only the new share gives the place back.
CallBudget::Share::Share(Share &&other) noexcept
    : budget(std::exchange(other.budget, nullptr)), userId(other.userId), kind(std::move(other.kind))
{
}

CallBudget::Share::~Share()
{
    if (budget)
        budget->give(userId, kind);
}

CallBudget::Share CallBudget::take(quint32 userId, const QByteArray &kind)
{
    QMutexLocker locker(&mutex);
    if (underWay.contains({ userId, kind })) {
        qWarning().noquote() << "Refusing" << kind << "for a user who has one under way";
        return {};
    }
    underWay.insert({ userId, kind });
    return Share(this, userId, kind);
}

void CallBudget::give(quint32 userId, const QByteArray &kind)
{
    QMutexLocker locker(&mutex);
    underWay.remove({ userId, kind });
}

} // namespace corvel
