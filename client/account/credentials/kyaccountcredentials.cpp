/*
 * Answers session and receipt calls from the credential vault, under target names that contain the
 * API host. Changes go through underLock, which opens the vault, takes the receipt lock and hands
 * the work a Locked bundle; readDeletionReceipts does the same, while readSession reads its one
 * entry without the lock. Calls that replace or remove the session first turn a pending legacy
 * deletion id into a receipt, because that receipt copies the session's token.
 */
#include "client/account/credentials/kyaccountcredentials.h"

#include <QJsonDocument>
#include <QStandardPaths>

#include "client/account/credentials/kyaccountsession.h"
#include "client/account/credentials/kydeletionreceipts.h"
#include "client/account/credentials/kyreceiptlock.h"
#include "client/account/credentials/kyvaultreceiptbackend.h"
#include "client/account/origins/backendorigins.h"
#include "platform/credentials/keyringcredentialvault.h"

namespace corvel {

namespace {

using Stored = platform::Result<std::optional<QByteArray>>;

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Removed now, or never there.
bool isGone(const platform::Status &removed)
{
    return removed.ok();
}

} // namespace

// What the work inside underLock gets, valid only for that call. receipts keeps a reference to
// backend, so backend must stay declared before it.
struct KyAccountCredentials::Locked
{
    CredentialVault &vault;
    const QString host;
    KyVaultReceiptBackend backend;
    KyDeletionReceipts receipts;

    Locked(CredentialVault &openVault, const QString &apiHost)
        : vault(openVault), host(apiHost), backend(openVault, receiptPrefix(apiHost)),
          receipts(backend, receiptPrefix(apiHost))
    {
    }
};

KyAccountCredentials::Setup KyAccountCredentials::product(std::function<QString()> legacyRequestId)
{
    // Filled by position, so the order must follow Setup's fields.
    return {&KeyringCredentialVault::product, [] { return BackendOrigins::current().api.host(); },
            [] { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); },
            std::move(legacyRequestId)};
}

// A host "h" gives "KestrelYard/h/session-v1"; under a changed name, sessions already stored would
// not be found.
QString KyAccountCredentials::sessionTarget(const QString &apiHost)
{
    return QStringLiteral("KestrelYard/") + apiHost + QStringLiteral("/session-v1");
}

// Ends in a slash because the request id is appended directly. The session target does not start
// with this prefix, so it is no receipt target.
QString KyAccountCredentials::receiptPrefix(const QString &apiHost)
{
    return QStringLiteral("KestrelYard/") + apiHost + QStringLiteral("/account-deletion-v1/");
}

KyAccountCredentials::KyAccountCredentials(Setup setup) : m_setup(std::move(setup)) {}

bool KyAccountCredentials::underLock(const std::function<bool(Locked &)> &work) const
{
    const QString host = m_setup.apiHost();
    const std::shared_ptr<CredentialVault> vault = m_setup.openVault();
    if (host.isEmpty() || !vault)
        return false;
    // Held until work returns. Work must not call a method that goes through underLock again: the
    // second attempt would find the lock held and fail.
    const KyReceiptLock lock(m_setup.lockFolder());
    if (!lock.acquired())
        return false;
    Locked locked(*vault, host);
    return work(locked);
}

// Session

QString KyAccountCredentials::readSession() const
{
    const QString host = m_setup.apiHost();
    const std::shared_ptr<CredentialVault> vault = m_setup.openVault();
    if (host.isEmpty() || !vault)
        return kNotOk;
    const Stored stored = vault->read(sessionTarget(host));
    if (!stored)
        return kNotOk;
    // No entry is a success too: ok without a token means that no session is kept.
    if (!*stored)
        return QStringLiteral("{\"ok\":true}");
    std::optional<QJsonObject> session = KyAccountSession::validSession(**stored);
    if (!session)
        return kNotOk;
    session->insert(QStringLiteral("ok"), true);
    return compact(*session);
}

bool KyAccountCredentials::saveSession(const QString &token, const QString &email)
{
    const std::optional<QByteArray> blob = KyAccountSession::blob(token, email);
    // Archiving comes before the write, or the new token would replace the one the legacy receipt
    // has to carry. It takes the lock itself, so it must also stay outside the underLock below.
    if (!blob || !archiveLegacyDeletionReceipt())
        return false;
    return underLock([&](Locked &locked) {
        return locked.vault.write(sessionTarget(locked.host), *blob).ok();
    });
}

bool KyAccountCredentials::clearSession()
{
    // With the session removed first, the legacy receipt would be archived without its token.
    if (!archiveLegacyDeletionReceipt())
        return false;
    return underLock([](Locked &locked) { return isGone(locked.vault.remove(sessionTarget(locked.host))); });
}

// True means that no session with this token is left, which covers an empty store and a session
// with another token. An entry without a string token gives false and stays.
bool KyAccountCredentials::clearSessionIfTokenMatches(const QString &token)
{
    if (!KyAccountSession::isUsableToken(token) || !archiveLegacyDeletionReceipt())
        return false;
    return underLock([&](Locked &locked) {
        const QString target = sessionTarget(locked.host);
        const Stored stored = locked.vault.read(target);
        if (!stored)
            return false;
        if (!*stored)
            return true;
        // Only the token counts here, so a session with an unusable email can still be cleared.
        const std::optional<QJsonObject> session = KyAccountSession::object(**stored);
        const QJsonValue storedToken = session ? session->value(QStringLiteral("token")) : QJsonValue();
        if (!storedToken.isString())
            return false;
        // Another account's kept sign-in stays.
        if (storedToken.toString() != token)
            return true;
        return isGone(locked.vault.remove(target));
    });
}

// Receipts

QString KyAccountCredentials::readDeletionReceipts() const
{
    // Stays the answer when underLock never runs the work, so its result can be ignored.
    QString answer = kNotOk;
    underLock([&](Locked &locked) {
        const std::optional<QJsonArray> receipts = locked.receipts.readAll();
        if (receipts)
            answer = compact({{QStringLiteral("ok"), true}, {QStringLiteral("receipts"), *receipts}});
        return bool(receipts);
    });
    return answer;
}

bool KyAccountCredentials::saveDeletionReceipt(const QString &id, const QString &owner, const QString &token)
{
    return underLock([&](Locked &locked) { return locked.receipts.create(id, owner, token, false); });
}

bool KyAccountCredentials::setDeletionReceiptState(const QString &id, const QString &owner, const QString &token,
                                                   const QString &state)
{
    return underLock([&](Locked &locked) { return locked.receipts.setState(id, owner, token, state); });
}

bool KyAccountCredentials::clearDeletionReceipt(const QString &id, const QString &owner, const QString &token)
{
    return underLock([&](Locked &locked) { return locked.receipts.clear(id, owner, token); });
}

bool KyAccountCredentials::archiveLegacyDeletionReceipt()
{
    // No callback, an empty id or a malformed one means nothing to archive, which is success.
    const QString id = m_setup.legacyRequestId ? m_setup.legacyRequestId() : QString();
    if (!KyDeletionReceipts::isRequestId(id))
        return true;
    return underLock([&](Locked &locked) { return archiveLegacyReceipt(locked, id); });
}

// The legacy receipt carries the kept session's token, so the deletion's
// clean-up can still clear that sign-in.
bool KyAccountCredentials::archiveLegacyReceipt(Locked &locked, const QString &id) const
{
    const std::optional<QJsonArray> receipts = locked.receipts.readAll();
    if (!receipts)
        return false;
    // A receipt from an earlier call is kept as it is, even if the session has changed since.
    for (const QJsonValue &receipt : *receipts) {
        if (receipt.toObject().value(QStringLiteral("request_id")).toString() == id)
            return true;
    }
    // Stays empty when no session is kept; a legacy receipt may have an empty token.
    QString token;
    const Stored stored = locked.vault.read(sessionTarget(locked.host));
    if (!stored)
        return false;
    if (*stored) {
        const std::optional<QJsonObject> session = KyAccountSession::object(**stored);
        const QJsonValue storedToken = session ? session->value(QStringLiteral("token")) : QJsonValue();
        if (!storedToken.isString() || storedToken.toString().size() > KyAccountSession::kMaxTokenChars)
            return false;
        token = storedToken.toString();
    }
    // The owner must be empty, or create refuses a legacy receipt.
    return locked.receipts.create(id, QString(), token, true);
}

} // namespace corvel
