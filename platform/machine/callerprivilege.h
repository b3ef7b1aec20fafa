#pragma once

namespace corvel::platform {

// The caller runs with administrator rights: its effective user is root.
bool callerIsAdministrator();

} // namespace corvel::platform
