#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include "client/account/models/servicerecord.h"

namespace corvel {

// The catalogue of services the gateway offers this user, one of them
// selected; the selection decides which plans and benefits are shown.
class ApiServicesModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        NameRole = Qt::UserRole + 1,
        CardDescriptionRole,
        ServiceDescriptionRole,
        IsServiceAvailableRole,
        IsPremiumRole,
        HasSubscriptionPlansRole,
        PriceRole,
        EndDateRole,
        TermsOfUseUrlRole,
        PrivacyPolicyUrlRole,
        ShowRecommendedRole,
        OrderRole
    };
    Q_ENUM(Roles)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A copy of the selected service; the empty record when none is.
    ServiceRecord selectedService() const;

    // A catalogue entry; absent keys give empty values.
    static ServiceRecord parseService(const QJsonObject &entry);

public slots:
    // A reply without services is itself the one service, selected. A
    // selection past the new rows returns to the first one.
    void updateModel(const QJsonObject &data);
    // No range check: a selection outside the rows selects nothing.
    void setServiceIndex(int index);

    QJsonObject getSelectedServiceInfo() const { return selectedService().serviceInfo; }
    QString getSelectedServiceType() const { return selectedService().serviceType; }
    QString getSelectedServiceProtocol() const { return selectedService().serviceProtocol; }
    QString getSelectedServiceName() const { return selectedService().serviceName; }
    QJsonArray getSelectedServiceCountries() const { return selectedService().availableCountries; }
    QString getCountryCode() const { return m_userCountryCode; }
    QString getStoreEndpoint() const { return selectedService().storeEndpoint; }
    // The named role of the selected row; invalid for an unknown name or no
    // selected row.
    QVariant getSelectedServiceData(const QString &roleString) const;
    // The first row of that type, or -1.
    int serviceIndexForType(const QString &type) const;

signals:
    void serviceSelectionChanged();

private:
    bool hasSelectedRow() const { return m_selectedIndex >= 0 && m_selectedIndex < m_services.size(); }

    QString m_userCountryCode;
    QList<ServiceRecord> m_services;
    int m_selectedIndex = 0;
};

} // namespace corvel
