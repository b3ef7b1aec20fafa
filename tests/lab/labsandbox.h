#pragma once

#include <functional>
#include <string>

// Runs the lab in a pid and mount namespace of its own, as the first process
// of its pid namespace: when it ends, for whatever reason, the kernel ends
// every process it left, and its mounts go with it. Inside, fresh tmpfs
// folders lie over /run/netns and /etc/netns (the network namespaces and
// their files) and the lab's own folder, which becomes TMPDIR (the test
// build's service keeps its sockets there); nothing the lab writes there is
// seen outside or outlives it. Mount points that did not exist are made before and
// removed after. Returns the lab's exit code, or 70 when the namespaces
// cannot be made (with the reason on standard error).
//
// Call it before any thread starts: the parent only waits, forwards SIGTERM
// and SIGHUP, and leaves SIGINT to the terminal, which sends it to the lab too.
int runInOwnNamespaces(const std::function<int()> &lab);
