#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QList>

#include "client/account/models/issuedconfig.h"

namespace corvel {

// The devices that hold a configuration of the account, this one marked.
class ApiDevicesModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        OsVersionRole = Qt::UserRole + 1,
        SupportTagRole,
        CountryCodeRole,
        LastUpdateRole,
        IsCurrentDeviceRole
    };
    Q_ENUM(Roles)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    // Only "gateway_account" entries become rows, in the order given.
    void updateModel(const QJsonArray &issuedConfigs, const QString &currentInstallationUuid);

private:
    QList<IssuedConfig> m_devices;
    QString m_currentInstallationUuid;
};

} // namespace corvel
