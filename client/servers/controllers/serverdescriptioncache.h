#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "common/model/serverdescription.h"
#include "common/settings/secureserversrepository.h"

namespace corvel {

// The descriptions of the listed servers, each built once per revision of
// its record: a refresh of a long list parses and describes only the records
// that changed since the last one. A description is built again when the
// family-resolver choice differs, when the time passes a moment at which it
// reads differently (a subscription's dates), and after forget().
class ServerDescriptionCache
{
public:
    using ListedServer = SecureServersRepository::ListedServer;

    // What one record gives: its description, or nothing when it cannot be
    // read as its kind, and the first moment after now at which it reads
    // differently (invalid: never).
    struct Built
    {
        std::optional<ServerDescription> description;
        QDateTime changesAt;
    };
    using Builder = std::function<Built(const ListedServer &server, bool useFamilyResolver, const QDateTime &nowUtc)>;

    // One row per server that has a description, in list order, with its id
    // set. Servers no longer listed are forgotten.
    QList<ServerDescription> describe(const QList<ListedServer> &servers, bool useFamilyResolver,
                                      const QDateTime &nowUtc, const Builder &build);
    // Everything is built anew next time (the interface language changed).
    void forget() { m_entries.clear(); }

    int size() const { return int(m_entries.size()); }

private:
    struct Entry
    {
        quint64 revision = 0;
        bool useFamilyResolver = false;
        Built built;
    };
    bool isCurrent(const Entry &entry, const ListedServer &server, bool useFamilyResolver,
                   const QDateTime &nowUtc) const;
    void forgetUnlisted(const QList<ListedServer> &servers);

    QHash<QString, Entry> m_entries;
};

} // namespace corvel
