#pragma once

namespace corvel::platform {

// Milliseconds since the machine started, counting time spent suspended and
// unaffected by changes of the wall clock.
double bootMilliseconds();

} // namespace corvel::platform
