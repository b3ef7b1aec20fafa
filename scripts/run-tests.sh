#!/usr/bin/env bash
# Runs CTest offscreen, inside a private D-Bus session with an unlocked
# gnome-keyring, a private runtime dir and a throw-away HOME.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KY_BUILD_DIR:-$root/build}"

sandbox="$(mktemp -d /tmp/ky-tests.XXXXXX)"
trap 'rm -rf "$sandbox"' EXIT
mkdir -m 700 "$sandbox/runtime" "$sandbox/home"

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$sandbox/runtime"
export HOME="$sandbox/home"
export KY_BUILD_DIR="$build"

cd "$build"
start=$(date +%s)
set +e
# The keyring holds a default collection before any test writes to it: a
# keyring without one asks for a new one's password in a prompt.
dbus-run-session -- bash -c '
    echo -n ky-test-keyring | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    echo -n ky-test-keyring | /usr/bin/python3 "$0" >/dev/null || exit 1
    ctest --output-on-failure -j "$(nproc)" "$@"
' "$root/scripts/keyring-default.py" "$@"
status=$?
set -e
# A test that could not reach a real peer skips instead of failing: name them,
# so a green run that skipped is seen.
skipped="$(grep -h '^SKIP   :' Testing/Temporary/LastTest.log 2>/dev/null || true)"
if [[ -n "$skipped" ]]; then
    echo "Skipped test functions:"
    echo "$skipped"
fi
echo "Tests took $(( $(date +%s) - start )) s"
exit $status
