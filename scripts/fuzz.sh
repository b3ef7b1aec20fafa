#!/usr/bin/env bash
# Builds one fuzz target with clang, libFuzzer and AddressSanitizer in
# build-fuzz/ and runs it for a while, starting from the
# committed corpus. New inputs go to build-fuzz/corpus/<target>/, findings to
# build-fuzz/findings/<target>/.
# Usage: scripts/fuzz.sh <target> [seconds]   (targets: tests/fuzz/CMakeLists.txt)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="${1:?usage: scripts/fuzz.sh <target> [seconds]}"
seconds="${2:-60}"
build="${KY_FUZZ_BUILD_DIR:-$root/build-fuzz}"

"$root/scripts/deps.sh" build
"$root/scripts/deps.sh" fuzz

source "$root/scripts/ccache-env.sh" "$root"
# Light optimisation and line tables only: the build stays cheap, reports
# still name lines.
flags="-O1 -gline-tables-only -fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=None \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        -DCMAKE_CXX_FLAGS="$flags" \
        -DKY_BUILD_TESTS=ON -DKY_FUZZ_LIBFUZZER=ON >/dev/null
fi
cmake --build "$build" -j "${KY_FUZZ_JOBS:-3}" --target "fuzz_$target"

seeds="$root/tests/fuzz/corpus/$target"
work="$build/corpus/$target"
findings="$build/findings/$target"
mkdir -p "$work" "$findings"
export QT_QPA_PLATFORM=offscreen
# Leak checks stay off: Qt keeps process-wide caches that read as leaks.
"$build/tests/fuzz/fuzz_$target" "$work" "$seeds" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -detect_leaks=0 -print_final_stats=1 -artifact_prefix="$findings/" 2>&1 | tee "$build/fuzz-$target.log"
