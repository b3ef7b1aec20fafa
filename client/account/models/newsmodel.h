#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QList>
#include <QSet>

#include "client/account/models/newsitem.h"

class SecureAppSettingsRepository;

namespace corvel {

// The gateway's announcements, newest first, and which of them the user has
// read; the read ids survive restarts in the settings ("News/readIds") and
// are never dropped, also when their announcement is gone.
class NewsModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int processedIndex READ processedIndex WRITE setProcessedIndex NOTIFY processedIndexChanged)
    Q_PROPERTY(bool hasUnread READ hasUnread NOTIFY hasUnreadChanged)
public:
    enum Roles { IdRole = Qt::UserRole + 1, TitleRole, ContentRole, TimestampRole, ReadRole, IsProcessedRole };
    Q_ENUM(Roles)

    // The read ids are loaded here, once; the repository is kept, not owned.
    explicit NewsModel(SecureAppSettingsRepository *appSettingsRepository, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Elements that are not objects or have no id are left out; the
    // processed index stays as it is.
    void updateModel(const QJsonArray &news);

    // Stores the row's id as read; nothing for a row outside the list or an
    // id already read.
    Q_INVOKABLE void markAsRead(int index);

    int processedIndex() const { return m_processedIndex; }
    // Only a row of the list other than the current one is taken; the old
    // and the new row announce their isProcessed role.
    void setProcessedIndex(int index);
    bool hasUnread() const;

signals:
    void processedIndexChanged(int index);
    void hasUnreadChanged();

private:
    bool isRead(const NewsItem &item) const { return m_readIds.contains(item.id); }

    SecureAppSettingsRepository *m_appSettingsRepository;
    QList<NewsItem> m_items;
    QSet<QString> m_readIds;
    int m_processedIndex = -1;
};

} // namespace corvel
