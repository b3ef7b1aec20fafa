#pragma once

#include <QByteArray>
#include <QString>

// The operating system's credential store, as the settings store and the
// account's records need it: raw secrets by entry name under one service. Calls block their thread until
// the store answers or gives up; implementations must be callable from any
// thread.
class CredentialStore
{
public:
    enum class Status {
        Ok,
        NotFound, // the store answered: no such entry
        Error,    // no backend, access denied, locked, ...
        TimedOut, // no answer in time; the entry may or may not exist
    };

    struct ReadResult
    {
        Status status = Status::Error;
        QByteArray data;
    };

    virtual ~CredentialStore() = default;

    virtual ReadResult read(const QString &entry) = 0;
    virtual Status write(const QString &entry, const QByteArray &data) = 0;
    // Ok when the entry was removed; NotFound when there was none.
    virtual Status remove(const QString &entry) = 0;
    // True while an earlier call is still unanswered: the store hangs, and a
    // call now would only wait for it. Asking costs no wait.
    virtual bool isAwaitingAnswer() const { return false; }
};
