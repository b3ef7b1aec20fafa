#pragma once

#include "platform/kycore/kycore.h"

namespace corvel {

// The phase-handler export of the proxy-core library loaded in this process,
// looked up by name; null when the library is not loaded or lacks it.
corvel_xray_setphasehandler_v1_fn findPhaseHandlerExport();
// Its export that says which reports it makes; null when it has none.
corvel_xray_reports_v1_fn findReportsExport();

} // namespace corvel
