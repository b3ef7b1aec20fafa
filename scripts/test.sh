#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
# Extra arguments go to ctest (e.g. -L common).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh" test
# A cold CI build needs back traces, not full debug information; line tables
# keep the compile noticeably shorter. CI also compiles each library's sources
# in batches, which halves the CPU time of the library objects; developers'
# per-file builds still catch a source that misses an include.
if [ -n "${CI:-}" ]; then
    export KY_DEBUG_INFO="${KY_DEBUG_INFO:-lines}"
    export KY_UNITY_BUILD="${KY_UNITY_BUILD:-ON}"
fi
start=$(date +%s)
"$root/scripts/build.sh"
echo "Build took $(( $(date +%s) - start )) s"
exec "$root/scripts/run-tests.sh" "$@"
