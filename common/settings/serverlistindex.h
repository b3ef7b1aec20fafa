#pragma once

#include "common/model/recordsummary.h"
#include "common/model/serverconfigtype.h"

#include <QHash>
#include <QJsonObject>
#include <QMultiHash>
#include <QString>
#include <QStringList>

#include <optional>

// What is asked of every stored server when one server is imported or the
// list is shown: its kind, its display name and, for gateway records, the
// checksum of the key it came from. Worked out once per record when it is
// loaded or changed, so such questions cost the same for ten servers as for
// ten thousand.
struct StoredServerFacts
{
    corvel::ServerConfigType kind = corvel::ServerConfigType::Invalid;
    QString displayName;
    int gatewayCrc = 0; // "crc" of gateway records; 0 for other kinds
    // Changes whenever the record is loaded or written, and never comes back
    // for other content: what was worked out from a record may be kept as
    // long as its revision stays the same.
    quint64 revision = 0;

    // The "storageServerId" member, if present, plays no part.
    static StoredServerFacts of(const QJsonObject &record);
    static StoredServerFacts of(const corvel::RecordSummary &summary);
};

// The facts of every server of a list, by id, and the reverse look-ups the
// import needs. Kept by the server list and changed with it.
class ServerListIndex
{
public:
    void insert(const QString &id, const StoredServerFacts &facts);
    void remove(const QString &id);

    std::optional<StoredServerFacts> facts(const QString &id) const;
    // Invalid for an unknown id.
    corvel::ServerConfigType kind(const QString &id) const;
    // The smallest n >= 1 for which no server is shown under exactly stem
    // followed by n in decimal. The stem ends in something other than a digit.
    int firstFreeNumber(const QString &stem) const;
    // The gateway servers whose "crc" is this, in no particular order.
    QStringList gatewayIdsWithCrc(int crc) const;

private:
    // The display names that end in a number, by what comes before it.
    struct NumberedNames
    {
        QHash<int, int> uses; // number -> servers shown with it
        // Every number below it is used; found again lazily, so that a run
        // of imports each taking the next free name costs the same each.
        mutable int firstFree = 1;
    };
    void countNumberedName(const QString &displayName, int change);

    QHash<QString, StoredServerFacts> m_facts;
    QHash<QString, NumberedNames> m_numberedNames;
    QMultiHash<int, QString> m_gatewayIdsByCrc;
};
