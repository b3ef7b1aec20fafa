#pragma once

#include <QJsonObject>
#include <QString>

namespace corvel {

// One plan of a gateway service; the free trial is what a store offers with
// the paid plan, shown only.
struct SubscriptionPlan
{
    QString billingPeriod;  // "billing_period"
    QString priceLabel;     // "price_label"
    double priceAmount = 0; // "price_amount"
    QString subtitle;       // "subtitle"
    bool recommended = false; // "recommended"
    QString checkoutUrl;    // "checkout_url"
    QString storeProductId; // "store_product_id"
    bool hasFreeTrial = false; // "has_free_trial"
    int trialDays = 0;      // "trial_days"

    // Absent or mistyped keys take the defaults above.
    static SubscriptionPlan fromJson(const QJsonObject &plan);
};

} // namespace corvel
