#!/usr/bin/env bash
# Removes what ./scripts/start.sh installed: the service's unit (through the
# service's own -u, which stops it first), the program folder, the desktop
# entry and its icon. The service's machine data (/var/lib/kestrelyard) and
# each user's settings stay.
#
#   ./scripts/uninstall.sh                  the installation on this machine
#   DESTDIR=<root> ./scripts/uninstall.sh   one laid out below <root> (by
#                                           "DESTDIR=<root> cmake --install");
#                                           no service is touched
set -euo pipefail
prefix="${KY_INSTALL_PREFIX:-/opt/KestrelYard}"
destdir="${DESTDIR:-}"
# Where the build lays the desktop entry and its icon (KY_DESKTOP_DATA_DIR).
desktop_data=/usr/share

say() { printf 'uninstall.sh: %s\n' "$*"; }
fail() {
    printf 'uninstall.sh: %s\n' "$*" >&2
    exit 1
}

[[ "$prefix" == /?* && "$prefix" != *//* && "$prefix" != */ ]] || fail "not a program folder to remove: '$prefix'"

if [[ -z "$destdir" ]] && ((EUID != 0)); then
    command -v sudo >/dev/null || fail "run this as root: it removes $prefix and the service"
    say "root rights are needed to remove $prefix and the service: asking sudo"
    exec sudo --preserve-env=KY_INSTALL_PREFIX "$0" "$@"
fi

service="$prefix/KestrelYard-service"
if [[ -z "$destdir" && -x "$service" ]]; then
    if [[ -d /run/systemd/system ]]; then
        "$service" -u || fail "the service could not be uninstalled (see above); nothing was removed"
    else
        say "systemd does not run this machine: a service started with -e is stopped by its own Ctrl+C or SIGTERM"
    fi
fi

rm -f "$destdir$desktop_data/applications/kestrelyard.desktop" \
    "$destdir$desktop_data/icons/hicolor/scalable/apps/kestrelyard.svg"
rm -rf "$destdir$prefix"
say "removed $destdir$prefix, the desktop entry and its icon"
