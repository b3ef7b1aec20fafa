/*
 * Keeps the firewall's sessions, sublayers and filters in memory and takes changes to them by the
 * engine's rules. A change call looks up its session, checks the request against what that session
 * can see, then either stages it or hands it to apply, where a commit ends up too. apply saves
 * lasting sublayers to the state file before it touches m_filters, and on success calls
 * bookChanged, the hook for a derived engine. The maps have no lock, so callers must not use one
 * book from several threads at once.
 */
#include "platform/firewall/filterbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cerrno>

namespace corvel {

namespace {

constexpr quint8 kMaxWeight = 15;

platform::Failure bookRefusal(const char *call, int errorNumber)
{
    return platform::Failure::system(call, errorNumber);
}

bool isV4Layer(FilterLayer layer) { return layer == FilterLayer::ConnectV4 || layer == FilterLayer::AcceptV4; }
bool isV6Layer(FilterLayer layer) { return layer == FilterLayer::ConnectV6 || layer == FilterLayer::AcceptV6; }

// Only addresses depend on the layer; a number or a byte array passes on all of them. A
// default-constructed QHostAddress is neither IPv4 nor IPv6, so it fits no layer.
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

bool isValidFilter(const Filter &filter)
{
    if (filter.weight > kMaxWeight)
        return false;
    return std::all_of(filter.conditions.cbegin(), filter.conditions.cend(), [&](const FilterCondition &c) {
        if (!valueFitsLayer(c.low, filter.layer))
            return false;
        if (!c.isRange())
            return true;
        // Both ends must hold the same variant alternative: 1000 to 2000 passes, while 1000 to an
        // address is refused because their indexes are 0 and 1. Byte arrays make no range, even
        // when both ends hold one.
        return c.high->index() == c.low.index() && valueFitsLayer(*c.high, filter.layer)
                && !std::holds_alternative<QByteArray>(c.low);
    });
}

} // namespace

FilterBook::FilterBook(const QString &stateFilePath) : m_stateFilePath(stateFilePath)
{
    loadState();
}

// The pointer leads into m_sessions, so it is good only until a session is opened or closed. Null
// means the handle is not open, which callers report as EBADF.
FilterBook::Session *FilterBook::session(SessionHandle handle)
{
    const auto it = m_sessions.find(handle);
    return it == m_sessions.end() ? nullptr : &it.value();
}

platform::Result<SessionHandle> FilterBook::openSession(bool dynamic)
{
    // Handles start at 1, which leaves 0 free as the owner of sublayers read from the state file:
    // no closing session can match them.
    const SessionHandle handle = m_nextSession++;
    m_sessions.insert(handle, Session { dynamic, false, {}, {} });
    return handle;
}

void FilterBook::closeSession(SessionHandle handle)
{
    const auto it = m_sessions.find(handle);
    if (it == m_sessions.end())
        return;
    const bool dynamic = it->dynamic;
    m_sessions.erase(it); // an open transaction ends unapplied
    if (!dynamic)
        return;
    m_filters.removeIf([handle](const auto &entry) { return entry.value().owner == handle; });
    m_sublayers.removeIf([handle](const auto &entry) { return entry.value().owner == handle; });
    bookChanged();
}

// A session sees the committed sublayers and those it staged itself, so a filter can name a
// sublayer added earlier in the same transaction.
bool FilterBook::sublayerVisible(const Session &session, const QUuid &key) const
{
    if (m_sublayers.contains(key))
        return true;
    return std::any_of(session.staged.cbegin(), session.staged.cend(), [&](const Change &change) {
        return change.kind == Change::AddSublayer && change.sublayer.key == key;
    });
}

bool FilterBook::filterVisible(const Session &session, quint64 id) const
{
    // The staged answer overrides the committed one: a filter staged for adding exists here before
    // m_filters has it, and one staged for deletion is gone while m_filters still holds it.
    return session.stagedExists.value(id, m_filters.contains(id));
}

platform::Status FilterBook::findSublayer(SessionHandle handle, const QUuid &key)
{
    const Session *open = session(handle);
    if (!open)
        return bookRefusal("findSublayer", EBADF);
    if (!sublayerVisible(*open, key))
        return bookRefusal("findSublayer", ENOENT);
    return {};
}

platform::Status FilterBook::addSublayer(SessionHandle handle, const Sublayer &sublayer)
{
    Session *open = session(handle);
    if (!open)
        return bookRefusal("addSublayer", EBADF);
    if (sublayerVisible(*open, sublayer.key))
        return bookRefusal("addSublayer", EEXIST);
    const Change change { Change::AddSublayer, {}, sublayer };
    if (open->inTransaction) {
        open->staged.append(change);
        return {};
    }
    return apply(handle, *open, { change });
}

platform::Status FilterBook::beginTransaction(SessionHandle handle)
{
    Session *open = session(handle);
    if (!open)
        return bookRefusal("beginTransaction", EBADF);
    if (open->inTransaction)
        return bookRefusal("beginTransaction", EBUSY);
    open->inTransaction = true;
    return {};
}

platform::Status FilterBook::commitTransaction(SessionHandle handle)
{
    Session *open = session(handle);
    if (!open)
        return bookRefusal("commitTransaction", EBADF);
    if (!open->inTransaction)
        return bookRefusal("commitTransaction", EINVAL);
    // A commit that fails leaves no transaction behind: its changes are gone.
    const QList<Change> staged = endTransaction(*open);
    return apply(handle, *open, staged);
}

platform::Status FilterBook::abortTransaction(SessionHandle handle)
{
    Session *open = session(handle);
    if (!open)
        return bookRefusal("abortTransaction", EBADF);
    if (!open->inTransaction)
        return bookRefusal("abortTransaction", EINVAL);
    endTransaction(*open);
    return {};
}

QList<FilterBook::Change> FilterBook::endTransaction(Session &session)
{
    session.stagedExists.clear();
    session.inTransaction = false;
    return std::exchange(session.staged, {});
}

platform::Result<quint64> FilterBook::addFilter(SessionHandle handle, const Filter &filter)
{
    Session *open = session(handle);
    if (!open)
        return bookRefusal("addFilter", EBADF);
    if (!sublayerVisible(*open, filter.sublayer))
        return bookRefusal("addFilter", ENOENT);
    if (!isValidFilter(filter))
        return bookRefusal("addFilter", EINVAL);
    // Taken after the checks, so a refused filter spends no id, while an aborted one leaves a gap.
    // The caller has the id before the commit and can already delete the staged filter by it.
    const quint64 id = m_nextFilterId++;
    Change change { Change::AddFilter, { id, filter }, {} };
    if (open->inTransaction) {
        open->staged.append(std::move(change));
        open->stagedExists.insert(id, true);
        return id;
    }
    const platform::Status status = apply(handle, *open, { change });
    if (!status)
        return status.failure();
    return id;
}

platform::Status FilterBook::deleteFilter(SessionHandle handle, quint64 filterId)
{
    Session *open = session(handle);
    if (!open)
        return bookRefusal("deleteFilter", EBADF);
    if (!filterVisible(*open, filterId))
        return bookRefusal("deleteFilter", ENOENT);
    // A deletion carries just the id, all that apply reads of it. A filter added and deleted in
    // one transaction ends up absent because apply replays the changes in order.
    const Change change { Change::DeleteFilter, { filterId, {} }, {} };
    if (open->inTransaction) {
        open->staged.append(change);
        open->stagedExists.insert(filterId, false);
        return {};
    }
    return apply(handle, *open, { change });
}

platform::Status FilterBook::apply(SessionHandle owner, const Session &session, const QList<Change> &changes)
{
    QList<QUuid> keptSublayers;
    // The entries go into m_sublayers first because saveState writes from that map. A dynamic
    // session's sublayers are not collected, so its changes never depend on the state file.
    for (const Change &change : changes) {
        if (change.kind == Change::AddSublayer && !session.dynamic)
            keptSublayers.append(change.sublayer.key);
        if (change.kind == Change::AddSublayer)
            m_sublayers.insert(change.sublayer.key, { change.sublayer, owner, !session.dynamic });
    }
    // Sublayers first: nothing takes effect unless they could be kept.
    if (!keptSublayers.isEmpty() && !saveState()) {
        // The filters are still untouched at this point and bookChanged has not run, so taking out
        // these keys undoes the whole change.
        for (const QUuid &key : std::as_const(keptSublayers))
            m_sublayers.remove(key);
        return bookRefusal("saveSublayers", EIO);
    }
    for (const Change &change : changes) {
        if (change.kind == Change::AddFilter)
            m_filters.insert(change.filter.id, FilterEntry { change.filter, owner });
        else if (change.kind == Change::DeleteFilter)
            m_filters.remove(change.filter.id);
    }
    bookChanged();
    return {};
}

platform::Result<QByteArray> FilterBook::applicationId(const QString &filePath)
{
    const QFileInfo file(filePath);
    if (filePath.isEmpty() || !file.isFile())
        return bookRefusal("applicationId", ENOENT);
    // The platform's id is the file's full path in its own form: one file,
    // reached by any path, has one id.
    const QString canonical = file.canonicalFilePath();
    // Two bytes for each UTF-16 unit, without a terminator: /opt/a has 6 units and gives 12 bytes.
    // The constructor copies them, so the id outlives canonical.
    return QByteArray(reinterpret_cast<const char *>(canonical.utf16()), canonical.size() * 2);
}

// The map is walked by ascending id, so a filter whose id was handed out early comes first even
// when its transaction commits late.
QList<InstalledFilter> FilterBook::filters() const
{
    QList<InstalledFilter> installed;
    installed.reserve(m_filters.size());
    for (const FilterEntry &entry : m_filters)
        installed.append(entry.installed);
    return installed;
}

QList<Sublayer> FilterBook::sublayers() const
{
    QList<Sublayer> list;
    for (const SublayerEntry &entry : m_sublayers)
        list.append(entry.sublayer);
    return list;
}

QHash<QUuid, quint16> FilterBook::sublayerWeights() const
{
    QHash<QUuid, quint16> weights;
    for (const SublayerEntry &entry : m_sublayers)
        weights.insert(entry.sublayer.key, entry.sublayer.weight);
    return weights;
}

FilterBook::Snapshot FilterBook::snapshot() const
{
    return { m_filters };
}

// Ids stay spent: a filter added after the snapshot and dropped here is not
// handed out again.
void FilterBook::restore(const Snapshot &snapshot)
{
    m_filters = snapshot.filters;
    bookChanged();
}

// The state file: {"sublayers": [{"key", "name", "description", "weight"}]}.
// A missing or unreadable file is a book without sublayers.
void FilterBook::loadState()
{
    QFile file(m_stateFilePath);
    if (m_stateFilePath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    const QJsonArray sublayers = QJsonDocument::fromJson(file.readAll()).object().value("sublayers").toArray();
    for (const QJsonValue &value : sublayers) {
        const QJsonObject object = value.toObject();
        const QUuid key = QUuid::fromString(object.value("key").toString());
        // A weight that is missing or not an integer reads as -1 and the entry is skipped. 65535
        // still fits quint16 and is accepted, 65536 is skipped.
        const int weight = object.value("weight").toInt(-1);
        if (key.isNull() || weight < 0 || weight > 0xFFFF)
            continue;
        const Sublayer sublayer { key, object.value("name").toString(), object.value("description").toString(),
                                  quint16(weight) };
        // Marked as kept so that the next saveState writes it again; without the mark, adding one
        // sublayer would drop the loaded ones from the file.
        m_sublayers.insert(key, { sublayer, 0, true });
    }
}

// Writes the full list of kept sublayers, not just the new ones. An empty path gives false, so a
// session that is not dynamic cannot add sublayers to such a book.
bool FilterBook::saveState() const
{
    QJsonArray sublayers;
    for (const SublayerEntry &entry : m_sublayers) {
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
    // QSaveFile has written to a temporary file so far; commit puts it in place of the old one.
    // After a write error commit returns false and the old file stays.
    return file.commit();
}

} // namespace corvel
