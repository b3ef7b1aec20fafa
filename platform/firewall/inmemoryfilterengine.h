#pragma once

#include <QHash>
#include <QMap>

#include "platform/firewall/filterengine.h"
#include "platform/firewall/filterevaluator.h"
#include "platform/firewall/filtertablefile.h"

namespace corvel {

// The calls of the engine, for failure injection and call counts.
enum class EngineCall {
    OpenSession,
    FindSublayer,
    AddSublayer,
    BeginTransaction,
    CommitTransaction,
    AbortTransaction,
    AddFilter,
    DeleteFilter,
    ApplicationId,
};

// A filter engine held in memory that answers, for any packet, what the
// installed filters do with it (see decidePacket for the rule).
// - Filters live as long as the session that added them when it is dynamic,
//   otherwise as long as this object.
// - Sublayers added through a session that is not dynamic are kept in a small
//   state file, so a second engine on the same file finds them, as they
//   outlive a process on the real platform.
// - Within a transaction, adds and deletes are staged and take effect only on
//   commit; an abort, a failed commit or the session's end drops them. Ids are
//   handed out at the add and never reused.
// - A filter is refused when its sublayer does not exist, its weight is above
//   15, an address condition does not fit the layer's family, or a range
//   mixes kinds of value.
// - Any call can be made to fail: the n-th next call of a kind, or every one.
class InMemoryFilterEngine : public FilterEngine
{
public:
    explicit InMemoryFilterEngine(const QString &stateFilePath);

    EngineResult<SessionHandle> openSession(bool dynamic) override;
    void closeSession(SessionHandle session) override;
    EngineStatus findSublayer(SessionHandle session, const QUuid &key) override;
    EngineStatus addSublayer(SessionHandle session, const Sublayer &sublayer) override;
    EngineStatus beginTransaction(SessionHandle session) override;
    EngineStatus commitTransaction(SessionHandle session) override;
    EngineStatus abortTransaction(SessionHandle session) override;
    EngineResult<quint64> addFilter(SessionHandle session, const Filter &filter) override;
    EngineStatus deleteFilter(SessionHandle session, quint64 filterId) override;
    EngineResult<QByteArray> applicationId(const QString &filePath) override;

    // The occurrence-th next call of the kind fails with the status (1: the next one).
    void failCall(EngineCall call, int occurrence = 1, EngineStatus status = EngineStatus::InjectedFailure);
    void failEveryCall(EngineCall call, EngineStatus status = EngineStatus::InjectedFailure);
    void clearFailures();
    int callCount(EngineCall call) const { return m_callCounts.value(call); }

    // The committed filters in the order they took effect.
    QList<InstalledFilter> filters() const;
    QList<Sublayer> sublayers() const;
    int openSessionCount() const { return int(m_sessions.size()); }
    Decision decide(const Packet &packet) const;
    // The committed filters with the weights of the sublayers.
    FilterTable table() const;
    // From now on the table is rewritten to this file after every change
    // (empty: never), for a test to judge from outside the process.
    void setTableFile(const QString &path);

    // The committed filters as they stand, for restore to put back when a
    // change this engine took is refused further on (by the kernel, for an
    // engine that keeps its book here). Sublayers are not part of it.
    struct Snapshot;
    Snapshot snapshot() const;
    void restore(const Snapshot &snapshot);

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
    struct InjectedFailure
    {
        int remainingCalls = 0; // calls until it strikes; 0: every call
        EngineStatus status = EngineStatus::InjectedFailure;
    };

    std::optional<EngineStatus> injectedFailure(EngineCall call);
    Session *session(SessionHandle handle);
    // Leaves the transaction; its staged changes are handed back.
    static QList<Change> endTransaction(Session &session);
    bool sublayerVisible(const Session &session, const QUuid &key) const;
    bool filterVisible(const Session &session, quint64 id) const;
    EngineStatus apply(SessionHandle owner, const Session &session, const QList<Change> &changes);
    void loadState();
    bool saveState() const;
    void writeTableFile() const;

    QString m_stateFilePath;
    QString m_tableFilePath;
    QHash<SessionHandle, Session> m_sessions;
    QMap<quint64, FilterEntry> m_filters; // by id, which is also the order of adding
    QMap<QUuid, SublayerEntry> m_sublayers;
    QMap<EngineCall, int> m_callCounts;
    QMap<EngineCall, QList<InjectedFailure>> m_failures;
    SessionHandle m_nextSession = 1;
    quint64 m_nextFilterId = 0x10000;
};

struct InMemoryFilterEngine::Snapshot
{
    QMap<quint64, FilterEntry> filters;
};

} // namespace corvel
