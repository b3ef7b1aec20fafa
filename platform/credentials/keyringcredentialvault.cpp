#include "platform/credentials/keyringcredentialvault.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "platform/credentials/keychaincredentialstore.h"

namespace {

CredentialVault::Status vaultStatus(CredentialStore::Status status)
{
    switch (status) {
    case CredentialStore::Status::Ok:
        return CredentialVault::Status::Ok;
    case CredentialStore::Status::NotFound:
        return CredentialVault::Status::NotFound;
    case CredentialStore::Status::Error:
    case CredentialStore::Status::TimedOut:
        break;
    }
    return CredentialVault::Status::Failed;
}

} // namespace

KeyringCredentialVault::KeyringCredentialVault(std::shared_ptr<CredentialStore> store) : m_store(std::move(store)) {}

namespace {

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

CredentialVault::ReadResult KeyringCredentialVault::read(const QString &target)
{
    if (!m_store)
        return {Status::Unavailable, {}};
    if (target == kIndexEntry)
        return {Status::Failed, {}};
    const CredentialStore::ReadResult result = m_store->read(target);
    const Status status = vaultStatus(result.status);
    return {status, status == Status::Ok ? result.data : QByteArray()};
}

CredentialVault::Status KeyringCredentialVault::write(const QString &target, const QByteArray &blob)
{
    if (!m_store)
        return Status::Unavailable;
    if (target.isEmpty() || target == kIndexEntry)
        return Status::Failed;
    const std::optional<QStringList> index = readIndex();
    if (!index)
        return Status::Failed;
    QStringList next = withoutVanished(*index, target);
    if (!next.contains(target))
        next.append(target);
    if (next != *index && writeIndex(next) != Status::Ok)
        return Status::Failed;
    return vaultStatus(m_store->write(target, blob));
}

CredentialVault::Status KeyringCredentialVault::remove(const QString &target)
{
    if (!m_store)
        return Status::Unavailable;
    if (target.isEmpty() || target == kIndexEntry)
        return Status::Failed;
    const Status status = vaultStatus(m_store->remove(target));
    if (status != Status::Ok && status != Status::NotFound)
        return status;
    // A failed update only leaves a target without entry, which reads as absent.
    const std::optional<QStringList> index = readIndex();
    if (index && index->contains(target)) {
        QStringList next = *index;
        next.removeAll(target);
        writeIndex(next);
    }
    return status;
}

CredentialVault::ListResult KeyringCredentialVault::list(const QString &prefix)
{
    if (!m_store)
        return {Status::Unavailable, {}};
    const std::optional<QStringList> index = readIndex();
    if (!index)
        return {Status::Failed, {}};
    ListResult result{Status::Ok, {}};
    for (const QString &target : *index) {
        if (!target.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const CredentialStore::ReadResult entry = m_store->read(target);
        const Status status = vaultStatus(entry.status);
        if (status == Status::NotFound)
            continue; // written to the index, but its entry never was or is gone
        if (status != Status::Ok)
            return {status, {}};
        result.entries.append({EntryType::Generic, target, entry.data});
    }
    if (result.entries.isEmpty())
        result.status = Status::NotFound;
    return result;
}

std::optional<QStringList> KeyringCredentialVault::readIndex()
{
    const CredentialStore::ReadResult stored = m_store->read(kIndexEntry);
    if (stored.status == CredentialStore::Status::NotFound)
        return QStringList();
    if (stored.status != CredentialStore::Status::Ok)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(stored.data);
    if (!document.isArray() || document.array().size() > kMaxIndexedTargets)
        return std::nullopt;
    QStringList targets;
    for (const QJsonValue &value : document.array()) {
        if (!value.isString() || value.toString().isEmpty())
            return std::nullopt;
        targets.append(value.toString());
    }
    return targets;
}

CredentialVault::Status KeyringCredentialVault::writeIndex(const QStringList &targets)
{
    if (targets.size() > kMaxIndexedTargets)
        return Status::Failed;
    const QByteArray blob = QJsonDocument(QJsonArray::fromStringList(targets)).toJson(QJsonDocument::Compact);
    return vaultStatus(m_store->write(kIndexEntry, blob));
}

QStringList KeyringCredentialVault::withoutVanished(const QStringList &targets, const QString &keep)
{
    QStringList kept;
    for (const QString &target : targets) {
        if (kept.contains(target))
            continue;
        if (target != keep && m_store->read(target).status == CredentialStore::Status::NotFound)
            continue;
        kept.append(target);
    }
    return kept;
}
