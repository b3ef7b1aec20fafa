/*
 * Guards the deletion receipts by reading them all before a change: create, setState and clear
 * call readAll, check their rules on the result and only then write or remove a single entry.
 * Because readAll gives nothing when one entry is invalid, a single bad entry stops all three. The
 * read and the write are separate steps, so the lock has to span the whole call.
 */
#include "client/account/credentials/kydeletionreceipts.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace corvel {

namespace {
// isValid asks for exactly these five keys, so a renamed or added one makes receipts already
// stored invalid.
const QString kVersion = QStringLiteral("version");
const QString kRequestId = QStringLiteral("request_id");
const QString kOwner = QStringLiteral("owner");
const QString kToken = QStringLiteral("token");
const QString kState = QStringLiteral("state");
} // namespace

bool KyDeletionReceipts::isRequestId(const QString &text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    // Four hyphens and 8+4+4+4+12 digits make 36.
    return text.size() == 36 && pattern.match(text).hasMatch();
}

// An empty token passes here for legacy receipts; isValid refuses it for the other states. Padding
// is allowed only at the end: "ab==" passes, "a=b" does not.
bool KyDeletionReceipts::isToken(const QString &token)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._~+/-]+=*")));
    return token.isEmpty() || (token.size() <= kMaxTokenChars && pattern.match(token).hasMatch());
}

bool KyDeletionReceipts::isValid(const QJsonObject &receipt)
{
    // With five fields in all and each of the five checked below, no unknown field can be present.
    if (receipt.size() != 5)
        return false;
    const QJsonValue version = receipt.value(kVersion);
    const QJsonValue id = receipt.value(kRequestId);
    const QJsonValue owner = receipt.value(kOwner);
    const QJsonValue token = receipt.value(kToken);
    const QJsonValue state = receipt.value(kState);
    if (!version.isDouble() || version.toDouble() != 1 || !id.isString() || !owner.isString() || !token.isString()
        || !state.isString())
        return false;
    if (!isRequestId(id.toString()) || owner.toString().size() > kMaxOwnerChars || !isToken(token.toString()))
        return false;
    const QString stateText = state.toString();
    if (stateText == kLegacy)
        return owner.toString().isEmpty();
    const bool known = stateText == kUnconfirmed || stateText == kAccepted || stateText == kNotAccepted;
    return known && !owner.toString().isEmpty() && !token.toString().isEmpty();
}

KyDeletionReceipts::KyDeletionReceipts(Backend &backend, const QString &prefix) : m_backend(backend), m_prefix(prefix)
{
}

std::optional<QJsonArray> KyDeletionReceipts::readAll()
{
    QMap<QString, QByteArray> stored;
    if (!m_backend.readAll(&stored))
        return std::nullopt;
    QJsonArray receipts;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (it.value().isEmpty() || it.value().size() > kMaxBlobBytes)
            return std::nullopt;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(it.value(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return std::nullopt;
        const QJsonObject receipt = document.object();
        // Ties each entry to its own target, so an id cannot turn up twice in the result.
        if (!isValid(receipt) || it.key() != m_prefix + receipt.value(kRequestId).toString())
            return std::nullopt;
        receipts.append(receipt);
    }
    return receipts;
}

std::optional<QJsonObject> KyDeletionReceipts::find(const QJsonArray &receipts, const QString &id) const
{
    for (const QJsonValue &receipt : receipts) {
        if (receipt.toObject().value(kRequestId).toString() == id)
            return receipt.toObject();
    }
    return std::nullopt;
}

bool KyDeletionReceipts::create(const QString &id, const QString &owner, const QString &token, bool legacy)
{
    const QJsonObject receipt{{kVersion, 1},   {kRequestId, id},
                              {kOwner, owner}, {kToken, token},
                              {kState, legacy ? kLegacy : kUnconfirmed}};
    if (!isValid(receipt))
        return false;
    const std::optional<QJsonArray> receipts = readAll();
    if (!receipts)
        return false;
    for (const QJsonValue &value : *receipts) {
        const QJsonObject existing = value.toObject();
        // The same id again can succeed without a write, whatever its state; unless legacy is set,
        // owner and token must match as well.
        if (existing.value(kRequestId).toString() == id)
            return legacy || (existing.value(kOwner).toString() == owner && existing.value(kToken).toString() == token);
        // One open deletion per account.
        if (!legacy && existing.value(kOwner).toString() == owner && existing.value(kState).toString() != kNotAccepted)
            return false;
    }
    // Checked after the loop, so repeating a stored id still works when 32 are held.
    if (receipts->size() >= kMaxReceipts)
        return false;
    return store(receipt);
}

// An unconfirmed receipt may go either way once; after that only a repeat of the same state
// passes, so accepted never becomes not_accepted. A legacy receipt fits neither line and never
// changes.
bool KyDeletionReceipts::allowsTransition(const QString &from, const QString &to)
{
    if (from == kUnconfirmed)
        return to == kAccepted || to == kNotAccepted;
    return (from == kAccepted || from == kNotAccepted) && from == to;
}

bool KyDeletionReceipts::setState(const QString &id, const QString &owner, const QString &token, const QString &state)
{
    if (state != kAccepted && state != kNotAccepted)
        return false;
    const std::optional<QJsonArray> receipts = readAll();
    if (!receipts)
        return false;
    std::optional<QJsonObject> receipt = find(*receipts, id);
    if (!receipt || receipt->value(kOwner).toString() != owner || receipt->value(kToken).toString() != token)
        return false;
    if (!allowsTransition(receipt->value(kState).toString(), state))
        return false;
    receipt->insert(kState, state);
    return store(*receipt);
}

bool KyDeletionReceipts::clear(const QString &id, const QString &owner, const QString &token)
{
    // Without this a malformed id would match no receipt and count as cleared.
    if (!isRequestId(id))
        return false;
    const std::optional<QJsonArray> receipts = readAll();
    if (!receipts)
        return false;
    const std::optional<QJsonObject> receipt = find(*receipts, id);
    if (!receipt)
        return true;
    if (receipt->value(kOwner).toString() != owner || receipt->value(kToken).toString() != token)
        return false;
    return m_backend.remove(m_prefix + id);
}

bool KyDeletionReceipts::store(const QJsonObject &receipt)
{
    // The byte limit is left to the backend. A 1024-character token and a 96-character owner at
    // six bytes each come to 1600 bytes, which leaves the other fields room under 2560.
    const QByteArray blob = QJsonDocument(receipt).toJson(QJsonDocument::Compact);
    return m_backend.write(m_prefix + receipt.value(kRequestId).toString(), blob);
}

} // namespace corvel
