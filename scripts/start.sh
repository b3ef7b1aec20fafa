#!/usr/bin/env bash
# Installs what is missing, builds the product, installs it under
# /opt/KestrelYard, starts the service and then the client as the desktop user.
# Arguments go to the client (e.g. --import <key>).
#
#   ./scripts/start.sh          the product, against the real backend
#   ./scripts/start.sh --lab    a lab of its own: a backend with a demo
#                               account, an OpenVPN and a VLESS server, the
#                               service and a lab build of the client, all in
#                               network namespaces that go when it ends
# shellcheck disable=SC2317 # the clean-up functions run from traps
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
prefix="${KY_INSTALL_PREFIX:-/opt/KestrelYard}"
runtime_dir=/run/kestrelyard
# Programs whose digest the service pins at build time: stripping them would
# make the service refuse them.
pinned_programs=(ky-owned-tap)

say() { printf 'start.sh: %s\n' "$*"; }
fail() {
    printf 'start.sh: %s\n' "$*" >&2
    exit 1
}

lab=0
mode=()
if [[ "${1:-}" == --lab ]]; then
    lab=1
    mode=(--lab)
    shift
fi

# Packages, the installation and the service need root; the client runs as
# the desktop user all the same.
if ((EUID != 0)); then
    command -v sudo >/dev/null || fail "run this as root: it installs packages and $prefix and starts the privileged service"
    say "root rights are needed for the packages, $prefix and the service: asking sudo"
    exec sudo --preserve-env=DISPLAY,WAYLAND_DISPLAY,XAUTHORITY,XDG_RUNTIME_DIR,DBUS_SESSION_BUS_ADDRESS,QT_QPA_PLATFORM,KY_KEYRING_PASSWORD \
        "$0" "${mode[@]}" "$@"
fi

# The window needs a display; a platform chosen by hand (offscreen, vnc...)
# is the user's own decision. Checked before the long build.
if [[ -z "${QT_QPA_PLATFORM:-}" && -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display: set DISPLAY (X11) or WAYLAND_DISPLAY to show the client's window," >&2
    echo "or run it under Xvfb, e.g. xvfb-run -a $0 ${mode[*]}" >&2
    exit 1
fi

if ((lab)); then
    say "installing the packages that are missing (product and lab)"
    "$root/scripts/deps.sh" test run
    # The lab is a test-support program: it lives in the test build, the one
    # ./scripts/test.sh makes in build/, and only what it runs is built. A
    # build/ that holds a test build is built as it is configured (another
    # configuration would compile it all again); one that holds something
    # else leaves the lab to a folder of its own.
    labbuild="$root/build"
    if [[ -f "$labbuild/CMakeCache.txt" ]] && ! grep -q '^KY_BUILD_TESTS:[A-Z]*=ON$' "$labbuild/CMakeCache.txt"; then
        labbuild="$root/build-lab"
    fi
    say "building the lab in ${labbuild#"$root"/}/"
    if grep -qs '^KY_BUILD_TESTS:[A-Z]*=ON$' "$labbuild/CMakeCache.txt"; then
        # shellcheck source=ccache-env.sh
        source "$root/scripts/ccache-env.sh" "$root"
        cmake --build "$labbuild" -j "${KY_BUILD_JOBS:-$(nproc)}" --target ky-lab
    else
        KY_BUILD_TESTS=ON KY_ACCEPTANCE_HOOKS=ON KY_BUILD_DIR="$labbuild" KY_BUILD_TARGETS=ky-lab "$root/scripts/build.sh"
    fi
    labprogram="$labbuild/bin/ky-lab"
    [[ -x "$labprogram" ]] || fail "the lab was not built: $labprogram is missing"
    exec "$labprogram" "$@"
fi

say "installing the packages that are missing"
"$root/scripts/deps.sh" build run
# The product: no tests, no developer probes or acceptance options.
say "building the product (RelWithDebInfo) in build-app/"
KY_BUILD_TESTS=OFF KY_ACCEPTANCE_HOOKS=OFF KY_BUILD_TYPE=RelWithDebInfo \
    KY_BUILD_DIR="$root/build-app" "$root/scripts/build.sh"

say "installing into $prefix"
# Installed through a staging folder, and only files whose bytes changed are
# replaced: a service already running keeps running the program installed
# (a replaced program shows as deleted in /proc and the client refuses it).
stage="$root/build-app/install-stage"
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$root/build-app" --prefix "$prefix" --component product --strip >/dev/null
for program in "${pinned_programs[@]}"; do
    if [[ -f "$root/build-app/bin/$program" && -f "$stage$prefix/$program" ]]; then
        install -m 0755 "$root/build-app/bin/$program" "$stage$prefix/$program"
    fi
done
# The desktop entry and its icon lie outside the program folder, where
# desktops read them.
changed=0
while IFS= read -r -d '' file; do
    target="${file#"$stage"}"
    cmp -s "$file" "$target" && continue
    install -D -m "$(stat -c %a "$file")" "$file" "$target"
    changed=$((changed + 1))
done < <(find "$stage" -type f -print0)
rm -rf "$stage"
if ((changed)); then
    say "installed: $changed file(s) new or changed ($prefix, the desktop entry and its icon)"
else
    say "$prefix, the desktop entry and its icon are up to date"
fi
app="$prefix/KestrelYard"
service="$prefix/KestrelYard-service"
[[ -x "$app" ]] || fail "the client program was not installed: $app is missing"
[[ -x "$service" ]] || fail "the service was not installed: $service is missing"

# The system user that the service's children which need no root run as
# (the proxy engine, tun2socks): no shell, no home. The service never starts
# them as root: without this user it refuses them.
helper_user=kestrelyard-core
if ! getent passwd "$helper_user" >/dev/null; then
    say "making the system user $helper_user that the proxy engine and tun2socks run as"
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin --user-group "$helper_user" ||
        fail "the system user $helper_user could not be made (see above)"
fi

# --- The service -----------------------------------------------------------
service_pid=
socket="$runtime_dir/KestrelYardIpcInterface"
# Services of this installation that run: "current" ones run the installed
# program, "replaced" ones a program that this install replaced.
service_pids() {
    local pid exe
    for pid in $(pidof KestrelYard-service 2>/dev/null); do
        exe="$(readlink "/proc/$pid/exe" 2>/dev/null)" || continue
        case "$1" in
            current) [[ "$exe" == "$service" ]] && echo "$pid" ;;
            replaced) [[ "$exe" == "$service (deleted)" ]] && echo "$pid" ;;
        esac
    done
    return 0
}
socket_inode() {
    if [[ -S "$socket" ]]; then stat -c %i "$socket" 2>/dev/null || true; fi
}
# Waits for a listening socket other than the one there before ($1: its
# inode, empty for any), while the service started here still runs.
wait_for_socket() {
    local deadline=$((SECONDS + 30)) inode
    while ((SECONDS < deadline)); do
        if [[ -n "$service_pid" ]] && ! kill -0 "$service_pid" 2>/dev/null; then
            return 1
        fi
        inode="$(socket_inode)"
        [[ -n "$inode" && "$inode" != "${1:-}" ]] && return 0
        sleep 0.2
    done
    return 1
}
# Asks a service to stop (it undoes its changes to the machine first) and
# waits for it; killed after 45 s, as systemd would (TimeoutStopSec).
stop_pid() {
    local pid="$1"
    kill -TERM "$pid" 2>/dev/null || return 0
    local deadline=$((SECONDS + 45))
    while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null; then
        say "the service (pid $pid) did not stop within 45 s: killing it"
        kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
}
stop_service() {
    [[ -n "$service_pid" ]] || return 0
    if kill -0 "$service_pid" 2>/dev/null; then
        say "stopping the service (pid $service_pid): it undoes its changes to the machine first"
        stop_pid "$service_pid"
        say "service stopped"
    fi
    service_pid=
}

if [[ "$(cat /proc/1/comm 2>/dev/null)" == systemd ]]; then
    say "starting the service through systemd"
    unit_file=/etc/systemd/system/KestrelYard-service.service
    unit_before="$(cat "$unit_file" 2>/dev/null || true)"
    # -i writes the unit, or this version's over an outdated one.
    "$service" -i || fail "the service could not be installed as a systemd unit (see above)"
    # Installing the unit does not start it; a unit running a replaced
    # program or by a replaced unit is restarted on the new ones.
    if [[ -n "$(service_pids replaced)" ]] ||
        { [[ "$(cat "$unit_file")" != "$unit_before" ]] && systemctl is-active --quiet KestrelYard-service; }; then
        systemctl restart KestrelYard-service || fail "the service did not restart: see 'systemctl status KestrelYard-service'"
    else
        systemctl start KestrelYard-service || fail "the service did not start: see 'systemctl status KestrelYard-service'"
    fi
    wait_for_socket || fail "the service does not listen on $socket: see 'systemctl status KestrelYard-service'"
    say "service running under systemd, listening on $socket"
else
    for pid in $(service_pids replaced); do
        say "a service of the program just replaced runs (pid $pid): stopping it to start the installed one"
        stop_pid "$pid"
    done
    if running="$(service_pids current)" && [[ -n "$running" ]]; then
        wait_for_socket || fail "a KestrelYard-service runs (pid ${running//$'\n'/, }) but does not listen on $socket"
        say "the service already runs (pid ${running//$'\n'/, }), listening on $socket: start.sh leaves it running"
    else
        # No service manager here (a container, CI): the console form in the
        # background, stopped again when the client ends. A socket left by a
        # service that ended is not taken for the new one's.
        say "starting the service in its console form ($service -e)"
        before="$(socket_inode)"
        "$service" -e > >(sed -u 's/^/service: /') 2>&1 &
        service_pid=$!
        trap stop_service EXIT
        wait_for_socket "$before" || fail "the service did not start listening on $socket (see its lines above)"
        say "service started (pid $service_pid), listening on $socket"
    fi
fi

# --- The client, as the desktop user ----------------------------------------
# Its runtime folder and session bus outlive this run, so that a later start
# (with --import, say) reaches the client that runs: see start-client.sh.
trap 'exit 130' INT TERM HUP
status=0
"$root/scripts/start-client.sh" "$app" "$@" || status=$?
if ((status == 0)); then
    say "the client ended"
else
    say "the client ended with status $status"
fi
exit "$status"
