#pragma once

#include <QString>

namespace corvel {

// The page scripts of the billing page, bound to the current web site origin:
// each answers null on any other origin.
QString billingReadinessScript();
QString websiteTimingScript();

// The preparer of a public billing page and its poll, for the isolated world.
QString publicResourcesScript();
QString publicResourcesPollScript();

} // namespace corvel
