#!/bin/sh
# Test stand-in for the docker command line on the test server. Each
# container is a folder beside this script's own; a command "inside" one runs
# with that folder as its root, in a private user and mount namespace, so the
# client's real command texts act on it. Only the forms the client uses.
set -u
root="$(cd "$(dirname "$0")/.." && pwd)/containers"

missing() {
    echo "Error response from daemon: No such container: $1" >&2
    exit 1
}

case "${1:-}" in
exec)
    shift
    [ "${1:-}" = "-i" ] && shift
    name="$1"
    shift
    [ -d "$root/$name" ] || missing "$name"
    exec unshare -Urm sh -c 'dir="$1"; shift
        mount --rbind /usr "$dir/usr" && mount --rbind /dev "$dir/dev" && exec /usr/sbin/chroot "$dir" "$@"' \
        standin "$root/$name" "$@"
    ;;
cp)
    src="$2"
    name="${3%%:*}"
    path="${3#*:}"
    [ -d "$root/$name" ] || missing "$name"
    # A test holds the copy back, silently, for as long as this file exists.
    waited=0
    while [ -e "$root/$name/.hold-cp" ] && [ "$waited" -lt 1200 ]; do
        sleep 0.1
        waited=$((waited + 1))
    done
    exec cp "$src" "$root/$name/$path"
    ;;
restart)
    [ -d "$root/$2" ] || missing "$2"
    echo restarted >>"$root/$2/.restarts"
    echo "$2"
    ;;
*)
    echo "docker stand-in: unsupported command: $*" >&2
    exit 1
    ;;
esac
