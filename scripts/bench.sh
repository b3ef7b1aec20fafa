#!/usr/bin/env bash
# Runs the benchmark programs (bench_*) from a Release build in
# build-release/, printing one line per figure: program, function[:row],
# figure. Each program is built (with only what it needs) right before it
# runs, and no build runs beside a measurement. The programs that need the
# fewest build steps go first (the commands Ninja lists for each, built or
# not), so the first figure comes after the smallest build, not after the
# libraries of the largest. Programs run as CTest runs them (environment,
# launcher, the private D-Bus session and keyring of run-tests.sh), with the
# largest inputs.
#
# Argument: a regular expression that selects benchmark programs (all when
# none). Settings:
#   KY_BENCH_BUILD_DIR  the Release build folder (build-release/)
#   KY_BENCH_TARGETS    targets built before the first program ("all" builds everything)
#   KY_BENCH_FULL       set to nothing for the suite's small inputs
#   KY_BUILD_JOBS       compile jobs (all cores)
#   KY_BUILD_LOCK       a lock file every build step waits for (flock), on a
#                       machine whose builds take turns
# Each program's whole output is kept in <build>/bench-logs/<program>.txt; a
# program that fails names each measurement that failed and why.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KY_BENCH_BUILD_DIR:-$root/build-release}"
filter="${1:-.}"

"$root/scripts/deps.sh" test
KY_BUILD_TYPE=Release KY_BUILD_DIR="$build" "$root/scripts/build.sh" --configure-only
source "$root/scripts/ccache-env.sh" "$root"
build_release() {
    local targets=()
    for target in "$@"; do targets+=(--target "$target"); done
    if [ -n "${KY_BUILD_LOCK:-}" ]; then
        flock "$KY_BUILD_LOCK" cmake --build "$build" -j "${KY_BUILD_JOBS:-$(nproc)}" "${targets[@]}"
    else
        cmake --build "$build" -j "${KY_BUILD_JOBS:-$(nproc)}" "${targets[@]}"
    fi
}
# The build steps a target needs from nothing: its own and its libraries'.
steps_to_build() {
    ninja -C "$build" -t commands "$1" 2>/dev/null | wc -l
}
[ -z "${KY_BENCH_TARGETS:-}" ] || build_release $KY_BENCH_TARGETS

# The largest inputs, which the normal suite leaves out.
export KY_BENCH_FULL="${KY_BENCH_FULL-1}"
[ -n "$KY_BENCH_FULL" ] || unset KY_BENCH_FULL

mapfile -t selected < <(cd "$build" && ctest -N | sed -n 's/^ *Test *#[0-9]*: \(bench_[A-Za-z0-9_]*\)$/\1/p' |
    grep -E -- "$filter" | sort)
[ ${#selected[@]} -gt 0 ] || { echo "no benchmark program matches '$filter'" >&2; exit 1; }
# Fewest build steps first; the name orders programs of equal need.
mapfile -t programs < <(for name in "${selected[@]}"; do printf '%s %s\n' "$(steps_to_build "$name")" "$name"; done |
    sort -k1,1n -k2,2 | cut -d' ' -f2)
logs="$build/bench-logs"
mkdir -p "$logs"
status=0
for name in "${programs[@]}"; do
    if ! build_release "$name" >"$logs/$name.build.txt" 2>&1; then
        echo "$name: BUILD FAILED (see $logs/$name.build.txt)"
        status=1
        continue
    fi
    # One line per figure, whichever way the program reports it: Qt Test's
    # "RESULT : Class::function():"row":" with the figure on the next line,
    # a message the benchmark logs (QINFO), or a "FIGURE:" line it prints;
    # and each function that skipped, with its reason.
    if ! KY_BUILD_DIR="$build" "$root/scripts/run-tests.sh" -V -R "^$name\$" >"$logs/$name.txt" 2>&1; then
        echo "$name: FAILED (see $logs/$name.txt)"
        # Which measurement failed, in Qt Test's words (function, row, check).
        sed -E 's/^[0-9]+: //' "$logs/$name.txt" | sed -n -E 's/^FAIL! +: ([A-Za-z0-9_]+::)+/    /p'
        status=1
    fi
    sed -E 's/^[0-9]+: //' "$logs/$name.txt" | awk -v name="$name" '
        /^RESULT : / { sub(/^RESULT : ([A-Za-z0-9_]+::)+/, ""); sub(/:$/, ""); what = $0; next }
        what != "" && /per iteration/ { sub(/^ +/, ""); printf "%s %s: %s\n", name, what, $0; what = ""; next }
        /FIGURE: / { sub(/^.*FIGURE: /, ""); printf "%s %s\n", name, $0; next }
        /^QINFO +: / { sub(/^QINFO +: ([A-Za-z0-9_]+::)+/, ""); printf "%s %s\n", name, $0; next }
        /^SKIP +: / { sub(/^SKIP +: ([A-Za-z0-9_]+::)+/, ""); printf "%s %s (skipped)\n", name, $0 }
    '
done
exit $status
