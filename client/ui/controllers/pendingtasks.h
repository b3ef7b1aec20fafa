#pragma once

#include <QFuture>
#include <QList>

namespace corvel {

// The pool tasks an owner started and that use objects it destroys: before
// those go, the owner waits for them. Finished tasks are forgotten as new
// ones come, so the list stays as long as the work in flight.
class PendingTasks
{
public:
    PendingTasks() = default;
    PendingTasks(const PendingTasks &) = delete;
    PendingTasks &operator=(const PendingTasks &) = delete;
    ~PendingTasks() { waitForAll(); }

    template<typename T>
    void track(const QFuture<T> &future)
    {
        m_tasks.removeIf([](const QFuture<void> &task) { return task.isFinished(); });
        m_tasks.append(QFuture<void>(future));
    }

    // Blocks until every tracked task has ended.
    void waitForAll()
    {
        for (QFuture<void> &task : m_tasks)
            task.waitForFinished();
        m_tasks.clear();
    }

    qsizetype pendingCount() const
    {
        return std::count_if(m_tasks.cbegin(), m_tasks.cend(), [](const QFuture<void> &task) {
            return !task.isFinished();
        });
    }

private:
    QList<QFuture<void>> m_tasks;
};

} // namespace corvel
