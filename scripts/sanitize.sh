#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitize/ and runs the suite there; every report fails its test and is
# printed at the end. Extra arguments go to ctest (e.g. -R tst_utils).
# KY_SANITIZE_TARGETS: build only these targets (space separated).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KY_SANITIZE_BUILD_DIR:-$root/build-sanitize}"

"$root/scripts/deps.sh" test
KY_BUILD_DIR="$build" KY_SANITIZERS="address;undefined" KY_DEBUG_INFO="${KY_DEBUG_INFO:-lines}" \
    KY_BUILD_TARGETS="${KY_SANITIZE_TARGETS:-}" "$root/scripts/build.sh"

reports="$(mktemp -d /tmp/ky-sanitize.XXXXXX)"
trap 'rm -rf "$reports"' EXIT
# Reports go to files, not to the programs' error output that tests read;
# the first one ends its program, so the test fails.
common="halt_on_error=1:log_path=$reports/report:print_summary=1"
export ASAN_OPTIONS="$common:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitize/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="$common:print_stacktrace=1:report_error_type=1:suppressions=$root/scripts/sanitize/ubsan.supp"

set +e
KY_BUILD_DIR="$build" "$root/scripts/run-tests.sh" "$@"
status=$?
set -e
shopt -s nullglob
found=("$reports"/report.*)
if ((${#found[@]})); then
    echo "Sanitizer reports (${#found[@]}):"
    for report in "${found[@]}"; do
        echo "== $(basename "$report")"
        cat "$report"
    done
    status=1
else
    echo "No sanitizer reports."
fi
exit $status
