#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvel {

// What the billing page's own answer says about showing it.
enum class BillingReadiness { NotYet = 0, Ready = 1, Failed = 2 };

// Ready when the page runs in the client context, its bootstrap and session
// are ready, its layout is done, the hand-off is verified (only when asked
// for) and every visible image loaded; Failed when the bootstrap expired.
BillingReadiness evaluateBillingReadiness(const QJsonObject &probe, bool handoffRequired);

// A page script's answer: a JSON object of at most maxChars characters.
std::optional<QJsonObject> scriptResultObject(const QString &json, qsizetype maxChars);

// The website timing figures a client keeps, by name.
const QStringList &checkoutWebsiteTimingKeys();

// The known figures of a timing answer that are numbers from 0 to 120000,
// rounded to two decimals.
QJsonObject websiteTimingFromResult(const QString &json);

} // namespace corvel
