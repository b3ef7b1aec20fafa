#pragma once

#include <QHash>
#include <QMap>

#include "platform/firewall/filterengine.h"

namespace corvel {

// The filter engine's book, held in memory: sessions, transactions, ids,
// sublayers and the committed filters, by the engine's rules.
// - Filters live as long as the session that added them when it is dynamic,
//   otherwise as long as this object.
// - Sublayers added through a session that is not dynamic are kept in a small
//   state file, so a second book on the same file finds them, as they
//   outlive a process on the real platform.
// - Within a transaction, adds and deletes are staged and take effect only on
//   commit; an abort, a failed commit or the session's end drops them. Ids are
//   handed out at the add and never reused.
// - A filter is refused when its sublayer does not exist, its weight is above
//   15, an address condition does not fit the layer's family, or a range
//   mixes kinds of value.
// NftablesFilterEngine keeps its book here and hands each change to the
// kernel; the tests' in-memory engine is this book with failures to inject.
class FilterBook : public FilterEngine
{
public:
    explicit FilterBook(const QString &stateFilePath);

    platform::Result<SessionHandle> openSession(bool dynamic) override;
    void closeSession(SessionHandle session) override;
    platform::Status findSublayer(SessionHandle session, const QUuid &key) override;
    platform::Status addSublayer(SessionHandle session, const Sublayer &sublayer) override;
    platform::Status beginTransaction(SessionHandle session) override;
    platform::Status commitTransaction(SessionHandle session) override;
    platform::Status abortTransaction(SessionHandle session) override;
    platform::Result<quint64> addFilter(SessionHandle session, const Filter &filter) override;
    platform::Status deleteFilter(SessionHandle session, quint64 filterId) override;
    platform::Result<QByteArray> applicationId(const QString &filePath) override;

    // The committed filters in the order they took effect.
    QList<InstalledFilter> filters() const;
    QList<Sublayer> sublayers() const;
    // The weight of each sublayer, by key.
    QHash<QUuid, quint16> sublayerWeights() const;
    int openSessionCount() const { return int(m_sessions.size()); }

    // The committed filters as they stand, for restore to put back when a
    // change this book took is refused further on (by the kernel, for an
    // engine that keeps its book here). Sublayers are not part of it.
    struct Snapshot;
    Snapshot snapshot() const;
    void restore(const Snapshot &snapshot);

protected:
    // After every change the book took: filters, sublayers or a restore.
    virtual void bookChanged() {}

private:
    struct Change
    {
        enum Kind { AddFilter, DeleteFilter, AddSublayer } kind;
        InstalledFilter filter;
        Sublayer sublayer;
    };
    struct Session
    {
        bool dynamic = false;
        bool inTransaction = false;
        QList<Change> staged;
        // Whether each filter that a staged change touches exists after it.
        QHash<quint64, bool> stagedExists;
    };
    struct FilterEntry
    {
        InstalledFilter installed;
        SessionHandle owner = 0;
    };
    struct SublayerEntry
    {
        Sublayer sublayer;
        SessionHandle owner = 0;
        bool kept = false; // in the state file
    };

    Session *session(SessionHandle handle);
    // Leaves the transaction; its staged changes are handed back.
    static QList<Change> endTransaction(Session &session);
    bool sublayerVisible(const Session &session, const QUuid &key) const;
    bool filterVisible(const Session &session, quint64 id) const;
    platform::Status apply(SessionHandle owner, const Session &session, const QList<Change> &changes);
    void loadState();
    bool saveState() const;

    QString m_stateFilePath;
    QHash<SessionHandle, Session> m_sessions;
    QMap<quint64, FilterEntry> m_filters; // by id, which is also the order of adding
    QMap<QUuid, SublayerEntry> m_sublayers;
    SessionHandle m_nextSession = 1;
    quint64 m_nextFilterId = 0x10000;
};

struct FilterBook::Snapshot
{
    QMap<quint64, FilterEntry> filters;
};

} // namespace corvel
