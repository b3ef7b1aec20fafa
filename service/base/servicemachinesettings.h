#pragma once

#include "platform/machinesettings/machinesettings.h"

namespace corvel {

// The service's few machine-wide values (the strict kill switch, the block
// held after a tunnel ended, who owns them), in one file only root writes.
platform::MachineSettings serviceMachineSettings();

} // namespace corvel
