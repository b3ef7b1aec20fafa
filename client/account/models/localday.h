#pragma once

#include <QString>

namespace corvel {

// A gateway date-time as the day it falls on in the local time zone, written
// "d MMM yyyy" ("3 May 2026"); empty when the text does not parse.
QString localDayText(const QString &gatewayDateTime);

} // namespace corvel
