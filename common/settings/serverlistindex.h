#pragma once

#include "common/model/serverconfigtype.h"

#include <QHash>
#include <QJsonObject>
#include <QMultiHash>
#include <QString>
#include <QStringList>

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

    // The "storageServerId" member, if present, plays no part.
    static StoredServerFacts of(const QJsonObject &record);
};

// The facts of every server of a list, by id, and the reverse look-ups the
// import needs. Kept by the server list and changed with it.
class ServerListIndex
{
public:
    void insert(const QString &id, const StoredServerFacts &facts);
    void remove(const QString &id);

    // Invalid for an unknown id.
    corvel::ServerConfigType kind(const QString &id) const;
    // Whether a server of the list is shown under exactly this name.
    bool isDisplayNameTaken(const QString &name) const;
    // The gateway servers whose "crc" is this, in no particular order.
    QStringList gatewayIdsWithCrc(int crc) const;

private:
    QHash<QString, StoredServerFacts> m_facts;
    QHash<QString, int> m_displayNameUses;
    QMultiHash<int, QString> m_gatewayIdsByCrc;
};
