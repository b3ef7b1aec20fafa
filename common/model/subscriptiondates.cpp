#include "common/model/subscriptiondates.h"

namespace corvel {

namespace {

QDateTime parseIsoDateTime(const QString &text)
{
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        moment = QDateTime::fromString(text, Qt::ISODate);
    return moment;
}

} // namespace

QDateTime parseGatewayDateTime(const QString &text)
{
    if (text.isEmpty())
        return {};
    QDateTime moment = parseIsoDateTime(text);
    // Qt reads a text without an offset as local time, which fails for a time
    // the local clock skips (the hour of a daylight-saving change); as UTC,
    // which is what such a text means here, it is a valid moment.
    if (!moment.isValid())
        moment = parseIsoDateTime(text + QLatin1Char('Z'));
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
