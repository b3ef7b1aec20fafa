#!/usr/bin/env bash
# Configures and builds the project into build/ (ccache, Ninja).
# --configure-only: configures and stops.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KY_BUILD_DIR:-$root/build}"
source "$root/scripts/ccache-env.sh" "$root"

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE="${KY_BUILD_TYPE:-Debug}" \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DKY_BUILD_TESTS="${KY_BUILD_TESTS:-ON}" \
    -DKY_ACCEPTANCE_HOOKS="${KY_ACCEPTANCE_HOOKS:-${KY_BUILD_TESTS:-ON}}" \
    -DKY_DEBUG_INFO="${KY_DEBUG_INFO:-split}" \
    -DKY_UNITY_BUILD="${KY_UNITY_BUILD:-OFF}" >/dev/null
[ "${1:-}" != --configure-only ] || exit 0
# KY_BUILD_TARGETS: only these targets (space separated); all when empty.
targets=()
for target in ${KY_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build" -j "${KY_BUILD_JOBS:-$(nproc)}" "${targets[@]}"
