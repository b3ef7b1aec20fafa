#pragma once

#include "platform/credentials/credentialvault.h"

#include <QMap>
#include <QMutex>
#include <QSet>

#include <optional>

// An in-memory credential vault for tests: holds entries like the real one
// and can be told to be missing, to fail reads, writes, removals or listings,
// to store other bytes than it was given, and to list entries of shapes the
// real manager can hold but this program never writes.
class MemoryCredentialVault : public CredentialVault
{
public:
    enum class Call { Read, Write, Remove, List };

    corvel::platform::Result<std::optional<QByteArray>> read(const QString &target) override;
    corvel::platform::Status write(const QString &target, const QByteArray &blob) override;
    corvel::platform::Status remove(const QString &target) override;
    corvel::platform::Result<QList<Entry>> list(const QString &prefix) override;

    void setUnavailable(bool unavailable);
    void setFailing(Call call, bool failing);
    // Every later write stores these bytes instead of the blob it was given.
    void setStoredBytes(std::optional<QByteArray> bytes);
    // Listed after the stored entries under a matching prefix, as they are.
    void setExtraListed(const QList<Entry> &entries);

    bool contains(const QString &target) const;
    QByteArray blob(const QString &target) const;
    void setBlob(const QString &target, const QByteArray &blob);
    QStringList targets() const;
    int writeCount() const;

private:
    // Why a call fails when the vault is missing or told to fail it.
    std::optional<corvel::platform::Failure> failureOf(Call call, const char *name) const;

    mutable QMutex m_mutex;
    QMap<QString, QByteArray> m_entries;
    QList<Entry> m_extraListed;
    QSet<Call> m_failing;
    std::optional<QByteArray> m_storedBytes;
    bool m_unavailable = false;
    int m_writes = 0;
};
