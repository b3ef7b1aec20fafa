#pragma once

#include "common/settings/serverlistindex.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The ordered list of stored server records with their ids and the default
// server, and the rules that keep them consistent. Each record is kept as its
// part of the stored text; a record is parsed only when it is read.
class ServerList
{
public:
    static const QString kIdKey; // "storageServerId"

    // Builds the list from the stored array: ids are trimmed, blank or repeated
    // ids replaced by fresh ones, records of no kind and non-objects skipped.
    // The default is the stored id, else the legacy index, else the first.
    static ServerList fromStored(const QJsonArray &records, const QString &storedDefaultId, int legacyDefaultIndex);
    // The same from the stored JSON text; empty when it is not a JSON array.
    static std::optional<ServerList> fromStoredText(const QByteArray &json, const QString &storedDefaultId,
                                                    int legacyDefaultIndex);
    // Every record with its id, in list order, as the compact JSON text of
    // the array that is stored (what QJsonDocument writes), joined from the
    // records' kept texts, and spaces behind it up to the length it keeps.
    QByteArray toStoredText() const;
    qsizetype toStoredTextSize() const;
    // The text was stored: its length is the one to keep.
    void markStored();
    // The length of the stored text for records of this compact length,
    // after a text of the previous length.
    static qsizetype storedSizeFor(qsizetype compactSize, qsizetype previousSize);

    int count() const { return int(m_ids.size()); }
    const QStringList &ids() const { return m_ids; }
    bool contains(const QString &id) const { return m_texts.contains(id); }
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
    void clear();
    void setDefaultId(const QString &id) { m_defaultId = id; }
    // Empty exactly when the list is; otherwise a server of the list.
    void repairDefault();

    // Changes made after beginChange can be taken back whole (the store
    // refused them) at the cost of what they touched, not of the list.
    void beginChange();
    void keepChange();
    void undoChange();

    static QJsonObject withoutId(QJsonObject record);

private:
    void store(const QString &id, const QByteArray &text, const StoredServerFacts &facts, const QJsonObject &parsed);
    void chooseDefault(const QString &storedDefaultId, int legacyDefaultIndex);
    void remember(std::function<void(ServerList &)> undo);

    qsizetype compactTextSize() const;

    qsizetype m_storedSize = 0; // of the text last read or stored
    QByteArray m_loadedText; // the stored text the list was read from; loaded records' texts point into it
    QHash<QString, QByteArray> m_texts; // each record's element of the stored array, with its id
    mutable QHash<QString, QJsonObject> m_parsed; // records read or written since loaded, with their ids
    ServerListIndex m_index;
    QStringList m_ids;
    QString m_defaultId;

    bool m_changing = false;
    QString m_defaultBeforeChange;
    QList<std::function<void(ServerList &)>> m_undo;
};
