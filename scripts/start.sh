#!/usr/bin/env bash
# Installs what is missing, builds the product and starts the client.
# Arguments go to the client (e.g. --import <key>).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh" build
# The product: no tests, no developer probes or acceptance options.
KY_BUILD_TESTS=OFF KY_ACCEPTANCE_HOOKS=OFF KY_BUILD_DIR="$root/build-app" "$root/scripts/build.sh"
app="$root/build-app/bin/KestrelYard"
if [[ ! -x "$app" ]]; then
    echo "The client program was not built: $app is missing." >&2
    exit 1
fi
# The window needs a display; a platform chosen by hand (offscreen, vnc...)
# is the user's own decision.
if [[ -z "${QT_QPA_PLATFORM:-}" && -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display: set DISPLAY (X11) or WAYLAND_DISPLAY to show the client's window," >&2
    echo "or run it under Xvfb, e.g. xvfb-run -a $0" >&2
    exit 1
fi
exec "$app" "$@"
