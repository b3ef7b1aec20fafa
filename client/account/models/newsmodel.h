#pragma once

#include "client/models/placeholderlistmodel.h"

#include <QJsonArray>

class SecureAppSettingsRepository;

namespace corvel {

// The list of announcements of the gateway, still without rows.
class NewsModel : public PlaceholderListModel
{
    Q_OBJECT
public:
    explicit NewsModel(SecureAppSettingsRepository *appSettingsRepository, QObject *parent = nullptr)
        : PlaceholderListModel(parent), m_appSettingsRepository(appSettingsRepository)
    {
    }

    // Takes the announcements of a fetch; they are not kept yet.
    void updateModel(const QJsonArray &news) { Q_UNUSED(news); }

private:
    SecureAppSettingsRepository *m_appSettingsRepository;
};

} // namespace corvel
