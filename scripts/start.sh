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
    # The lab is a test-support program: it lives in the test build, in a
    # build folder of its own, and only what it runs is built.
    say "building the lab in build-lab/"
    KY_BUILD_TESTS=ON KY_ACCEPTANCE_HOOKS=ON KY_DEBUG_INFO="${KY_DEBUG_INFO:-lines}" \
        KY_BUILD_DIR="$root/build-lab" KY_BUILD_TARGETS=ky-lab "$root/scripts/build.sh"
    labprogram="$root/build-lab/bin/ky-lab"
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
cmake --install "$root/build-app" --prefix "$prefix" --component product --strip >/dev/null
for program in "${pinned_programs[@]}"; do
    if [[ -f "$root/build-app/bin/$program" && -f "$prefix/$program" ]]; then
        install -m 0755 "$root/build-app/bin/$program" "$prefix/$program"
    fi
done
app="$prefix/KestrelYard"
service="$prefix/KestrelYard-service"
[[ -x "$app" ]] || fail "the client program was not installed: $app is missing"
[[ -x "$service" ]] || fail "the service was not installed: $service is missing"

# --- The service -----------------------------------------------------------
service_pid=
service_running() {
    local pid
    for pid in $(pidof KestrelYard-service 2>/dev/null); do
        [[ "$(readlink "/proc/$pid/exe" 2>/dev/null)" == "$service" ]] && return 0
    done
    return 1
}
service_socket() {
    find "$runtime_dir" -maxdepth 1 -type s -name 'KestrelYardIpcInterface' 2>/dev/null | head -n 1
}
wait_for_socket() {
    local deadline=$((SECONDS + 30)) socket
    while ((SECONDS < deadline)); do
        socket="$(service_socket)"
        if [[ -n "$socket" ]]; then
            echo "$socket"
            return 0
        fi
        if [[ -n "$service_pid" ]] && ! kill -0 "$service_pid" 2>/dev/null; then
            return 1
        fi
        sleep 0.2
    done
    return 1
}
stop_service() {
    [[ -n "$service_pid" ]] || return 0
    if kill -0 "$service_pid" 2>/dev/null; then
        say "stopping the service (pid $service_pid): it undoes its changes to the machine first"
        kill -TERM "$service_pid" 2>/dev/null || true
        local deadline=$((SECONDS + 30))
        while kill -0 "$service_pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.2; done
        if kill -0 "$service_pid" 2>/dev/null; then
            say "the service did not stop within 30 s: killing it"
            kill -KILL "$service_pid" 2>/dev/null || true
        fi
        wait "$service_pid" 2>/dev/null || true
        say "service stopped"
    fi
    service_pid=
}

if [[ "$(cat /proc/1/comm 2>/dev/null)" == systemd ]]; then
    say "starting the service through systemd"
    "$service" -i || fail "the service could not be installed as a systemd unit (see above)"
    socket="$(wait_for_socket)" || fail "the service did not start: see 'systemctl status KestrelYard-service'"
    say "service running under systemd, listening on $socket"
elif service_running; then
    socket="$(wait_for_socket)" || fail "a KestrelYard-service runs but does not listen in $runtime_dir"
    say "the service already runs, listening on $socket"
else
    # No service manager here (a container, CI): the console form in the
    # background, stopped again when the client ends.
    say "starting the service in its console form ($service -e)"
    "$service" -e > >(sed -u 's/^/service: /') 2>&1 &
    service_pid=$!
    trap stop_service EXIT
    socket="$(wait_for_socket)" || fail "the service did not start listening in $runtime_dir (see its lines above)"
    say "service started (pid $service_pid), listening on $socket"
fi

# --- The desktop user, its session bus and keyring --------------------------
user="${SUDO_USER:-}"
if [[ -z "$user" || "$user" == root ]]; then
    user="$(who 2>/dev/null | awk '$1 != "root" { print $1; exit }')"
fi
[[ -n "$user" ]] || user=root
uid="$(id -u "$user")"
home="$(getent passwd "$user" | cut -d: -f6)"

client_env=(HOME="$home" USER="$user" LOGNAME="$user")
for name in DISPLAY WAYLAND_DISPLAY XAUTHORITY QT_QPA_PLATFORM LANG LC_ALL; do
    [[ -n "${!name:-}" ]] && client_env+=("$name=${!name}")
done
if [[ -n "${XAUTHORITY:-}" && "$user" != root && -f "$XAUTHORITY" ]]; then
    # xvfb-run and sudo leave the display's cookie readable by root only.
    setfacl -m "u:$user:r" "$XAUTHORITY" 2>/dev/null || true
fi

# The user's runtime folder, or one made for this run (mode 700, theirs).
made_runtime=
runtime="${XDG_RUNTIME_DIR:-}"
if [[ -z "$runtime" || ! -d "$runtime" || "$(stat -c %u "$runtime")" != "$uid" ]]; then
    runtime="/run/user/$uid"
    if [[ ! -d "$runtime" ]]; then
        runtime="$(mktemp -d "/tmp/ky-runtime-$user.XXXXXX")"
        chown "$user" "$runtime"
        chmod 700 "$runtime"
        made_runtime="$runtime"
    fi
fi
client_env+=(XDG_RUNTIME_DIR="$runtime")

as_user() {
    if [[ "$user" == root ]]; then
        env "${client_env[@]}" "$@"
    else
        runuser -u "$user" -- env "${client_env[@]}" "$@"
    fi
}

# A session bus of the desktop's with a Secret Service on it, else one of our own.
bus="${DBUS_SESSION_BUS_ADDRESS:-}"
[[ -z "$bus" && -S "/run/user/$uid/bus" ]] && bus="unix:path=/run/user/$uid/bus"
has_secret_service() {
    [[ -n "$bus" ]] || return 1
    local names
    names="$(as_user env DBUS_SESSION_BUS_ADDRESS="$bus" dbus-send --session --print-reply --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.ListActivatableNames 2>/dev/null)$(as_user env DBUS_SESSION_BUS_ADDRESS="$bus" \
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.ListNames 2>/dev/null)"
    grep -q '"org.freedesktop.secrets"' <<<"$names"
}

cleanup_session() {
    [[ -n "$made_runtime" ]] && rm -rf "$made_runtime"
    stop_service
}
trap cleanup_session EXIT
trap 'exit 130' INT TERM HUP

run_client() {
    local status=0
    say "starting the client as user $user"
    if has_secret_service; then
        say "the desktop's session bus has a Secret Service keyring: the client keeps its key there"
        as_user env DBUS_SESSION_BUS_ADDRESS="$bus" "$app" "$@" 2>&1 | sed -u 's/^/client: /' || status=$?
        return $status
    fi
    # No keyring on the desktop: a session bus and gnome-keyring for this run,
    # as the test runner makes them; the keyring itself stays in the user's
    # home, unlocked with their password (asked on a terminal).
    local password="${KY_KEYRING_PASSWORD:-}"
    if [[ -z "${KY_KEYRING_PASSWORD+set}" && -t 0 ]]; then
        read -r -s -p "start.sh: keyring password for $user (a new keyring takes it; empty keeps it unprotected): " password
        echo
    fi
    [[ -n "$password" ]] || say "the keyring of $user is kept without a password (set KY_KEYRING_PASSWORD to protect it)"
    say "no Secret Service on the desktop's session bus: starting a session bus with gnome-keyring for the client"
    printf '%s' "$password" | as_user dbus-run-session -- sh -c '
        gnome-keyring-daemon --unlock --components=secrets >/dev/null || {
            echo "the keyring did not unlock: a saved sign-in cannot be read or kept" >&2
        }
        exec "$@" </dev/null' client-session "$app" "$@" 2>&1 | sed -u 's/^/client: /' || status=$?
    return $status
}

status=0
run_client "$@" || status=$?
if ((status == 0)); then
    say "the client ended"
else
    say "the client ended with status $status"
fi
exit "$status"
