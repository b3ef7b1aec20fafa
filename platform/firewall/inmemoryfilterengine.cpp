/*
 * Runs the filter engine's rules in memory, answers what the committed filters decide for a
 * packet, and fails chosen calls on request. Most engine calls first ask injectedFailure whether
 * to fail, then look up their session, check the request, and stage the change or pass it to
 * apply. Staged changes are seen by their own session alone until commitTransaction hands them to
 * apply. Once a table file is set, it is rewritten after each change that takes effect, while
 * lasting sublayers go to a separate state file. The members have no lock, so one engine must not
 * be used from several threads at once.
 */
#include "platform/firewall/inmemoryfilterengine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace corvel {

namespace {

constexpr quint8 kMaxWeight = 15;

bool isV4Layer(FilterLayer layer) { return layer == FilterLayer::ConnectV4 || layer == FilterLayer::AcceptV4; }
bool isV6Layer(FilterLayer layer) { return layer == FilterLayer::ConnectV6 || layer == FilterLayer::AcceptV6; }

// The family test matters for addresses alone: numbers and byte arrays pass on all layers, and an
// address on a MacFrame layer is refused.
bool valueFitsLayer(const ConditionValue &value, FilterLayer layer)
{
    const auto *address = std::get_if<QHostAddress>(&value);
    if (!address)
        return true;
    if (isV4Layer(layer))
        return address->protocol() == QAbstractSocket::IPv4Protocol;
    if (isV6Layer(layer))
        return address->protocol() == QAbstractSocket::IPv6Protocol;
    return false; // layer-2 frames carry no IP address
}

// A filter without conditions is valid, because all_of is true for an empty list. Weight is
// unsigned, so the one bound to check is the upper: 15 passes, 16 does not.
bool isValidFilter(const Filter &filter)
{
    if (filter.weight > kMaxWeight)
        return false;
    return std::all_of(filter.conditions.cbegin(), filter.conditions.cend(), [&](const FilterCondition &c) {
        if (!valueFitsLayer(c.low, filter.layer))
            return false;
        if (!c.isRange())
            return true;
        // The index check comes first so that a range from a number to an address is refused even
        // on a layer whose family the address fits.
        return c.high->index() == c.low.index() && valueFitsLayer(*c.high, filter.layer)
                && !std::holds_alternative<QByteArray>(c.low);
    });
}

} // namespace

InMemoryFilterEngine::InMemoryFilterEngine(const QString &stateFilePath) : m_stateFilePath(stateFilePath)
{
    loadState();
}

// Counts the call and moves each failure registered for it one call on, so it must run exactly
// once per engine call. With a failure set for the second AddFilter, the first call takes
// remainingCalls from 2 to 1 and passes; the next takes it to 0, fails and drops the entry. When
// several entries strike at once, the one registered first gives the status, but the others are
// used up too.
std::optional<EngineStatus> InMemoryFilterEngine::injectedFailure(EngineCall call)
{
    ++m_callCounts[call];
    QList<InjectedFailure> &failures = m_failures[call];
    std::optional<EngineStatus> struck;
    for (auto it = failures.begin(); it != failures.end();) {
        // A stored 0 means every call and is never counted down, so the entry stays until
        // clearFailures.
        if (it->remainingCalls == 0) {
            struck = struck.value_or(it->status);
            ++it;
        } else if (--it->remainingCalls == 0) {
            struck = struck.value_or(it->status);
            it = failures.erase(it);
        } else {
            ++it;
        }
    }
    return struck;
}

void InMemoryFilterEngine::failCall(EngineCall call, int occurrence, EngineStatus status)
{
    // Occurrences count from now, not from the engine's start: 1 is the next call. Lower values
    // are raised to 1, because a stored 0 would fail every call.
    m_failures[call].append({ std::max(occurrence, 1), status });
}

void InMemoryFilterEngine::failEveryCall(EngineCall call, EngineStatus status)
{
    m_failures[call].append({ 0, status });
}

// The call counts are left as they are; just the pending failures go.
void InMemoryFilterEngine::clearFailures()
{
    m_failures.clear();
}

// Null for a handle that is not open. The pointer leads into the hash and must not be held across
// openSession or closeSession.
InMemoryFilterEngine::Session *InMemoryFilterEngine::session(SessionHandle handle)
{
    const auto it = m_sessions.find(handle);
    return it == m_sessions.end() ? nullptr : &it.value();
}

EngineResult<SessionHandle> InMemoryFilterEngine::openSession(bool dynamic)
{
    // Asked before the handle is taken, so a failed open neither uses up a handle nor leaves a
    // session behind.
    if (const auto failure = injectedFailure(EngineCall::OpenSession))
        return { *failure };
    const SessionHandle handle = m_nextSession++;
    m_sessions.insert(handle, Session { dynamic, false, {}, {} });
    return { EngineStatus::Ok, handle };
}

// Has no status to return, so no failure can be injected here; an unknown handle, or closing
// twice, does nothing.
void InMemoryFilterEngine::closeSession(SessionHandle handle)
{
    const auto it = m_sessions.find(handle);
    if (it == m_sessions.end())
        return;
    // Read before the erase, which makes the iterator invalid.
    const bool dynamic = it->dynamic;
    m_sessions.erase(it); // an open transaction ends unapplied
    if (!dynamic)
        return;
    m_filters.removeIf([handle](const auto &entry) { return entry.value().owner == handle; });
    m_sublayers.removeIf([handle](const auto &entry) { return entry.value().owner == handle; });
    writeTableFile();
}

// Staged sublayers of other sessions are not considered, and there is no change that removes a
// sublayer, so one match is enough.
bool InMemoryFilterEngine::sublayerVisible(const Session &session, const QUuid &key) const
{
    if (m_sublayers.contains(key))
        return true;
    return std::any_of(session.staged.cbegin(), session.staged.cend(), [&](const Change &change) {
        return change.kind == Change::AddSublayer && change.sublayer.key == key;
    });
}

bool InMemoryFilterEngine::filterVisible(const Session &session, quint64 id) const
{
    // stagedExists holds the outcome of the last staged change to this id; without one, the
    // committed filters decide.
    return session.stagedExists.value(id, m_filters.contains(id));
}

EngineStatus InMemoryFilterEngine::findSublayer(SessionHandle handle, const QUuid &key)
{
    if (const auto failure = injectedFailure(EngineCall::FindSublayer))
        return *failure;
    const Session *open = session(handle);
    if (!open)
        return EngineStatus::InvalidSession;
    return sublayerVisible(*open, key) ? EngineStatus::Ok : EngineStatus::SublayerNotFound;
}

EngineStatus InMemoryFilterEngine::addSublayer(SessionHandle handle, const Sublayer &sublayer)
{
    if (const auto failure = injectedFailure(EngineCall::AddSublayer))
        return *failure;
    Session *open = session(handle);
    if (!open)
        return EngineStatus::InvalidSession;
    if (sublayerVisible(*open, sublayer.key))
        return EngineStatus::SublayerAlreadyExists;
    const Change change { Change::AddSublayer, {}, sublayer };
    if (open->inTransaction) {
        open->staged.append(change);
        return EngineStatus::Ok;
    }
    return apply(handle, *open, { change });
}

EngineStatus InMemoryFilterEngine::beginTransaction(SessionHandle handle)
{
    if (const auto failure = injectedFailure(EngineCall::BeginTransaction))
        return *failure;
    Session *open = session(handle);
    if (!open)
        return EngineStatus::InvalidSession;
    if (open->inTransaction)
        return EngineStatus::TransactionInProgress;
    open->inTransaction = true;
    return EngineStatus::Ok;
}

EngineStatus InMemoryFilterEngine::commitTransaction(SessionHandle handle)
{
    // The injected failure is asked for on every path, so the call is counted even when the
    // session is unknown, and it takes precedence over the engine's own refusal. With a
    // transaction open, it strikes after endTransaction, so the staged changes are lost just as in
    // a real failed commit.
    Session *open = session(handle);
    const auto failure = injectedFailure(EngineCall::CommitTransaction);
    if (!open)
        return failure.value_or(EngineStatus::InvalidSession);
    if (!open->inTransaction)
        return failure.value_or(EngineStatus::NoTransactionInProgress);
    // A commit that fails leaves no transaction behind: its changes are gone.
    const QList<Change> staged = endTransaction(*open);
    if (failure)
        return *failure;
    return apply(handle, *open, staged);
}

EngineStatus InMemoryFilterEngine::abortTransaction(SessionHandle handle)
{
    // Unlike a failed commit, an injected failure here returns before endTransaction: the
    // transaction stays open with its changes, and beginTransaction is refused until it is ended.
    if (const auto failure = injectedFailure(EngineCall::AbortTransaction))
        return *failure;
    Session *open = session(handle);
    if (!open)
        return EngineStatus::InvalidSession;
    if (!open->inTransaction)
        return EngineStatus::NoTransactionInProgress;
    endTransaction(*open);
    return EngineStatus::Ok;
}

QList<InMemoryFilterEngine::Change> InMemoryFilterEngine::endTransaction(Session &session)
{
    // Both containers describe the same changes and must be emptied together; an entry left in
    // stagedExists would make filterVisible answer from a transaction that is over.
    session.stagedExists.clear();
    session.inTransaction = false;
    return std::exchange(session.staged, {});
}

EngineResult<quint64> InMemoryFilterEngine::addFilter(SessionHandle handle, const Filter &filter)
{
    if (const auto failure = injectedFailure(EngineCall::AddFilter))
        return { *failure };
    Session *open = session(handle);
    if (!open)
        return { EngineStatus::InvalidSession };
    if (!sublayerVisible(*open, filter.sublayer))
        return { EngineStatus::SublayerNotFound };
    if (!isValidFilter(filter))
        return { EngineStatus::InvalidFilter };
    // Refused filters return above without spending an id. Once taken, an id is not given back,
    // even when the transaction is aborted.
    const quint64 id = m_nextFilterId++;
    Change change { Change::AddFilter, { id, filter }, {} };
    if (open->inTransaction) {
        open->staged.append(std::move(change));
        open->stagedExists.insert(id, true);
        return { EngineStatus::Ok, id };
    }
    const EngineStatus status = apply(handle, *open, { change });
    return { status, status == EngineStatus::Ok ? id : 0 };
}

EngineStatus InMemoryFilterEngine::deleteFilter(SessionHandle handle, quint64 filterId)
{
    if (const auto failure = injectedFailure(EngineCall::DeleteFilter))
        return *failure;
    Session *open = session(handle);
    if (!open)
        return EngineStatus::InvalidSession;
    if (!filterVisible(*open, filterId))
        return EngineStatus::FilterNotFound;
    // The filter body stays empty because apply looks at nothing but the id when it deletes. The
    // filter's owner is not compared, so one session can delete what another added.
    const Change change { Change::DeleteFilter, { filterId, {} }, {} };
    if (open->inTransaction) {
        open->staged.append(change);
        open->stagedExists.insert(filterId, false);
        return EngineStatus::Ok;
    }
    return apply(handle, *open, { change });
}

// Works in two passes so that a failed save can be undone: sublayers are inserted and saved first,
// then filters follow in the order they were staged. An empty list, from a transaction without
// changes, succeeds and still rewrites the table file.
EngineStatus InMemoryFilterEngine::apply(SessionHandle owner, const Session &session, const QList<Change> &changes)
{
    QList<QUuid> keptSublayers;
    for (const Change &change : changes) {
        if (change.kind == Change::AddSublayer && !session.dynamic)
            keptSublayers.append(change.sublayer.key);
        if (change.kind == Change::AddSublayer)
            m_sublayers.insert(change.sublayer.key, { change.sublayer, owner, !session.dynamic });
    }
    // Sublayers first: nothing takes effect unless they could be kept.
    if (!keptSublayers.isEmpty() && !saveState()) {
        // When a save was tried the session is not dynamic, so these keys are all the sublayers
        // this call inserted.
        for (const QUuid &key : std::as_const(keptSublayers))
            m_sublayers.remove(key);
        return EngineStatus::StateNotWritten;
    }
    for (const Change &change : changes) {
        if (change.kind == Change::AddFilter)
            m_filters.insert(change.filter.id, FilterEntry { change.filter, owner });
        else if (change.kind == Change::DeleteFilter)
            m_filters.remove(change.filter.id);
    }
    writeTableFile();
    return EngineStatus::Ok;
}

EngineResult<QByteArray> InMemoryFilterEngine::applicationId(const QString &filePath)
{
    if (const auto failure = injectedFailure(EngineCall::ApplicationId))
        return { *failure };
    const QFileInfo file(filePath);
    if (filePath.isEmpty() || !file.isFile())
        return { EngineStatus::FileNotFound };
    // The platform's id is the file's full path in its own form: one file,
    // reached by any path, has one id.
    const QString canonical = file.canonicalFilePath();
    // The size is in UTF-16 units of two bytes each, so a path of 10 units gives 20 bytes, with no
    // terminator.
    return { EngineStatus::Ok,
             QByteArray(reinterpret_cast<const char *>(canonical.utf16()), canonical.size() * 2) };
}

// Ascending by id, the order in which addFilter handed the ids out, whatever order the
// transactions were committed in.
QList<InstalledFilter> InMemoryFilterEngine::filters() const
{
    QList<InstalledFilter> installed;
    installed.reserve(m_filters.size());
    for (const FilterEntry &entry : m_filters)
        installed.append(entry.installed);
    return installed;
}

QList<Sublayer> InMemoryFilterEngine::sublayers() const
{
    QList<Sublayer> list;
    for (const SublayerEntry &entry : m_sublayers)
        list.append(entry.sublayer);
    return list;
}

Decision InMemoryFilterEngine::decide(const Packet &packet) const
{
    // The table is built anew for each packet, so the answer follows the latest commit and ignores
    // staged changes.
    return table().decide(packet);
}

FilterTable InMemoryFilterEngine::table() const
{
    FilterTable table { filters(), {} };
    for (const SublayerEntry &entry : m_sublayers)
        table.sublayerWeights.insert(entry.sublayer.key, entry.sublayer.weight);
    return table;
}

InMemoryFilterEngine::Snapshot InMemoryFilterEngine::snapshot() const
{
    return { m_filters };
}

// Ids stay spent: a filter added after the snapshot and dropped here is not
// handed out again.
void InMemoryFilterEngine::restore(const Snapshot &snapshot)
{
    // Sublayers, open sessions and their staged changes are not rolled back with the filters.
    m_filters = snapshot.filters;
    writeTableFile();
}

void InMemoryFilterEngine::setTableFile(const QString &path)
{
    // The present state is written at once, so the file need not wait for the next change. An
    // empty path stops the writing and leaves the former file as it is.
    m_tableFilePath = path;
    writeTableFile();
}

void InMemoryFilterEngine::writeTableFile() const
{
    if (!m_tableFilePath.isEmpty())
        writeFilterTable(m_tableFilePath, table());
}

// The state file: {"sublayers": [{"key", "name", "description", "weight"}]}.
// A missing or unreadable file is an engine without sublayers.
void InMemoryFilterEngine::loadState()
{
    QFile file(m_stateFilePath);
    if (m_stateFilePath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    // Text that does not parse, or holds no such array, yields an empty array, and the engine
    // starts without sublayers.
    const QJsonArray sublayers = QJsonDocument::fromJson(file.readAll()).object().value("sublayers").toArray();
    for (const QJsonValue &value : sublayers) {
        const QJsonObject object = value.toObject();
        const QUuid key = QUuid::fromString(object.value("key").toString());
        const int weight = object.value("weight").toInt(-1);
        if (key.isNull() || weight < 0 || weight > 0xFFFF)
            continue;
        const Sublayer sublayer { key, object.value("name").toString(), object.value("description").toString(),
                                  quint16(weight) };
        // Owner 0 is no session's handle, since those start at 1, so closing a dynamic session
        // leaves loaded sublayers in place.
        m_sublayers.insert(key, { sublayer, 0, true });
    }
}

bool InMemoryFilterEngine::saveState() const
{
    QJsonArray sublayers;
    for (const SublayerEntry &entry : m_sublayers) {
        // Sublayers of dynamic sessions are left out, as they must not be found again after their
        // session is gone.
        if (!entry.kept)
            continue;
        sublayers.append(QJsonObject { { "key", entry.sublayer.key.toString(QUuid::WithBraces).toUpper() },
                                       { "name", entry.sublayer.name },
                                       { "description", entry.sublayer.description },
                                       { "weight", int(entry.sublayer.weight) } });
    }
    if (m_stateFilePath.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(m_stateFilePath).absolutePath());
    QSaveFile file(m_stateFilePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(QJsonObject { { "sublayers", sublayers } }).toJson());
    // The old file is replaced only here, and commit also reports an earlier failed write, so true
    // means the complete list was written.
    return file.commit();
}

} // namespace corvel
