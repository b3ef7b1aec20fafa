#pragma once

#include <QByteArray>
#include <QMutex>
#include <QSet>

#include <utility>

namespace corvel {

// At most one call of each kind under way per local user, for the calls that
// wait on something outside the service: another of the same kind that the
// same user asks for meanwhile is refused at once. A user's waits are then
// bounded by the kinds, not by how many connections it holds. Any thread.
class CallBudget
{
public:
    // A call's place in its user's budget, given back when it goes.
    class Share
    {
    public:
        Share() = default;
        Share(Share &&other) noexcept;
        Share &operator=(Share &&other) = delete;
        ~Share();
        // False when the call was refused.
        explicit operator bool() const { return budget != nullptr; }

    private:
        friend class CallBudget;
        Share(CallBudget *budget, quint32 userId, QByteArray kind);

        CallBudget *budget = nullptr;
        quint32 userId = 0;
        QByteArray kind;
    };

    // An empty share when the user has a call of this kind under way.
    Share take(quint32 userId, const QByteArray &kind);

private:
    void give(quint32 userId, const QByteArray &kind);

    QMutex mutex;
    QSet<std::pair<quint32, QByteArray>> underWay;
};

} // namespace corvel
