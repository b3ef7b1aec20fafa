#!/bin/sh
# Runs a test program in a mount and network namespace of its own, where the
# server lab may change /etc, /opt, /tmp, the firewall and the links at will;
# all of it goes with the program. Without the right to make namespaces the
# program runs as it is and its lab reports why it cannot start.
if unshare --mount --net --propagation private true 2>/dev/null; then
    exec unshare --mount --net --propagation private env KY_SERVER_LAB_NAMESPACES=1 "$@"
fi
exec "$@"
