#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
# Extra arguments go to ctest (e.g. -L common).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh" test
# A cold CI build needs back traces, not full debug information; line tables
# keep the compile noticeably shorter.
if [ -n "${CI:-}" ]; then export KY_DEBUG_INFO="${KY_DEBUG_INFO:-lines}"; fi
start=$(date +%s)
"$root/scripts/build.sh"
echo "Build took $(( $(date +%s) - start )) s"
exec "$root/scripts/run-tests.sh" "$@"
