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
    # The keyring gets its default collection before the client starts (a
    # fresh one has none, and the first secret written would ask for a new
    # keyring's password over the window). The script goes as text: the
    # checkout may lie where the user cannot read.
    # shellcheck disable=SC2016 # the inner shell expands them
    printf '%s' "$password" | as_user dbus-run-session -- sh -c '
        password="$(cat; echo x)"
        password="${password%x}"
        printf %s "$password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null || {
            echo "the keyring did not unlock: a saved sign-in cannot be read or kept" >&2
        }
        printf %s "$password" | /usr/bin/python3 -c "$1" >/dev/null
        unset password
        shift
        exec "$@" </dev/null' client-session "$(cat "$root/scripts/keyring-default.py")" "$app" "$@" 2>&1 |
        sed -u 's/^/client: /' || status=$?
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
