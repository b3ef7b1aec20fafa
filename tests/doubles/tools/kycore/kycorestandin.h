#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/kycore/kycore.h"

// What the stand-in of the proxy core lets a test observe. Its behaviour is
// scripted by the JSON object in the file named by KY_KYCORE_CONTROL, read
// at every configure, start and stop:
//   "configureError", "startError", "stopError"  a non-empty text fails that call
//   "startHangMs" a core that never reports its start: start waits this long,
//                 or until a stop, then fails as the real one does
//   "logLines"    texts (null for a null line) sent to the log handler at start
//   "phaseLines"  texts sent to the phase handler at start; "{generation}"
//                 becomes the generation the handler was given
// Start opens a SOCKS5 inbound (CONNECT only) on the loopback port of the
// configuration's "socks" inbound, with its first account, and carries each
// connection to its destination over a socket first shown to the socket
// callback.

#ifdef __cplusplus
extern "C" {
#endif

// Counters by name: "configure", "start", "stop", "setsockcallback",
// "textsReturned", "textsFreed", "unknownFrees", "socketsReported",
// "connectionsRefused" (bad account or command).
KYCORE_EXPORT uint64_t kycore_standin_count(const char *name);
// Copies the last configuration text into buffer (NUL-terminated, cut to
// size); returns its full length.
KYCORE_EXPORT size_t kycore_standin_last_config(char *buffer, size_t size);
// The port the SOCKS inbound listens on while the core runs, else 0.
KYCORE_EXPORT int kycore_standin_inbound_port(void);

#ifdef __cplusplus
}
#endif
