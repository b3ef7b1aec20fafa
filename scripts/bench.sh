#!/usr/bin/env bash
# Builds Release into build-release/ and runs every benchmark program
# (bench_*), printing one line per figure: program, function[:row], time.
# Extra arguments are a regular expression that selects benchmark programs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KY_BENCH_BUILD_DIR:-$root/build-release}"
filter="${1:-.}"

"$root/scripts/deps.sh" test
KY_BUILD_TYPE=Release KY_BUILD_DIR="$build" KY_BUILD_TARGETS="${KY_BENCH_TARGETS:-}" "$root/scripts/build.sh"

sandbox="$(mktemp -d /tmp/ky-bench.XXXXXX)"
trap 'rm -rf "$sandbox"' EXIT
mkdir -m 700 "$sandbox/runtime" "$sandbox/home"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$sandbox/runtime" HOME="$sandbox/home"
# The largest inputs, which the normal suite leaves out.
export KY_BENCH_FULL=1
# Benchmarks that read files kept beside the tests find them as under CTest.
export KY_SOURCE_DIR="$root"

mapfile -t programs < <(find "$build/tests" -type f -executable -name 'bench_*' | grep -E "$filter" | sort)
status=0
for program in "${programs[@]}"; do
    name="$(basename "$program")"
    # One line per figure, whichever way the program reports it: Qt Test's
    # "RESULT : Class::function():"row":" with the figure on the next line,
    # a message the benchmark logs (QINFO), or a "FIGURE:" line it prints.
    if ! (cd "$(dirname "$program")" && "$program" >"$sandbox/$name.txt" 2>&1); then
        echo "$name: FAILED"
        status=1
    fi
    awk -v name="$name" '
        /^RESULT : / { sub(/^RESULT : ([A-Za-z0-9_]+::)+/, ""); sub(/:$/, ""); what = $0; next }
        what != "" && /per iteration/ { sub(/^ +/, ""); printf "%s %s: %s\n", name, what, $0; what = ""; next }
        /FIGURE: / { sub(/^.*FIGURE: /, ""); printf "%s %s\n", name, $0; next }
        /^QINFO +: / { sub(/^QINFO +: ([A-Za-z0-9_]+::)+/, ""); printf "%s %s\n", name, $0 }
    ' "$sandbox/$name.txt"
done
exit $status
