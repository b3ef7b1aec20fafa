/*
 * Formats a gateway date-time as a local day.
 */
#include "client/account/models/localday.h"

#include "common/model/subscriptiondates.h"

namespace corvel {

QString localDayText(const QString &gatewayDateTime)
{
    const QDateTime moment = parseGatewayDateTime(gatewayDateTime);
    if (!moment.isValid())
        return {};
    // Converted before formatting: 23:30 UTC is already the next day at UTC+2.
    return moment.toLocalTime().toString(QStringLiteral("d MMM yyyy"));
}

} // namespace corvel
