#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "platform/faults/result.h"

// The user's credential manager as the account's private records need it:
// blobs under target names, read, written and removed one at a time, and
// listed by a target prefix. Every call answers synchronously and within a
// bound; a call that got no answer in time has failed (ETIMEDOUT). Where
// there is no credential manager to ask, every call fails with the call
// kNoManagerCall.
class CredentialVault
{
public:
    static constexpr char kNoManagerCall[] = "credential manager";

    // Entries of other kinds than the plain secrets this program writes can
    // show up in a listing; callers refuse them.
    enum class EntryType { Generic, Other };

    struct Entry
    {
        EntryType type = EntryType::Generic;
        QString target;
        QByteArray blob;
    };

    virtual ~CredentialVault() = default;

    // The entry's blob; nothing when the manager holds no such entry.
    virtual corvel::platform::Result<std::optional<QByteArray>> read(const QString &target) = 0;
    virtual corvel::platform::Status write(const QString &target, const QByteArray &blob) = 0;
    // Done once the entry is gone, whether it was there or not.
    virtual corvel::platform::Status remove(const QString &target) = 0;
    // The entries whose target begins with the prefix, none when there are
    // none. Like the credential manager's filter the match ignores case:
    // callers that care check it.
    virtual corvel::platform::Result<QList<Entry>> list(const QString &prefix) = 0;
};
