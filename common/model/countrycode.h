#pragma once

#include <QString>

namespace corvel {

// The code in upper case when it is not empty; otherwise the part of the
// fallback (a locale or region code such as "de-AT") before its first "-", in upper
// case; empty when both are empty.
QString normalizeCountryCode(const QString &code, const QString &fallback);

} // namespace corvel
