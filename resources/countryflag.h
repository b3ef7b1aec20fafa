#pragma once

#include <QString>

namespace corvel {

// The image URL of a country's flag among the flags compiled into the client,
// for a country code in any case ("DE", "de"); empty when the code is empty,
// is not a plain name or has no flag.
QString countryFlagImageUrl(const QString &countryCode);

} // namespace corvel
