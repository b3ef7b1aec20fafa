#pragma once

#include <optional>

namespace corvel {

// Whether this process runs for a person at a desktop, who can see a window
// it shows: it has a display, and it does not run as a system account (user
// ids 1 to 999 and "nobody"). The super-user at a display counts as a person.
bool processHasInteractiveSession();
// A test sets the answer; none asks the system again.
void setInteractiveSessionForTests(std::optional<bool> answer);

} // namespace corvel
