#pragma once

namespace corvel::platform {

// Lets any process bring its window to the front, so that a running client
// can raise its window when a second start contacts it. There is no such
// permission on this desktop: the request is only recorded.
void allowAnyProcessToSetForeground();
bool anyProcessMaySetForeground();

} // namespace corvel::platform
