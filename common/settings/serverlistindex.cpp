#include "common/settings/serverlistindex.h"

#include "common/model/recorddisplayname.h"

using corvel::ServerConfigType;

StoredServerFacts StoredServerFacts::of(const QJsonObject &record)
{
    // The classifier and the display name read only members of their own,
    // never "storageServerId", so the stored record is taken as it is
    // instead of a copy without the id.
    StoredServerFacts facts;
    facts.kind = corvel::getConfigType(record);
    facts.displayName = corvel::recordDisplayName(record, facts.kind);
    if (corvel::isApiV2ConfigType(facts.kind))
        facts.gatewayCrc = record.value(QLatin1String("crc")).toInt(0);
    return facts;
}

void ServerListIndex::insert(const QString &id, const StoredServerFacts &facts)
{
    remove(id);
    m_facts.insert(id, facts);
    if (!facts.displayName.isEmpty())
        ++m_displayNameUses[facts.displayName];
    if (corvel::isApiV2ConfigType(facts.kind))
        m_gatewayIdsByCrc.insert(facts.gatewayCrc, id);
}

void ServerListIndex::remove(const QString &id)
{
    const auto found = m_facts.constFind(id);
    if (found == m_facts.cend())
        return;
    const StoredServerFacts &facts = *found;
    if (!facts.displayName.isEmpty()) {
        const auto uses = m_displayNameUses.find(facts.displayName);
        if (uses != m_displayNameUses.end() && --*uses <= 0)
            m_displayNameUses.erase(uses);
    }
    if (corvel::isApiV2ConfigType(facts.kind))
        m_gatewayIdsByCrc.remove(facts.gatewayCrc, id);
    m_facts.erase(found);
}

ServerConfigType ServerListIndex::kind(const QString &id) const
{
    const auto found = m_facts.constFind(id);
    return found == m_facts.cend() ? ServerConfigType::Invalid : found->kind;
}

bool ServerListIndex::isDisplayNameTaken(const QString &name) const
{
    return m_displayNameUses.contains(name);
}

QStringList ServerListIndex::gatewayIdsWithCrc(int crc) const
{
    return m_gatewayIdsByCrc.values(crc);
}
