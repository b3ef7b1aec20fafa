/*
 * Reduces each stored record to a few facts and keeps reverse look-ups from them, so that
 * questions about the whole list need no record parsed again. Inserting and removing update three
 * tables together: facts by id, counts of numbered display names, and gateway ids by checksum.
 * Removal works from the facts kept at insertion, which is how it finds the same name and checksum
 * entries to take back.
 */
#include "common/settings/serverlistindex.h"

using corvel::ServerConfigType;

StoredServerFacts StoredServerFacts::of(const QJsonObject &record)
{
    // The summary reads only members of its own, never "storageServerId",
    // so the stored record is taken as it is instead of a copy without the id.
    return of(corvel::RecordSummary::of(record));
}

StoredServerFacts StoredServerFacts::of(const corvel::RecordSummary &summary)
{
    // The revision is not set here and stays 0.
    StoredServerFacts facts;
    facts.kind = summary.kind();
    facts.displayName = summary.displayName(facts.kind);
    if (corvel::isApiV2ConfigType(facts.kind))
        facts.gatewayCrc = summary.crc;
    return facts;
}

void ServerListIndex::insert(const QString &id, const StoredServerFacts &facts)
{
    // Without this, inserting a known id again would leave its old name counted and its old
    // checksum listed.
    remove(id);
    m_facts.insert(id, facts);
    countNumberedName(facts.displayName, +1);
    if (corvel::isApiV2ConfigType(facts.kind))
        m_gatewayIdsByCrc.insert(facts.gatewayCrc, id);
}

void ServerListIndex::remove(const QString &id)
{
    const auto found = m_facts.constFind(id);
    if (found == m_facts.cend())
        return;
    // A reference into the table, so the entry is erased only after its last use.
    const StoredServerFacts &facts = *found;
    countNumberedName(facts.displayName, -1);
    if (corvel::isApiV2ConfigType(facts.kind))
        m_gatewayIdsByCrc.remove(facts.gatewayCrc, id);
    m_facts.erase(found);
}

// Only the decimal form QString::number writes counts: "Server 07" is not
// "Server 7".
void ServerListIndex::countNumberedName(const QString &displayName, int change)
{
    qsizetype stemLength = displayName.size();
    while (stemLength > 0 && displayName.at(stemLength - 1).isDigit()
           && displayName.at(stemLength - 1).unicode() < 0x80)
        --stemLength;
    const qsizetype digits = displayName.size() - stemLength;
    // Nine digits at most always fit an int. "Server 12" gives the stem "Server " and the number
    // 12.
    if (digits == 0 || digits > 9 || displayName.at(stemLength) == QLatin1Char('0'))
        return;
    const QString stem = displayName.left(stemLength);
    const int number = QStringView(displayName).mid(stemLength).toInt();
    if (change > 0) {
        ++m_numberedNames[stem].uses[number];
        return;
    }
    const auto names = m_numberedNames.find(stem);
    if (names == m_numberedNames.end())
        return;
    const auto uses = names->uses.find(number);
    if (uses != names->uses.end() && --*uses <= 0) {
        names->uses.erase(uses);
        // With 1 to 3 used and firstFree at 4, losing the last 2 brings it back to 2.
        names->firstFree = std::min(names->firstFree, number);
    }
    if (names->uses.isEmpty())
        m_numberedNames.erase(names);
}

std::optional<StoredServerFacts> ServerListIndex::facts(const QString &id) const
{
    const auto found = m_facts.constFind(id);
    if (found == m_facts.cend())
        return std::nullopt;
    return *found;
}

ServerConfigType ServerListIndex::kind(const QString &id) const
{
    const auto found = m_facts.constFind(id);
    return found == m_facts.cend() ? ServerConfigType::Invalid : found->kind;
}

int ServerListIndex::firstFreeNumber(const QString &stem) const
{
    const auto names = m_numberedNames.constFind(stem);
    if (names == m_numberedNames.cend())
        return 1;
    // Insertion leaves firstFree alone, so numbers taken since are stepped over here.
    while (names->uses.contains(names->firstFree))
        ++names->firstFree;
    return names->firstFree;
}

QStringList ServerListIndex::gatewayIdsWithCrc(int crc) const
{
    return m_gatewayIdsByCrc.values(crc);
}
