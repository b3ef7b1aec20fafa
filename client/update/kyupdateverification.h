#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

#include "platform/codesigning/codesignaturecheck.h"
#include "platform/system/pinnedexecutable.h"

namespace corvel {

// What decides whether a downloaded installer may run: the file held open
// against change, its size, digest and code signature with the expected
// signer and a time-stamp, and the answer of its preflight run.
namespace KyUpdateVerification {

// The downloaded installer held open for reading from the start of its
// verification until the client lets it go: whatever holds a copy reads,
// and starts, this very file. It holds nothing when the path was missing, a
// link, a folder or no regular file.
struct ReadLock
{
    explicit ReadLock(const QString &path) : file(PinnedExecutable::open(path)) {}
    bool holdsFile() const { return file.ok(); }

    // The file, or why it is not held.
    const platform::Result<PinnedExecutable> file;
};

// The signature the installer must carry, and how the preflight may run.
struct Settings
{
    // The signer certificate's common name, exactly (a build setting).
    QString expectedSigner;
    std::shared_ptr<const platform::CodeSignatureCheck> signatures;
    int preflightLimitMs = 45000;
    int preflightGraceMs = 2000;

    static Settings product();
};

// Size, SHA-256 (lower-case hex) and signature of the held file; safe on any
// thread, it touches only what it is given.
bool verifyUpdateFile(const QString &path, const QString &sha256, qint64 bytes, const std::shared_ptr<ReadLock> &lock,
                      const Settings &settings);

// The trust verdict, a first signer without error and with a chain, named
// exactly `expectedSigner`, and a first counter-signer without error and
// with a chain.
bool acceptsSignature(const platform::CodeSignatureReport &report, const QString &expectedSigner);

// The installer's preflight answer, its rules in order; the first failing
// one rejects.
bool checkPreflightAnswer(const QJsonObject &answer, const QString &currentVersion, const QString &targetVersion);

// The language codes the installer is handed.
bool isHandOverLanguage(const QString &language);

} // namespace KyUpdateVerification

} // namespace corvel
