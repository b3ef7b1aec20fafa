#include "common/model/subscriptiondates.h"

namespace corvel {

QDateTime parseGatewayDateTime(const QString &text)
{
    if (text.isEmpty())
        return {};
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        moment = QDateTime::fromString(text, Qt::ISODate);
    if (!moment.isValid())
        return {};
    // The backend's dates are UTC; one written without an offset is too.
    if (moment.timeSpec() == Qt::LocalTime)
        moment.setTimeSpec(Qt::UTC);
    return moment.toUTC();
}

bool isSubscriptionExpired(const QString &endDate, const QDateTime &nowUtc)
{
    const QDateTime end = parseGatewayDateTime(endDate);
    return end.isValid() && end <= nowUtc;
}

bool isSubscriptionExpiringSoon(const QString &endDate, int days, const QDateTime &nowUtc)
{
    const QDateTime end = parseGatewayDateTime(endDate);
    return end.isValid() && end > nowUtc && end <= nowUtc.addDays(days);
}

} // namespace corvel
