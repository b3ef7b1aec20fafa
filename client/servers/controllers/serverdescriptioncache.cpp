/*
 * Answers a refresh of the server list from entries kept by server id, and calls the builder only
 * for those missing or out of date. Entries whose servers have left the list are dropped at the
 * end of each pass.
 */
#include "client/servers/controllers/serverdescriptioncache.h"

#include <QSet>

namespace corvel {

bool ServerDescriptionCache::isCurrent(const Entry &entry, const ListedServer &server, bool useFamilyResolver,
                                       const QDateTime &nowUtc) const
{
    // The moment itself already counts as passed: with changesAt at 12:00:00, an entry is current
    // at 11:59:59 and rebuilt at 12:00:00.
    return entry.revision == server.revision && entry.useFamilyResolver == useFamilyResolver
            && (!entry.built.changesAt.isValid() || nowUtc < entry.built.changesAt);
}

QList<ServerDescription> ServerDescriptionCache::describe(const QList<ListedServer> &servers, bool useFamilyResolver,
                                                          const QDateTime &nowUtc, const Builder &build)
{
    QList<ServerDescription> rows;
    rows.reserve(servers.size());
    for (const ListedServer &server : servers) {
        auto entry = m_entries.find(server.id);
        if (entry == m_entries.end() || !isCurrent(*entry, server, useFamilyResolver, nowUtc)) {
            Built built = build(server, useFamilyResolver, nowUtc);
            if (built.description)
                built.description->serverId = server.id;
            // A result without a description is kept too, so an unreadable record yields no row
            // and is not parsed again on every refresh.
            entry = m_entries.insert(server.id, {server.revision, useFamilyResolver, std::move(built)});
        }
        if (entry->built.description)
            rows.append(*entry->built.description);
    }
    // Every listed server has its entry now; more entries than servers means
    // some belong to servers no longer listed.
    if (m_entries.size() > servers.size())
        forgetUnlisted(servers);
    return rows;
}

void ServerDescriptionCache::forgetUnlisted(const QList<ListedServer> &servers)
{
    QSet<QString> listed;
    listed.reserve(servers.size());
    for (const ListedServer &server : servers)
        listed.insert(server.id);
    m_entries.removeIf([&listed](const auto &entry) { return !listed.contains(entry.key()); });
}

} // namespace corvel
