#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
# Extra arguments go to ctest (e.g. -L common).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh" test
start=$(date +%s)
"$root/scripts/build.sh"
echo "Build took $(( $(date +%s) - start )) s"
exec "$root/scripts/run-tests.sh" "$@"
