#pragma once

#include "common/vpnkey/payloadlimits.h"

#include <QString>

namespace corvel {

// Whether a pasted text, file or QR payload is larger than the import
// looks at (its UTF-8 size against the input limit).
bool exceedsImportInputLimit(const QString &text, const PayloadLimits &limits = {});

} // namespace corvel
