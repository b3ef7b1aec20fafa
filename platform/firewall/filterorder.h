#pragma once

#include <QHash>
#include <QList>
#include <QUuid>

#include "platform/firewall/filterengine.h"

namespace corvel {

// The order in which the engine asks the filters of one sublayer; the first
// that matches a packet decides for that sublayer:
//   1. higher weight first;
//   2. within one weight, more condition fields first;
//   3. then fewer range conditions (an exact value before a range);
//   4. then block before permit;
//   5. then the earlier added.
// Steps 2-4 model the order that the platform keeps for itself within one
// weight; it is what lets narrow permits (DHCP, loopback) through a wide
// block of the same weight.
bool askedBefore(const InstalledFilter &a, const InstalledFilter &b);

// The filters in the order the kernel's rules ask them: sublayers from the
// highest weight down, within one the order above. Taken first-match, this
// order decides as the engine does while only one sublayer holds filters or
// its permits are hard ones (clear action right).
QList<InstalledFilter> inEvaluationOrder(const QList<InstalledFilter> &filters,
                                         const QHash<QUuid, quint16> &sublayerWeights);

} // namespace corvel
