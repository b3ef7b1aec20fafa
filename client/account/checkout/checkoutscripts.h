#pragma once

#include <QString>

namespace corvel {

// The page scripts of the billing page, bound to the current web site origin:
// each answers null on any other origin.
QString billingReadinessScript();
QString websiteTimingScript();

} // namespace corvel
