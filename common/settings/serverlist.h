#pragma once

#include "common/settings/serverlistindex.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The ordered list of stored server records with their ids and the default
// server, and the rules that keep them consistent. A plain value: the server
// repository edits a copy and keeps it only once it is stored.
class ServerList
{
public:
    static const QString kIdKey; // "storageServerId"

    // Builds the list from the stored array: ids are trimmed, blank or repeated
    // ids replaced by fresh ones, records of no kind and non-objects skipped.
    // The default is the stored id, else the legacy index, else the first.
    static ServerList fromStored(const QJsonArray &records, const QString &storedDefaultId, int legacyDefaultIndex);
    // Every record with its id, in list order, as the indented JSON text of
    // the array that is stored (what QJsonDocument writes). Each
    // record's part of the text is kept once made, so a change writes the
    // list without serialising every record again.
    QByteArray toStoredText();

    int count() const { return int(m_ids.size()); }
    const QStringList &ids() const { return m_ids; }
    bool contains(const QString &id) const { return m_records.contains(id); }
    int indexOf(const QString &id) const { return int(m_ids.indexOf(id)); }
    // The record without its id; empty for an unknown id.
    QJsonObject record(const QString &id) const;
    // Kinds, names and checksums of the records, kept with them.
    const ServerListIndex &index() const { return m_index; }
    const QString &defaultId() const { return m_defaultId; }
    // Position of the default; 0 when there is none.
    int defaultIndex() const;

    // The trimmed id when it is free, else a fresh one.
    QString uniqueId(const QString &requested) const;
    // The first server added becomes the default.
    void append(const QString &id, const QJsonObject &record);
    void replace(const QString &id, const QJsonObject &record);
    // Removes the server and moves the default to a neighbour when it was the
    // default; answers the position the server had.
    int remove(const QString &id);
    void setDefaultId(const QString &id) { m_defaultId = id; }
    // Empty exactly when the list is; otherwise a server of the list.
    void repairDefault();

    static QJsonObject withoutId(QJsonObject record);

private:
    void store(const QString &id, const QJsonObject &recordWithId, const StoredServerFacts &facts);

    QHash<QString, QJsonObject> m_records; // each holds its own id
    ServerListIndex m_index;
    QHash<QString, QByteArray> m_storedTexts; // filled by toStoredText
    QStringList m_ids;
    QString m_defaultId;
};
