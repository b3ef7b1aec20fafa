#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <functional>

#include "common/model/serverconfigtype.h"

namespace corvel {

// The subscription of the account behind one gateway server record, as the
// account pages show it: a single row, refilled whole from the gateway's
// account reply and the stored record.
class ApiAccountInfoModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        SubscriptionStatusRole = Qt::UserRole + 1,
        ConnectedDevicesRole,
        ServiceDescriptionRole,
        EndDateRole,
        IsComponentVisibleRole,
        IsSubscriptionRenewalAvailableRole,
        HasExpiredWorkerRole,
        IsSubscriptionExpiredRole,
        IsSubscriptionExpiringSoonRole,
        IsInAppPurchaseRole
    };
    Q_ENUM(Roles)

    // The current time (UTC) the expiry roles compare against.
    using UtcClock = std::function<QDateTime()>;

    explicit ApiAccountInfoModel(QObject *parent = nullptr);

    void setClock(UtcClock clock) { m_clock = std::move(clock); }

    // One row for the list itself, none beneath it.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    void updateModel(const QJsonObject &accountInfoObject, const QJsonObject &serverConfig);
    // The value of the named role for the row; invalid for an unknown name.
    QVariant data(const QString &roleString) const;

    QJsonArray getAvailableCountries() const { return m_availableCountries; }
    QJsonArray getIssuedConfigsInfo() const { return m_issuedConfigs; }
    QString getTelegramBotLink() const;
    QString getEmailLink() const;
    QString getBillingEmailLink() const;
    QString getSiteLink() const;
    QString getFullSiteLink() const;

private:
    bool isFreeService() const { return m_configType == ServerConfigType::ApiV2Free; }
    // Free services, in-app purchases and accounts without an end date never
    // show as expired or expiring.
    bool hasCheckableEndDate() const;
    bool hasExpiredWorker() const;
    QString supportText(QLatin1StringView key) const;

    QString m_subscriptionEndDate;
    int m_activeDeviceCount = 0;
    int m_maxDeviceCount = 0;
    ServerConfigType m_configType = ServerConfigType::Invalid;
    QString m_subscriptionDescription;
    bool m_isInAppPurchase = false;
    bool m_isRenewalAvailable = false;
    QJsonArray m_availableCountries;
    QJsonArray m_issuedConfigs;
    QJsonObject m_supportInfo;
    UtcClock m_clock;
};

} // namespace corvel
