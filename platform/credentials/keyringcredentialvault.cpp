/*
 * Stores each secret as its own entry in a credential store and makes listing possible with a JSON
 * array of target names, saved in that same store under a reserved entry. Reads go straight to the
 * store, while a write loads, prunes and extends the index before it saves the blob, and a removal
 * deletes the entry before it touches the index. No copy of the index is cached, so two
 * overlapping writers would each save their own version and one could lose the other's target.
 */
#include "platform/credentials/keyringcredentialvault.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cerrno>

#include "platform/credentials/keychaincredentialstore.h"

using corvel::platform::Failure;
using corvel::platform::Result;
using corvel::platform::Status;

namespace {

Failure noManager()
{
    return Failure::refused(CredentialVault::kNoManagerCall, "there is no credential manager to ask");
}

// A target the vault keeps for itself, or none at all: never the caller's.
Failure notATarget(const char *call)
{
    return Failure::system(call, EINVAL);
}

} // namespace

KeyringCredentialVault::KeyringCredentialVault(std::shared_ptr<CredentialStore> store) : m_store(std::move(store)) {}

namespace {

// A call after an unanswered one can take about 4 s: up to 1 s for the late answer, then up to 3 s
// for its own job.
const std::shared_ptr<KeychainCredentialStore> &productStore()
{
    // After a call that went unanswered, later calls wait at most a second for it.
    static const auto store = std::make_shared<KeychainCredentialStore>(
        KeychainCredentialStore::kCredentialService, KeyringCredentialVault::kCallBound, std::chrono::milliseconds(1000));
    return store;
}

} // namespace

std::shared_ptr<CredentialVault> KeyringCredentialVault::product()
{
    return std::make_shared<KeyringCredentialVault>(productStore());
}

// The index is what the vault reads first.
void KeyringCredentialVault::prepareProduct()
{
    productStore()->prepare(kIndexEntry);
}

Result<std::optional<QByteArray>> KeyringCredentialVault::read(const QString &target)
{
    if (!m_store)
        return noManager();
    if (target == kIndexEntry)
        return notATarget("vault read");
    return m_store->read(target);
}

Status KeyringCredentialVault::write(const QString &target, const QByteArray &blob)
{
    if (!m_store)
        return noManager();
    if (target.isEmpty() || target == kIndexEntry)
        return notATarget("vault write");
    const Result<QStringList> index = readIndex();
    // Going on with an empty list here would overwrite the index and hide the entries it named
    // from listings.
    if (!index)
        return index.failure();
    // Costs one store read for each other indexed target. With A, B indexed and B's entry gone,
    // writing C gives A, C.
    QStringList next = withoutVanished(*index, target);
    if (!next.contains(target))
        next.append(target);
    if (next != *index) {
        if (const Status written = writeIndex(next); !written)
            return written;
    }
    // If this fails, the target stays indexed without an entry, which list() skips.
    return m_store->write(target, blob);
}

Status KeyringCredentialVault::remove(const QString &target)
{
    if (!m_store)
        return noManager();
    if (target.isEmpty() || target == kIndexEntry)
        return notATarget("vault remove");
    const Status removed = m_store->remove(target);
    if (!removed)
        return removed;
    // A failed update only leaves a target without entry, which reads as absent.
    const Result<QStringList> index = readIndex();
    if (index && index->contains(target)) {
        QStringList next = *index;
        next.removeAll(target);
        (void)writeIndex(next);
    }
    return removed;
}

Result<QList<CredentialVault::Entry>> KeyringCredentialVault::list(const QString &prefix)
{
    if (!m_store)
        return noManager();
    const Result<QStringList> index = readIndex();
    if (!index)
        return index.failure();
    QList<Entry> entries;
    for (const QString &target : *index) {
        if (!target.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const Result<std::optional<QByteArray>> entry = m_store->read(target);
        // One unreadable entry fails the whole listing, so a caller never takes a partial list for
        // a complete one.
        if (!entry)
            return entry.failure();
        if (!*entry)
            continue; // written to the index, but its entry never was or is gone
        entries.append({EntryType::Generic, target, **entry});
    }
    return entries;
}

Result<QStringList> KeyringCredentialVault::readIndex()
{
    const Result<std::optional<QByteArray>> stored = m_store->read(kIndexEntry);
    if (!stored)
        return stored.failure();
    // No index yet is an empty one, which lets the first write create it.
    if (!*stored)
        return QStringList();
    const QJsonDocument document = QJsonDocument::fromJson(**stored);
    // Malformed JSON gives a null document, which is no array and so is refused too.
    if (!document.isArray() || document.array().size() > kMaxIndexedTargets)
        return Failure::refused("vault index", "not an index of this program's");
    QStringList targets;
    for (const QJsonValue &value : document.array()) {
        if (!value.isString() || value.toString().isEmpty())
            return Failure::refused("vault index", "not an index of this program's");
        targets.append(value.toString());
    }
    return targets;
}

Status KeyringCredentialVault::writeIndex(const QStringList &targets)
{
    // With 256 live targets a new one makes 257, and write() stops before storing its blob;
    // overwriting an indexed one still works.
    if (targets.size() > kMaxIndexedTargets)
        return Failure::system("vault index", E2BIG);
    const QByteArray blob = QJsonDocument(QJsonArray::fromStringList(targets)).toJson(QJsonDocument::Compact);
    return m_store->write(kIndexEntry, blob);
}

// Order is kept and repeats are dropped, so write() sees a difference only when the index really
// changed.
QStringList KeyringCredentialVault::withoutVanished(const QStringList &targets, const QString &keep)
{
    QStringList kept;
    for (const QString &target : targets) {
        if (kept.contains(target))
            continue;
        // Only an entry the store says is gone is dropped.
        if (target != keep) {
            const Result<std::optional<QByteArray>> entry = m_store->read(target);
            if (entry && !*entry)
                continue;
        }
        kept.append(target);
    }
    return kept;
}
