#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QList>
#include <QVariantMap>

#include "client/account/models/subscriptionplan.h"

namespace corvel {

// The plans of the selected gateway service, in the gateway's order.
class ApiSubscriptionPlansModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // 263 is not used.
    enum Roles {
        BillingPeriodRole = Qt::UserRole + 1,
        PriceLabelRole,
        PriceAmountRole,
        SubtitleRole,
        RecommendedRole,
        CheckoutUrlRole,
        StoreProductIdRole = Qt::UserRole + 8,
        HasFreeTrialRole,
        TrialDaysRole
    };
    Q_ENUM(Roles)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Elements that are not objects are left out.
    void updateModel(const QJsonArray &plans);

    // Every role of the row by name; empty (falsy in QML) outside the rows.
    Q_INVOKABLE QVariantMap planAt(int row) const;
    // The first recommended row; 0 when none is.
    Q_INVOKABLE int recommendedRowIndex() const;
    Q_INVOKABLE bool hasAnyFreeTrial() const;
    // The first row with exactly that store product id, or -1.
    Q_INVOKABLE int rowForStoreProductId(const QString &storeProductId) const;

private:
    QList<SubscriptionPlan> m_plans;
};

} // namespace corvel
