#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh" build
# The product: no tests, no developer probes or acceptance options.
KY_BUILD_TESTS=OFF KY_ACCEPTANCE_HOOKS=OFF KY_BUILD_DIR="$root/build-app" "$root/scripts/build.sh"
app="$root/build-app/bin/KestrelYard"
if [[ -x "$app" ]]; then
    exec "$app" "$@"
fi
echo "The client program is not built yet; the libraries built in build-app/ are what exists so far."
