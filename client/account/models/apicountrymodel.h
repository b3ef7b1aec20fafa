#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QJsonArray>
#include <QList>

#include "client/account/models/issuedconfig.h"

namespace corvel {

// The countries the account may connect to, with the state of the
// configuration issued for each, and the country a record is set to.
class ApiCountryModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ getCurrentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)
public:
    enum Roles {
        CountryNameRole = Qt::UserRole + 1,
        CountryCodeRole,
        CountryImageCodeRole,
        IsIssuedRole,
        IsWorkerExpiredRole
    };
    Q_ENUM(Roles)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    // Every row whose code equals currentCountryCode becomes the current
    // one as it is read, announced each time: the last match wins.
    void updateModel(const QJsonArray &countries, const QString &currentCountryCode);
    // Only "country_config" entries count; a later entry for a code replaces
    // an earlier one.
    void updateIssuedConfigsInfo(const QJsonArray &issuedConfigs);

    int getCurrentIndex() const { return m_currentIndex; }
    // Announced every time, also for the same or an out-of-range value.
    void setCurrentIndex(int i);

signals:
    void currentIndexChanged(int index);

private:
    struct Country
    {
        QString name;
        QString code;
        QString imageCode;
    };

    QList<Country> m_countries;
    QHash<QString, IssuedConfig> m_issuedByCountry;
    int m_currentIndex = -1;
};

} // namespace corvel
