#!/usr/bin/env bash
# Builds fuzz targets with clang, libFuzzer and AddressSanitizer in
# build-fuzz/ and runs them for a while, starting from the committed corpus.
# New inputs go to build-fuzz/corpus/<target>/, findings to
# build-fuzz/findings/<target>/.
# Usage: scripts/fuzz.sh [--build-only|--replay] [--merge] <target|all> [seconds] [jobs]
#   all           every target of tests/fuzz/CMakeLists.txt, one after another
#   seconds       fuzzing time of each target (default 60)
#   jobs          fuzzing processes side by side (libFuzzer -jobs and -workers,
#                 default 1); KY_BUILD_JOBS sets the build's parallelism
#   --build-only  builds and stops
#   --replay      builds, then runs each target once over its committed
#                 corpus instead of fuzzing (what CI does: scripts/test.sh)
#   --merge       then copies into tests/fuzz/corpus/<target>/ the inputs that
#                 reach coverage the committed corpus does not (-merge=1)
# The packages are checked once per run, not at all when the caller checked
# them (KY_DEPS_CHECKED=1, as scripts/test.sh does).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
usage="usage: scripts/fuzz.sh [--build-only|--replay] [--merge] <target|all> [seconds] [jobs]"
build_only=0
replay=0
merge=0
while [[ "${1:-}" == --* ]]; do
    case "$1" in
        --build-only) build_only=1 ;;
        --replay) replay=1 ;;
        --merge) merge=1 ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
    shift
done
target="${1:?$usage}"
seconds="${2:-60}"
jobs="${3:-1}"
build="$(realpath -m "${KY_FUZZ_BUILD_DIR:-$root/build-fuzz}")"

targets=()
if [[ "$target" == all ]]; then
    read -r -a targets <<<"$(sed -n '/^set(ky_fuzz_targets/,/)/p' "$root/tests/fuzz/CMakeLists.txt" \
        | sed 's/set(ky_fuzz_targets//; s/)//' | tr -s ' \n' ' ')"
else
    targets=("$target")
fi

# The longest input a target is given (libFuzzer -max_len). Longer inputs
# only make a target slower where its parser reads no further: a key inflates
# its payload in full before anything refuses it.
max_len() {
    case "$1" in
        vpnkey | import_qr | qr_series) echo 16384 ;;
        tun_packet | netlink_message | route_messages | vici_packet) echo 4096 ;;
        *) echo 65536 ;;
    esac
}

# A target whose inputs forge sizes (a length or count of what is not
# there) runs so that a forged size shows as what the code under test does
# with it, not as libFuzzer's own stop at a large malloc: the allocator
# answers a request it cannot serve with null, and the malloc limit lies
# above the largest size its corpus forges (a list of 0xFFFFFFF0 entries,
# 128 GiB as Qt would reserve it); the RSS limit still holds.
forged_sizes() {
    case "$1" in
        remote_objects_gate | ikev2_request) return 0 ;;
        *) return 1 ;;
    esac
}
# Runs a target's program with what forged_sizes asks for.
run_target() {
    local name="$1"
    shift
    if forged_sizes "$name"; then
        ASAN_OPTIONS="allocator_may_return_null=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}" "$@" -malloc_limit_mb=262144
    else
        "$@"
    fi
}

[[ "${KY_DEPS_CHECKED:-}" == 1 ]] || "$root/scripts/deps.sh" build fuzz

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
# Every target that can be built is, so one run names all that cannot.
cmake --build "$build" -j "${KY_BUILD_JOBS:-3}" --target "${targets[@]/#/fuzz_}" -- -k 0
((build_only)) && exit 0

export QT_QPA_PLATFORM=offscreen
if ((replay)); then
    # Every committed input once (-runs=0 runs the corpus and stops): a
    # target that crashes, leaks past AddressSanitizer or hangs on one fails.
    failed=()
    for name in "${targets[@]}"; do
        if ! (cd "$build" && run_target "$name" "$build/tests/fuzz/fuzz_$name" -runs=0 -timeout=30 -rss_limit_mb=2048 \
            -max_len="$(max_len "$name")" -detect_leaks=0 "$root/tests/fuzz/corpus/$name" >"$build/replay-$name.log" 2>&1); then
            tail -n 30 "$build/replay-$name.log" >&2
            failed+=("$name")
        fi
    done
    if ((${#failed[@]})); then
        echo "fuzz.sh: the libFuzzer builds of ${failed[*]} failed on their corpus (logs: $build/replay-<target>.log)" >&2
        exit 1
    fi
    echo "fuzz.sh: ${#targets[@]} libFuzzer target(s) ran their corpus"
    exit 0
fi
found=()
for name in "${targets[@]}"; do
    program="$build/tests/fuzz/fuzz_$name"
    seeds="$root/tests/fuzz/corpus/$name"
    work="$build/corpus/$name"
    findings="$build/findings/$name"
    logs="$build/logs/$name"
    mkdir -p "$work" "$findings" "$logs"
    parallel=()
    ((jobs > 1)) && parallel=(-jobs="$jobs" -workers="$jobs")
    # Leak checks stay off: Qt keeps process-wide caches that read as leaks.
    # With jobs, libFuzzer writes each job's log to fuzz-<n>.log in the
    # working folder. A finding ends the run, not the merge or the next target.
    (cd "$logs" && run_target "$name" "$program" "$work" "$seeds" "${parallel[@]}" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$(max_len "$name")" \
        -detect_leaks=0 -print_final_stats=1 -artifact_prefix="$findings/" 2>&1 | tee "$build/fuzz-$name.log") \
        || found+=("$name")
    if ((merge)); then
        run_target "$name" "$program" -merge=1 -max_len="$(max_len "$name")" -timeout=10 -rss_limit_mb=2048 -detect_leaks=0 \
            "$seeds" "$work" 2>&1 | grep -E '^MERGE-OUTER: [0-9]+ new files' || true
    fi
done
if ((${#found[@]})); then
    echo "Findings of ${found[*]} in $build/findings/" >&2
    exit 1
fi
