/*
 * Keeps the plans of a gateway reply as rows that QML can read. updateModel swaps the whole list
 * inside a model reset, with SubscriptionPlan::fromJson reading one object per row. data then
 * serves single fields by role, and planAt collects them by walking the role table, so a new field
 * needs an entry in both roleNames and data. Row numbers given out by the lookups hold only until
 * the next updateModel.
 */
#include "client/account/models/apisubscriptionplansmodel.h"

#include <algorithm>

#include "client/account/models/modelroles.h"
#include "common/model/jsonfields.h"

namespace corvel {

SubscriptionPlan SubscriptionPlan::fromJson(const QJsonObject &plan)
{
    using jsonfield::text;
    SubscriptionPlan result;
    result.billingPeriod = text(plan, "billing_period");
    result.priceLabel = text(plan, "price_label");
    result.priceAmount = plan.value(QLatin1String("price_amount")).toDouble();
    result.subtitle = text(plan, "subtitle");
    result.recommended = plan.value(QLatin1String("recommended")).toBool();
    result.checkoutUrl = text(plan, "checkout_url");
    result.storeProductId = text(plan, "store_product_id");
    result.hasFreeTrial = plan.value(QLatin1String("has_free_trial")).toBool();
    // A count that is not whole, such as 7.5, also reads as 0.
    result.trialDays = plan.value(QLatin1String("trial_days")).toInt();
    return result;
}

int ApiSubscriptionPlansModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is one of its rows, and rows have no children.
    return parent.isValid() ? 0 : int(m_plans.size());
}

QHash<int, QByteArray> ApiSubscriptionPlansModel::roleNames() const
{
    static const QHash<int, QByteArray> names{
        {BillingPeriodRole, "billingPeriod"},   {PriceLabelRole, "priceLabel"},
        {PriceAmountRole, "priceAmount"},       {SubtitleRole, "subtitle"},
        {RecommendedRole, "recommended"},       {CheckoutUrlRole, "checkoutUrl"},
        {StoreProductIdRole, "storeProductId"}, {HasFreeTrialRole, "hasFreeTrial"},
        {TrialDaysRole, "trialDays"},
    };
    return names;
}

QVariant ApiSubscriptionPlansModel::data(const QModelIndex &index, int role) const
{
    // Must come before at(), which needs a row inside the list.
    if (!isListRow(*this, index))
        return {};
    const SubscriptionPlan &plan = m_plans.at(index.row());
    switch (role) {
    case BillingPeriodRole:
        return plan.billingPeriod;
    case PriceLabelRole:
        return plan.priceLabel;
    case PriceAmountRole:
        return plan.priceAmount;
    case SubtitleRole:
        return plan.subtitle;
    case RecommendedRole:
        return plan.recommended;
    case CheckoutUrlRole:
        return plan.checkoutUrl;
    case StoreProductIdRole:
        return plan.storeProductId;
    case HasFreeTrialRole:
        return plan.hasFreeTrial;
    case TrialDaysRole:
        return plan.trialDays;
    default:
        return {};
    }
}

void ApiSubscriptionPlansModel::updateModel(const QJsonArray &plans)
{
    // The list may change only between begin and end, since attached views drop their old rows and
    // indexes on the reset.
    beginResetModel();
    m_plans.clear();
    m_plans.reserve(plans.size());
    for (const QJsonValue &value : plans) {
        // Skipped elements leave no gap, so a row is not always the array position: [plan, null,
        // plan] gives rows 0 and 1.
        if (value.isObject())
            m_plans.append(SubscriptionPlan::fromJson(value.toObject()));
    }
    endResetModel();
}

QVariantMap ApiSubscriptionPlansModel::planAt(int row) const
{
    return rowValues(*this, row);
}

int ApiSubscriptionPlansModel::recommendedRowIndex() const
{
    const auto found = std::find_if(m_plans.cbegin(), m_plans.cend(),
                                    [](const SubscriptionPlan &plan) { return plan.recommended; });
    // An empty list gives 0 as well, so the result does not prove that the row exists; planAt(0)
    // is then empty.
    return found == m_plans.cend() ? 0 : int(found - m_plans.cbegin());
}

bool ApiSubscriptionPlansModel::hasAnyFreeTrial() const
{
    return std::any_of(m_plans.cbegin(), m_plans.cend(), [](const SubscriptionPlan &plan) { return plan.hasFreeTrial; });
}

int ApiSubscriptionPlansModel::rowForStoreProductId(const QString &storeProductId) const
{
    const auto found = std::find_if(m_plans.cbegin(), m_plans.cend(), [&](const SubscriptionPlan &plan) {
        return plan.storeProductId == storeProductId;
    });
    // Unlike recommendedRowIndex, a miss is -1, so that it cannot be taken for row 0.
    return found == m_plans.cend() ? -1 : int(found - m_plans.cbegin());
}

} // namespace corvel
