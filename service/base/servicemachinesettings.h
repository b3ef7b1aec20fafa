#pragma once

#include "platform/machinesettings/machinesettings.h"

namespace corvel {

// The service's few machine-wide values (the strict kill switch, the block
// held after a tunnel ended, who owns them), in one file only root writes:
// "machine-settings.conf" in the service's state folder. The first use in a
// process takes over the file earlier versions kept below
// "machine-settings/" there, so an install over one of them keeps its values.
platform::MachineSettings serviceMachineSettings();

} // namespace corvel
