#include "common/settings/serverlist.h"

#include "common/model/serverconfigtype.h"

#include <QDebug>
#include <QJsonDocument>
#include <QUuid>

const QString ServerList::kIdKey = QStringLiteral("storageServerId");

ServerList ServerList::fromStored(const QJsonArray &records, const QString &storedDefaultId, int legacyDefaultIndex)
{
    ServerList list;
    for (const QJsonValue &element : records) {
        // Only objects are server records; anything else is not a server and is dropped.
        if (!element.isObject()) {
            qWarning() << "ServerList: a stored entry is not a server record; skipped";
            continue;
        }
        QJsonObject stored = element.toObject();
        const QString storedId = stored.value(kIdKey).toString();
        const QString id = list.uniqueId(storedId);
        const StoredServerFacts facts = StoredServerFacts::of(stored);
        if (facts.kind == corvel::ServerConfigType::Invalid)
            continue;
        // Most records keep the id they were stored with: no copy for them.
        if (storedId != id)
            stored.insert(kIdKey, id);
        list.store(id, stored, facts);
        list.m_ids.append(id);
    }

    if (!storedDefaultId.isEmpty() && list.contains(storedDefaultId))
        list.m_defaultId = storedDefaultId;
    else if (legacyDefaultIndex >= 0 && legacyDefaultIndex < list.count())
        list.m_defaultId = list.m_ids.at(legacyDefaultIndex);
    else
        list.m_defaultId = list.m_ids.value(0);
    return list;
}

namespace {

// A record as an element of the compact array text: QJsonDocument writes "[",
// the elements joined by ",", then "]".
QByteArray elementText(const QJsonObject &record)
{
    const QByteArray single = QJsonDocument(QJsonArray{record}).toJson(QJsonDocument::Compact);
    return single.mid(1, single.size() - 2);
}

} // namespace

QByteArray ServerList::toStoredText()
{
    QByteArray text("[");
    bool first = true;
    for (const QString &id : std::as_const(m_ids)) {
        const auto record = m_records.constFind(id);
        if (record == m_records.cend())
            continue;
        auto cached = m_storedTexts.find(id);
        if (cached == m_storedTexts.end())
            cached = m_storedTexts.insert(id, elementText(*record));
        if (!first)
            text += ',';
        text += *cached;
        first = false;
    }
    text += ']';
    return text;
}

QJsonObject ServerList::record(const QString &id) const
{
    return withoutId(m_records.value(id));
}

int ServerList::defaultIndex() const
{
    const int index = indexOf(m_defaultId);
    return index < 0 ? 0 : index;
}

QString ServerList::uniqueId(const QString &requested) const
{
    const QString trimmed = requested.trimmed();
    if (trimmed.isEmpty() || m_records.contains(trimmed))
        return QUuid::createUuid().toString(QUuid::WithoutBraces);
    return trimmed;
}

void ServerList::store(const QString &id, const QJsonObject &recordWithId, const StoredServerFacts &facts)
{
    m_records.insert(id, recordWithId);
    m_storedTexts.remove(id);
    m_index.insert(id, facts);
}

void ServerList::append(const QString &id, const QJsonObject &record)
{
    QJsonObject stored = withoutId(record);
    stored.insert(kIdKey, id);
    store(id, stored, StoredServerFacts::of(stored));
    m_ids.append(id);
    if (m_defaultId.isEmpty())
        m_defaultId = id;
}

void ServerList::replace(const QString &id, const QJsonObject &record)
{
    QJsonObject stored = withoutId(record);
    stored.insert(kIdKey, id);
    store(id, stored, StoredServerFacts::of(stored));
}

int ServerList::remove(const QString &id)
{
    const int position = indexOf(id);
    m_records.remove(id);
    m_storedTexts.remove(id);
    m_index.remove(id);
    m_ids.removeAt(position);

    if (m_ids.isEmpty())
        m_defaultId.clear();
    else if (m_defaultId == id)
        m_defaultId = position < count() ? m_ids.at(position) : m_ids.constLast();
    else if (!m_ids.contains(m_defaultId))
        m_defaultId = m_ids.constFirst();
    return position;
}

void ServerList::repairDefault()
{
    if (m_ids.isEmpty())
        m_defaultId.clear();
    else if (!m_ids.contains(m_defaultId))
        m_defaultId = m_ids.constFirst();
}

QJsonObject ServerList::withoutId(QJsonObject record)
{
    record.remove(kIdKey);
    return record;
}
