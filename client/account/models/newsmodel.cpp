/*
 * Holds the gateway's announcements as list rows and tracks which are read and which row is the
 * processed one. updateModel parses, filters and sorts a reply before swapping it in; read state
 * lives apart in a set of ids, so it survives such a swap and is looked up when a row is asked
 * for. markAsRead extends that set, stores it and notifies views, while the processed mark is a
 * row number and does not follow an announcement that moves.
 */
#include "client/account/models/newsmodel.h"

#include <QJsonObject>

#include <algorithm>

#include "client/account/models/modelroles.h"
#include "common/model/jsonfields.h"
#include "common/model/subscriptiondates.h"
#include "common/settings/secureappsettingsrepository.h"

namespace corvel {

NewsModel::NewsModel(SecureAppSettingsRepository *appSettingsRepository, QObject *parent)
    : QAbstractListModel(parent), m_appSettingsRepository(appSettingsRepository)
{
    // Without a repository the model still works, but starts with nothing read and keeps marks
    // only for its own lifetime.
    if (m_appSettingsRepository) {
        const QStringList readIds = m_appSettingsRepository->getReadNewsIds();
        m_readIds = QSet<QString>(readIds.cbegin(), readIds.cend());
    }
}

int NewsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QHash<int, QByteArray> NewsModel::roleNames() const
{
    static const QHash<int, QByteArray> names{
        {IdRole, "id"},           {TitleRole, "title"}, {ContentRole, "content"},
        {TimestampRole, "timestamp"}, {ReadRole, "read"},   {IsProcessedRole, "isProcessed"},
    };
    return names;
}

QVariant NewsModel::data(const QModelIndex &index, int role) const
{
    if (!isListRow(*this, index))
        return {};
    const NewsItem &item = m_items.at(index.row());
    switch (role) {
    case IdRole:
        return item.id;
    case TitleRole:
        return item.title;
    case ContentRole:
        return item.content;
    case TimestampRole:
        // An unreadable time gives an empty text instead of an invalid date.
        return item.timestamp.isValid() ? item.timestamp.toLocalTime().toString(Qt::ISODate) : QString();
    case ReadRole:
        return isRead(item);
    case IsProcessedRole:
        return index.row() == m_processedIndex;
    default:
        return {};
    }
}

void NewsModel::updateModel(const QJsonArray &news)
{
    using jsonfield::text;
    // Built aside, so the shown rows stay intact until the reset below.
    QList<NewsItem> items;
    items.reserve(news.size());
    for (const QJsonValue &value : news) {
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        NewsItem item{text(entry, "id"), text(entry, "title"), text(entry, "content"),
                      parseGatewayDateTime(text(entry, "timestamp"))};
        // Read marks are kept by id, so an entry without one could not be tracked.
        if (!item.id.isEmpty())
            items.append(std::move(item));
    }
    // Newest first; Qt orders an invalid date-time before every valid one,
    // so announcements without a readable time end up last.
    std::sort(items.begin(), items.end(),
              [](const NewsItem &a, const NewsItem &b) { return a.timestamp > b.timestamp; });

    beginResetModel();
    m_items = std::move(items);
    endResetModel();
    // Sent after every update, even if the answer is the same, because new rows may change it.
    emit hasUnreadChanged();
}

void NewsModel::markAsRead(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    const NewsItem &item = m_items.at(index);
    if (item.id.isEmpty() || isRead(item))
        return;
    // The id goes in before any signal, since handlers read ReadRole and hasUnread back from this
    // set.
    m_readIds.insert(item.id);
    // The whole set is written each time, in no particular order.
    if (m_appSettingsRepository)
        m_appSettingsRepository->setReadNewsIds(QStringList(m_readIds.cbegin(), m_readIds.cend()));
    const QModelIndex changed = this->index(index);
    emit dataChanged(changed, changed, {ReadRole});
    emit hasUnreadChanged();
}

void NewsModel::setProcessedIndex(int index)
{
    if (index < 0 || index >= m_items.size() || index == m_processedIndex)
        return;
    // After a shorter update this may lie past the end, say 5 with three rows left; then only the
    // new row is announced.
    const int previous = m_processedIndex;
    m_processedIndex = index;
    // A delegate that shows the isProcessed role would otherwise keep the
    // old row marked.
    if (previous >= 0 && previous < m_items.size())
        emit dataChanged(this->index(previous), this->index(previous), {IsProcessedRole});
    emit dataChanged(this->index(index), this->index(index), {IsProcessedRole});
    // Comes last, when the property and both rows already show the new state.
    emit processedIndexChanged(index);
}

bool NewsModel::hasUnread() const
{
    // False for an empty list.
    return std::any_of(m_items.cbegin(), m_items.cend(), [this](const NewsItem &item) { return !isRead(item); });
}

} // namespace corvel
