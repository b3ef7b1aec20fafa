#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The user's credential manager as the account's private records need it:
// blobs under target names, read, written and removed one at a time, and
// listed by a target prefix. Every call answers synchronously and within a
// bound; a call that got no answer in time has failed.
class CredentialVault
{
public:
    enum class Status {
        Ok,
        NotFound,    // the store answered: no such entry (or, listing, none under the prefix)
        Failed,      // any other error, a time-out included
        Unavailable, // there is no credential manager to ask
    };

    // Entries of other kinds than the plain secrets this program writes can
    // show up in a listing; callers refuse them.
    enum class EntryType { Generic, Other };

    struct Entry
    {
        EntryType type = EntryType::Generic;
        QString target;
        QByteArray blob;
    };

    struct ReadResult
    {
        Status status = Status::Failed;
        QByteArray blob;
    };

    struct ListResult
    {
        Status status = Status::Failed;
        QList<Entry> entries;
    };

    virtual ~CredentialVault() = default;

    virtual ReadResult read(const QString &target) = 0;
    virtual Status write(const QString &target, const QByteArray &blob) = 0;
    virtual Status remove(const QString &target) = 0;
    // The entries whose target begins with the prefix. Like the credential
    // manager's filter the match ignores case: callers that care check it.
    virtual ListResult list(const QString &prefix) = 0;
};
