#include "common/settings/serverlist.h"

#include "common/model/recordoutline.h"
#include "common/model/serverconfigtype.h"

#include <QDebug>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <memory>

const QString ServerList::kIdKey = QStringLiteral("storageServerId");

namespace {

// A record as an element of the compact array text: QJsonDocument writes "[",
// the elements joined by ",", then "]".
QByteArray elementText(const QJsonObject &record)
{
    const QByteArray single = QJsonDocument(QJsonArray{record}).toJson(QJsonDocument::Compact);
    return single.mid(1, single.size() - 2);
}

// Unique within the process, so that a list read again (a restored backup)
// never repeats a revision of the list before it.
quint64 nextRevision()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

// An element of an older, indented list in the compact form: the white space
// outside its strings goes, the rest stays byte for byte. For what
// QJsonDocument wrote indented this is what it writes compact, without
// parsing the record and writing it again.
QByteArray withoutSpaces(QByteArrayView text)
{
    QByteArray compact(text.size(), Qt::Uninitialized);
    char *out = compact.data();
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            *out++ = c;
            if (c == '\\' && i + 1 < text.size())
                *out++ = text[++i];
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
            *out++ = c;
        } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
            *out++ = c;
        }
    }
    compact.truncate(out - compact.constData());
    return compact;
}

void warnNotARecord()
{
    qWarning() << "ServerList: a stored entry is not a server record; skipped";
}

} // namespace

ServerList ServerList::fromStored(const QJsonArray &records, const QString &storedDefaultId, int legacyDefaultIndex)
{
    ServerList list;
    for (const QJsonValue &element : records) {
        // Only objects are server records; anything else is not a server and is dropped.
        if (!element.isObject()) {
            warnNotARecord();
            continue;
        }
        QJsonObject stored = element.toObject();
        const QString storedId = stored.value(kIdKey).toString();
        const QString id = list.uniqueId(storedId);
        const StoredServerFacts facts = StoredServerFacts::of(stored);
        if (facts.kind == corvel::ServerConfigType::Invalid)
            continue;
        if (storedId != id)
            stored.insert(kIdKey, id);
        list.store(id, elementText(stored), facts, stored);
        list.m_ids.append(id);
    }
    list.chooseDefault(storedDefaultId, legacyDefaultIndex);
    return list;
}

std::optional<ServerList> ServerList::fromStoredText(const QByteArray &json, const QString &storedDefaultId,
                                                     int legacyDefaultIndex)
{
    const std::optional<QList<corvel::OutlinedRecord>> outlined = corvel::outlineRecordList(json);
    if (!outlined) {
        const QJsonDocument document = QJsonDocument::fromJson(json);
        if (!document.isArray())
            return std::nullopt;
        ServerList list = fromStored(document.array(), storedDefaultId, legacyDefaultIndex);
        list.m_storedSize = json.size();
        return list;
    }
    ServerList list;
    list.m_storedSize = json.size();
    // The records' texts point into the stored text, which the list keeps.
    list.m_loadedText = json;
    for (const corvel::OutlinedRecord &element : *outlined) {
        if (!element.isObject) {
            warnNotARecord();
            continue;
        }
        const QString &storedId = element.summary.storageServerId;
        const QString id = list.uniqueId(storedId);
        const StoredServerFacts facts = StoredServerFacts::of(element.summary);
        if (facts.kind == corvel::ServerConfigType::Invalid)
            continue;
        // Records keep the text they were stored with, without the spaces of
        // an older indented list; only a new id makes it written anew.
        if (storedId != id) {
            QJsonObject stored = QJsonDocument::fromJson(element.text.toByteArray()).object();
            stored.insert(kIdKey, id);
            list.store(id, elementText(stored), facts, stored);
        } else if (element.spaced) {
            list.store(id, withoutSpaces(element.text), facts, {});
        } else {
            list.store(id, QByteArray::fromRawData(element.text.data(), element.text.size()), facts, {});
        }
        list.m_ids.append(id);
    }
    list.chooseDefault(storedDefaultId, legacyDefaultIndex);
    return list;
}

void ServerList::chooseDefault(const QString &storedDefaultId, int legacyDefaultIndex)
{
    if (!storedDefaultId.isEmpty() && contains(storedDefaultId))
        m_defaultId = storedDefaultId;
    else if (legacyDefaultIndex >= 0 && legacyDefaultIndex < count())
        m_defaultId = m_ids.at(legacyDefaultIndex);
    else
        m_defaultId = m_ids.value(0);
}

qsizetype ServerList::compactTextSize() const
{
    qsizetype size = 2 + std::max<qsizetype>(0, m_ids.size() - 1);
    for (const QString &id : m_ids)
        size += m_texts.value(id).size();
    return size;
}

// The stored text keeps its length while the records fit, the room behind
// them filled with spaces (white space a JSON reader skips). Its length leads
// the encrypted form, so a text whose length stayed the same, changed only at
// its end (a server added), is encrypted and escaped again only from there.
// The room is a thirty-second of the records, so that a list of records of
// one size is written whole again about once in thirty additions; a list that
// shrank well below its room is written without it.
qsizetype ServerList::storedSizeFor(qsizetype compactSize, qsizetype previousSize)
{
    constexpr qsizetype kLeastRoom = 4096;
    const qsizetype room = std::max(kLeastRoom, compactSize / 32);
    if (previousSize >= compactSize && previousSize - compactSize <= 2 * room)
        return previousSize;
    return compactSize + room;
}

QByteArray ServerList::toStoredText() const
{
    const qsizetype size = toStoredTextSize();
    QByteArray text;
    text.reserve(size);
    text += '[';
    bool first = true;
    for (const QString &id : m_ids) {
        const auto record = m_texts.constFind(id);
        if (record == m_texts.cend())
            continue;
        if (!first)
            text += ',';
        text += *record;
        first = false;
    }
    text += ']';
    text.append(size - text.size(), ' ');
    return text;
}

void ServerList::markStored()
{
    m_storedSize = toStoredTextSize();
}

qsizetype ServerList::toStoredTextSize() const
{
    const qsizetype compactSize = compactTextSize();
    return m_ids.isEmpty() ? compactSize : storedSizeFor(compactSize, m_storedSize);
}

QJsonObject ServerList::record(const QString &id) const
{
    auto parsed = m_parsed.constFind(id);
    if (parsed == m_parsed.cend()) {
        const auto text = m_texts.constFind(id);
        if (text == m_texts.cend())
            return {};
        parsed = m_parsed.insert(id, QJsonDocument::fromJson(*text).object());
    }
    return withoutId(*parsed);
}

int ServerList::defaultIndex() const
{
    const int index = indexOf(m_defaultId);
    return index < 0 ? 0 : index;
}

QString ServerList::uniqueId(const QString &requested) const
{
    const QString trimmed = requested.trimmed();
    if (trimmed.isEmpty() || contains(trimmed))
        return QUuid::createUuid().toString(QUuid::WithoutBraces);
    return trimmed;
}

void ServerList::remember(std::function<void(ServerList &)> undo)
{
    if (m_changing)
        m_undo.append(std::move(undo));
}

void ServerList::store(const QString &id, const QByteArray &text, const StoredServerFacts &facts,
                       const QJsonObject &parsed)
{
    if (m_changing) {
        const auto oldText = m_texts.constFind(id);
        if (oldText == m_texts.cend()) {
            remember([id](ServerList &list) {
                list.m_texts.remove(id);
                list.m_parsed.remove(id);
                list.m_index.remove(id);
            });
        } else {
            remember([id, text = *oldText, facts = m_index.facts(id)](ServerList &list) {
                list.m_texts.insert(id, text);
                list.m_parsed.remove(id);
                if (facts)
                    list.m_index.insert(id, *facts);
            });
        }
    }
    m_texts.insert(id, text);
    if (parsed.isEmpty())
        m_parsed.remove(id);
    else
        m_parsed.insert(id, parsed);
    StoredServerFacts revised = facts;
    revised.revision = nextRevision();
    m_index.insert(id, revised);
}

void ServerList::append(const QString &id, const QJsonObject &record)
{
    QJsonObject stored = withoutId(record);
    stored.insert(kIdKey, id);
    store(id, elementText(stored), StoredServerFacts::of(stored), stored);
    m_ids.append(id);
    remember([](ServerList &list) { list.m_ids.removeLast(); });
    if (m_defaultId.isEmpty())
        m_defaultId = id;
}

void ServerList::replace(const QString &id, const QJsonObject &record)
{
    QJsonObject stored = withoutId(record);
    stored.insert(kIdKey, id);
    store(id, elementText(stored), StoredServerFacts::of(stored), stored);
}

int ServerList::remove(const QString &id)
{
    const int position = indexOf(id);
    if (m_changing) {
        remember([id, position, text = m_texts.value(id), facts = m_index.facts(id)](ServerList &list) {
            list.m_texts.insert(id, text);
            if (facts)
                list.m_index.insert(id, *facts);
            list.m_ids.insert(position, id);
        });
    }
    m_texts.remove(id);
    m_parsed.remove(id);
    m_index.remove(id);
    m_ids.removeAt(position);

    if (m_ids.isEmpty())
        m_defaultId.clear();
    else if (m_defaultId == id)
        m_defaultId = position < count() ? m_ids.at(position) : m_ids.constLast();
    else if (!m_ids.contains(m_defaultId))
        m_defaultId = m_ids.constFirst();
    return position;
}

void ServerList::clear()
{
    // The whole content goes aside in one move, and comes back the same way.
    auto kept = std::make_shared<ServerList>();
    std::swap(kept->m_texts, m_texts);
    std::swap(kept->m_parsed, m_parsed);
    std::swap(kept->m_index, m_index);
    std::swap(kept->m_ids, m_ids);
    std::swap(kept->m_loadedText, m_loadedText);
    m_defaultId.clear();
    remember([kept](ServerList &list) {
        std::swap(kept->m_texts, list.m_texts);
        std::swap(kept->m_parsed, list.m_parsed);
        std::swap(kept->m_index, list.m_index);
        std::swap(kept->m_ids, list.m_ids);
        std::swap(kept->m_loadedText, list.m_loadedText);
    });
}

void ServerList::repairDefault()
{
    if (m_ids.isEmpty())
        m_defaultId.clear();
    else if (!m_ids.contains(m_defaultId))
        m_defaultId = m_ids.constFirst();
}

void ServerList::beginChange()
{
    m_undo.clear();
    m_changing = true;
    m_defaultBeforeChange = m_defaultId;
}

void ServerList::keepChange()
{
    m_undo.clear();
    m_changing = false;
}

void ServerList::undoChange()
{
    while (!m_undo.isEmpty())
        m_undo.takeLast()(*this);
    m_defaultId = m_defaultBeforeChange;
    m_changing = false;
}

QJsonObject ServerList::withoutId(QJsonObject record)
{
    record.remove(kIdKey);
    return record;
}
