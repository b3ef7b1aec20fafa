#pragma once

#include "client/models/placeholderlistmodel.h"

class SecureAppSettingsRepository;

namespace corvel {

class XrayConfigModel;

// The list of the saved snapshots of the Xray settings, still without rows.
class XrayConfigSnapshotsModel : public PlaceholderListModel
{
    Q_OBJECT
public:
    XrayConfigSnapshotsModel(SecureAppSettingsRepository *appSettingsRepository, XrayConfigModel *xrayConfigModel,
                             QObject *parent = nullptr)
        : PlaceholderListModel(parent), m_appSettingsRepository(appSettingsRepository), m_xrayConfigModel(xrayConfigModel)
    {
    }

private:
    SecureAppSettingsRepository *m_appSettingsRepository;
    XrayConfigModel *m_xrayConfigModel;
};

} // namespace corvel
