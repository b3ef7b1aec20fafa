#pragma once

#include "platform/credentials/credentialstore.h"

#include <QHash>
#include <QMutex>

#include <functional>

// An in-memory credential store for tests: holds entries like the real one and
// can be told to answer every read or write with an error or a time-out, or to
// run a hook while a call is in progress (to model a slow store), or hang: every
// call then times out and the store reports an unanswered call.
class MemoryCredentialStore : public CredentialStore
{
public:
    // How a call fails when told to: the store's refusal in its own words,
    // or no answer in time.
    enum class Fault { None, Refused, TimedOut };

    corvel::platform::Result<std::optional<QByteArray>> read(const QString &entry) override;
    corvel::platform::Status write(const QString &entry, const QByteArray &data) override;
    corvel::platform::Status remove(const QString &entry) override;
    bool isAwaitingAnswer() const override;

    // None means "behave like a working store". The write failure also fails removals.
    void setReadFailure(Fault fault);
    void setWriteFailure(Fault fault);
    void setHanging(bool hanging);
    // Runs inside every read or write, before it answers, without the store's lock.
    void setDuringCall(std::function<void(const QString &entry)> hook);

    QByteArray entry(const QString &name) const;
    void setEntry(const QString &name, const QByteArray &data);
    void removeEntry(const QString &name);
    int writeCount(const QString &name) const;
    int readCount() const;

private:
    void runHook(const QString &entry);

    mutable QMutex m_mutex;
    QHash<QString, QByteArray> m_entries;
    QHash<QString, int> m_writes;
    int m_reads = 0;
    Fault m_readFailure = Fault::None;
    Fault m_writeFailure = Fault::None;
    bool m_hanging = false;
    std::function<void(const QString &)> m_duringCall;
};
