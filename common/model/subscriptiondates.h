#pragma once

#include <QDateTime>
#include <QString>

namespace corvel {

// Date tests of the vendor's backend. The current time is an argument so that
// callers and tests can supply their own clock; it defaults to now (UTC).

// An invalid date-time for an empty text; otherwise the text read as ISO 8601
// with milliseconds, or else plain ISO 8601, converted to UTC.
QDateTime parseGatewayDateTime(const QString &text);

// The end date is not later than now (equal counts as expired); false for an
// empty or unparsable text.
bool isSubscriptionExpired(const QString &endDate, const QDateTime &nowUtc = QDateTime::currentDateTimeUtc());

// The end date is later than now and at most the given days ahead; false for
// an empty or unparsable text.
bool isSubscriptionExpiringSoon(const QString &endDate, int days,
                                const QDateTime &nowUtc = QDateTime::currentDateTimeUtc());

} // namespace corvel
