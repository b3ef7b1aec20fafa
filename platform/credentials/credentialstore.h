#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "platform/faults/result.h"

// The operating system's credential store, as the settings store and the
// account's records need it: raw secrets by entry name under one service. Calls block their thread until
// the store answers or gives up; implementations must be callable from any
// thread. A failure names the call ("keychain read"...) with the store's own
// words, or ETIMEDOUT when it gave no answer in time: the entry may or may
// not exist then.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    // The entry's secret; nothing when the store answered that it holds no
    // such entry.
    virtual corvel::platform::Result<std::optional<QByteArray>> read(const QString &entry) = 0;
    virtual corvel::platform::Status write(const QString &entry, const QByteArray &data) = 0;
    // Done once the entry is gone, whether it was there or not (the store
    // does not tell).
    virtual corvel::platform::Status remove(const QString &entry) = 0;
    // True while an earlier call is still unanswered: the store hangs, and a
    // call now would only wait for it. Asking costs no wait.
    virtual bool isAwaitingAnswer() const { return false; }
};
