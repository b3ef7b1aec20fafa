#!/usr/bin/env bash
# Builds fuzz targets with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/ and runs them for a while,
# starting from the committed corpus, with leak detection.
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
#   --run-only    fuzzes, merges or replays what an earlier --build-only
#                 built, building nothing (a build can then hold a lock
#                 that the fuzzing does not)
#   --merge       then copies into tests/fuzz/corpus/<target>/ the inputs that
#                 reach coverage the committed corpus does not (-merge=1)
#   --minimize    instead of fuzzing, keeps of the committed corpus the
#                 fewest inputs that reach every edge it reaches (-merge=1
#                 into an empty folder, hit counts left out); named inputs
#                 (seeds, reproducers) all stay
# The packages are checked once per run, not at all when the caller checked
# them (KY_DEPS_CHECKED=1, as scripts/test.sh does).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
usage="usage: scripts/fuzz.sh [--build-only|--run-only] [--replay|--minimize] [--merge] <target|all> [seconds] [jobs]"
build_only=0
run_only=0
replay=0
merge=0
minimize=0
while [[ "${1:-}" == --* ]]; do
    case "$1" in
        --build-only) build_only=1 ;;
        --run-only) run_only=1 ;;
        --replay) replay=1 ;;
        --merge) merge=1 ;;
        --minimize) minimize=1 ;;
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
        remote_objects_gate | process_pipe_gate | ikev2_request) return 0 ;;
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

if ((!run_only)); then
    [[ "${KY_DEPS_CHECKED:-}" == 1 ]] || "$root/scripts/deps.sh" build fuzz
    source "$root/scripts/ccache-env.sh" "$root"
    # Light optimisation and line tables only: the build stays cheap, reports
    # still name lines. Undefined behaviour ends the run as a crash does.
    flags="-O1 -gline-tables-only -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
    flags+=" -fno-omit-frame-pointer"
    # A build folder made with other flags is configured again.
    if ! grep -qxF "CMAKE_CXX_FLAGS:STRING=$flags" "$build/CMakeCache.txt" 2>/dev/null; then
        CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
            -DCMAKE_BUILD_TYPE=None \
            -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
            -DCMAKE_CXX_FLAGS="$flags" \
            -DKY_BUILD_TESTS=ON -DKY_FUZZ_LIBFUZZER=ON >/dev/null
    fi
    # Every target that can be built is, so one run names all that cannot.
    cmake --build "$build" -j "${KY_BUILD_JOBS:-3}" --target "${targets[@]/#/fuzz_}" -- -k 0
    ((build_only)) && exit 0
fi
# A report names the lines of each frame; leaks are looked for at every
# input's end and at the run's.
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

export QT_QPA_PLATFORM=offscreen
if ((replay)); then
    # Every committed input once (-runs=0 runs the corpus and stops): a
    # target that crashes, leaks, reaches undefined behaviour, overruns
    # memory or hangs on one fails.
    failed=()
    for name in "${targets[@]}"; do
        if ! (cd "$build" && run_target "$name" "$build/tests/fuzz/fuzz_$name" -runs=0 -timeout=30 -rss_limit_mb=2048 \
            -max_len="$(max_len "$name")" "$root/tests/fuzz/corpus/$name" >"$build/replay-$name.log" 2>&1); then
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
if ((minimize)); then
    # The inputs fuzzing found are named by their SHA-1; the others were
    # written by hand and stay whatever their coverage. An input that only
    # runs an edge more often than others adds nothing to a replay.
    for name in "${targets[@]}"; do
        seeds="$root/tests/fuzz/corpus/$name"
        kept="$build/minimized/$name"
        rm -rf "$kept"
        mkdir -p "$kept"
        find "$seeds" -maxdepth 1 -type f -regextype posix-extended ! -regex '.*/[0-9a-f]{40}' -exec cp -t "$kept" {} +
        run_target "$name" "$build/tests/fuzz/fuzz_$name" -merge=1 -use_counters=0 -max_len="$(max_len "$name")" \
            -timeout=30 -rss_limit_mb=2048 "$kept" "$seeds" >"$build/minimize-$name.log" 2>&1 \
            || { tail -n 30 "$build/minimize-$name.log" >&2; exit 1; }
        before=$(find "$seeds" -maxdepth 1 -type f | wc -l)
        find "$seeds" -maxdepth 1 -type f -delete
        cp -t "$seeds" "$kept"/*
        echo "fuzz.sh: $name keeps $(find "$seeds" -maxdepth 1 -type f | wc -l) of $before inputs"
    done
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
    # With jobs, libFuzzer writes each job's log to fuzz-<n>.log in the
    # working folder. A finding ends the run, not the merge or the next target.
    (cd "$logs" && run_target "$name" "$program" "$work" "$seeds" "${parallel[@]}" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$(max_len "$name")" \
        -print_final_stats=1 -artifact_prefix="$findings/" 2>&1 | tee "$build/fuzz-$name.log") \
        || found+=("$name")
    if ((merge)); then
        run_target "$name" "$program" -merge=1 -max_len="$(max_len "$name")" -timeout=10 -rss_limit_mb=2048 \
            "$seeds" "$work" 2>&1 | grep -E '^MERGE-OUTER: [0-9]+ new files' || true
    fi
done
if ((${#found[@]})); then
    echo "Findings of ${found[*]} in $build/findings/" >&2
    exit 1
fi
