#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite; under CI
# then also builds every fuzz target with clang and libFuzzer (build-fuzz/)
# and runs each over its committed corpus.
# Extra arguments go to ctest (e.g. -L common).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh" test fuzz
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
[ -n "${CI:-}" ] || exec "$root/scripts/run-tests.sh" "$@"
status=0
"$root/scripts/run-tests.sh" "$@" || status=$?
# The suite's replay program runs the fuzz targets' code built with gcc; this
# links each target with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer and looks for leaks, as fuzzing does.
start=$(date +%s)
KY_DEPS_CHECKED=1 KY_BUILD_JOBS="${KY_BUILD_JOBS:-$(nproc)}" "$root/scripts/fuzz.sh" --replay all || status=1
echo "Fuzz build and corpus replay took $(( $(date +%s) - start )) s"
exit $status
