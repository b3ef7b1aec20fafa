#include "common/settings/serverlist.h"

#include "common/model/serverconfigtype.h"

#include <QDebug>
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
        const QJsonObject stored = element.toObject();
        const QString id = list.uniqueId(stored.value(kIdKey).toString());
        const QJsonObject record = withoutId(stored);
        if (corvel::getConfigType(record) == corvel::ServerConfigType::Invalid)
            continue;
        QJsonObject withNewId = record;
        withNewId.insert(kIdKey, id);
        list.m_records.insert(id, withNewId);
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

QJsonArray ServerList::toStored() const
{
    QJsonArray records;
    for (const QString &id : m_ids) {
        const auto it = m_records.constFind(id);
        if (it != m_records.cend())
            records.append(*it);
    }
    return records;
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

void ServerList::append(const QString &id, const QJsonObject &record)
{
    QJsonObject stored = withoutId(record);
    stored.insert(kIdKey, id);
    m_records.insert(id, stored);
    m_ids.append(id);
    if (m_defaultId.isEmpty())
        m_defaultId = id;
}

void ServerList::replace(const QString &id, const QJsonObject &record)
{
    QJsonObject stored = withoutId(record);
    stored.insert(kIdKey, id);
    m_records.insert(id, stored);
}

int ServerList::remove(const QString &id)
{
    const int position = indexOf(id);
    m_records.remove(id);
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
