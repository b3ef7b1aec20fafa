#pragma once

namespace corvel {

// The service's threads wait for their sockets with Qt's own event
// dispatcher rather than GLib's: a call crosses two event loops (the
// connection's and, for some calls, the dispatcher's), and GLib's costs more
// at each wake-up and each change of a socket notifier. Called before the
// application object exists; it holds for the threads started afterwards
// (Qt reads the choice, QT_NO_GLIB in the environment, as each thread
// starts), so it stays in the service's environment; the programs the
// service starts get an environment without it (childProcessEnvironment).
void chooseQtEventDispatcher();

} // namespace corvel
