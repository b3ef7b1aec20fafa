#!/usr/bin/env bash
# Starts the client program as the desktop user (SUDO_USER, else the
# logged-in user, else root), with a runtime folder and a session bus that
# holds a Secret Service keyring: the second half of start.sh, which runs it
# as root once the service serves, and whose lines these are.
#
#   scripts/start-client.sh PROGRAM [ARGUMENTS...]
#
# A later start reaches the client that runs. The runtime folder is one per
# user that outlives a run: the desktop's (XDG_RUNTIME_DIR), logind's
# /run/user/<uid>, or else <TMPDIR, or /tmp>/runtime-<user>, the folder Qt
# itself takes when XDG_RUNTIME_DIR is not set; the client's single-instance
# socket lies there. Where the desktop's session bus has no keyring, the
# session bus started here listens at a fixed place in that folder
# (kestrelyard-bus): a later start finds it with its keyring and runs its
# client there, which hands its import to the running client and ends, and
# no second keyring daemon opens the same keyring. One start of a user at a
# time runs such a session (a lock in the folder); a start that finds it
# taken waits for that session's keyring.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

say() { printf 'start.sh: %s\n' "$*"; }
fail() {
    printf 'start.sh: %s\n' "$*" >&2
    exit 1
}

(($# >= 1)) || fail "usage: $0 PROGRAM [ARGUMENTS...]"
app="$1"
shift
# What flock answers when another start holds the session: no code a client
# or a shell gives.
session_taken=253
# How long a start waits for the keyring of a session another start begins
# (which may be asking for the keyring's password on its terminal).
session_wait_s=120

# --- The desktop user --------------------------------------------------------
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

as_user() {
    if [[ "$user" == root ]]; then
        env "${client_env[@]}" "$@"
    else
        runuser -u "$user" -- env "${client_env[@]}" "$@"
    fi
}

# --- The user's runtime folder -----------------------------------------------
is_users_folder() {
    [[ -n "$1" && -d "$1" && ! -L "$1" && "$(stat -c %u -- "$1")" == "$uid" ]]
}
runtime="${XDG_RUNTIME_DIR:-}"
if ! is_users_folder "$runtime"; then
    runtime="/run/user/$uid"
    if ! is_users_folder "$runtime"; then
        # Made by the user, so it is theirs from the start; anything else
        # under that name (another user's, a link) is refused, never used.
        runtime="${TMPDIR:-/tmp}/runtime-$user"
        if [[ ! -e "$runtime" && ! -L "$runtime" ]]; then
            as_user mkdir -m 0700 -- "$runtime" 2>/dev/null || true
        fi
        is_users_folder "$runtime" ||
            fail "$runtime is not a folder of $user's own: remove it, or set XDG_RUNTIME_DIR to one (mode 700)"
        [[ "$(stat -c %a -- "$runtime")" == 700 ]] || as_user chmod 0700 -- "$runtime"
    fi
fi
client_env+=(XDG_RUNTIME_DIR="$runtime")

# --- Its session bus and keyring ---------------------------------------------
# A D-Bus address of a socket's path, its bytes escaped as D-Bus wants them.
path_address() {
    local path="$1" escaped="" char i
    local LC_ALL=C
    for ((i = 0; i < ${#path}; i++)); do
        char="${path:i:1}"
        if [[ "$char" == [-0-9A-Za-z_/.\\*] ]]; then
            escaped+="$char"
        else
            escaped+="$(printf '%%%02x' "'$char")"
        fi
    done
    printf 'unix:path=%s' "$escaped"
}
desktop_bus="${DBUS_SESSION_BUS_ADDRESS:-}"
[[ -z "$desktop_bus" && -S "$runtime/bus" ]] && desktop_bus="$(path_address "$runtime/bus")"
session_bus="$(path_address "$runtime/kestrelyard-bus")"
session_lock="$runtime/kestrelyard-session.lock"

has_secret_service() {
    local bus="$1" names
    [[ -n "$bus" ]] || return 1
    names="$(as_user env DBUS_SESSION_BUS_ADDRESS="$bus" dbus-send --session --print-reply --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.ListActivatableNames 2>/dev/null)$(as_user env DBUS_SESSION_BUS_ADDRESS="$bus" \
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.ListNames 2>/dev/null)"
    grep -q '"org.freedesktop.secrets"' <<<"$names"
}
# Whether no start of the user holds the session now (flock as the user: the
# folder is theirs, its files too).
session_free() {
    as_user flock --nonblock --conflict-exit-code "$session_taken" "$session_lock" true
}

# The client on a bus that has a keyring; standard input goes to it.
run_on_bus() {
    local bus="$1" status=0
    shift
    as_user env DBUS_SESSION_BUS_ADDRESS="$bus" "$app" "$@" 2>&1 | sed -u 's/^/client: /' || status=$?
    return $status
}

# No keyring on the desktop: a session bus and gnome-keyring for the client,
# as the test runner makes them; the keyring itself stays in the user's home,
# unlocked with their password. The bus goes when the client ends. Answers
# $session_taken, having started nothing, when another start holds the
# session.
run_own_session() {
    local status=0
    # The keyring gets its default collection before the client starts (a
    # fresh one has none, and the first secret written would ask for a new
    # keyring's password over the window). The scripts go as text: the
    # checkout may lie where the user cannot read. flock holds the session
    # for the whole run, and only flock: nothing the session starts keeps it.
    # shellcheck disable=SC2016 # the inner shell expands them
    printf '%s' "$password" | as_user flock --nonblock --close --conflict-exit-code "$session_taken" "$session_lock" sh -c '
        bus="$1"
        keyring_script="$2"
        shift 2
        password="$(cat; echo x)"
        password="${password%x}"
        bus_pid="$(dbus-daemon --session --address="$bus" --fork --print-pid=1)" || {
            echo "the session bus did not start" >&2
            exit 1
        }
        trap "kill \"\$bus_pid\" 2>/dev/null" EXIT
        trap "exit 130" INT TERM HUP
        export DBUS_SESSION_BUS_ADDRESS="$bus"
        printf %s "$password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null || {
            echo "the keyring did not unlock: a saved sign-in cannot be read or kept" >&2
        }
        printf %s "$password" | /usr/bin/python3 -c "$keyring_script" >/dev/null
        unset password
        "$@" </dev/null
        exit $?' client-session "$session_bus" "$(cat "$root/scripts/keyring-default.py")" "$app" "$@" 2>&1 |
        sed -u 's/^/client: /' || status=$?
    return $status
}

trap 'exit 130' INT TERM HUP
say "starting the client as user $user (runtime folder $runtime)"
status=0
if has_secret_service "$desktop_bus"; then
    say "the desktop's session bus has a Secret Service keyring: the client keeps its key there"
    run_on_bus "$desktop_bus" "$@" || status=$?
    exit $status
fi
password=
password_read=0
waiting_since=
while :; do
    if has_secret_service "$session_bus"; then
        say "the session bus of $user's running client, with its keyring, answers in $runtime: the client joins it"
        run_on_bus "$session_bus" "$@" || status=$?
        exit $status
    fi
    if session_free; then
        if ((!password_read)); then
            password="${KY_KEYRING_PASSWORD:-}"
            if [[ -z "${KY_KEYRING_PASSWORD+set}" && -t 0 ]]; then
                read -r -s -p "start.sh: keyring password for $user (a new keyring takes it; empty keeps it unprotected): " password
                echo
            fi
            [[ -n "$password" ]] || say "the keyring of $user is kept without a password (set KY_KEYRING_PASSWORD to protect it)"
            password_read=1
        fi
        say "no Secret Service on the desktop's session bus: starting a session bus with gnome-keyring for the client"
        run_own_session "$@" || status=$?
        ((status == session_taken)) || exit $status
        status=0
    fi
    if [[ -z "$waiting_since" ]]; then
        say "another start of $user's client is starting its session bus and keyring: waiting for them"
        waiting_since=$SECONDS
    fi
    ((SECONDS - waiting_since < session_wait_s)) ||
        fail "another start of $user's client holds $session_lock, but no keyring answered on its session bus in ${session_wait_s} s"
    sleep 0.2
done
