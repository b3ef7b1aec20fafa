#!/bin/sh
# Runs a test program in a mount and network namespace of its own, where the
# server lab may change /etc, /opt, /tmp, the firewall and the links at will;
# all of it goes with the program. Without the right to make namespaces the
# program runs as it is and its lab reports why it cannot start (so does
# one without dumb-init, a test package).
#
# Every process the program starts (sshd's sessions, the stand-ins' daemons,
# the containers with their own pid namespaces) lies in a pid namespace whose
# first process is dumb-init, which reaps orphans and ends with the program.
# When that first process ends the kernel kills everything in the namespace;
# it gets SIGKILL as soon as the unshare CTest started dies (--kill-child sets
# its parent-death signal), so a test killed at its time limit leaves nothing
# running. The program's parent (dumb-init) keeps the host's mounts (a copy,
# with a /proc of the namespace's own) and network: the lab's outside.
if command -v dumb-init >/dev/null &&
    unshare --pid --fork --mount-proc --mount --net --propagation private true 2>/dev/null; then
    exec unshare --pid --fork --kill-child --mount-proc --propagation private \
        dumb-init -- unshare --mount --net --propagation private env KY_SERVER_LAB_NAMESPACES=1 "$@"
fi
exec "$@"
