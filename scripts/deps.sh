#!/usr/bin/env bash
# Installs the Debian packages that are missing; does nothing when all are there.
# Usage: scripts/deps.sh [build|test|run|fuzz]... (build is always in; run:
# what the installed product needs beside it)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/packages.sh"

wanted=("${KY_BUILD_PACKAGES[@]}")
for set in "${@:-build}"; do
    case "$set" in
        build) ;;
        test) wanted+=("${KY_TEST_PACKAGES[@]}") ;;
        run) wanted+=("${KY_RUN_PACKAGES[@]}") ;;
        fuzz) wanted+=("${KY_FUZZ_PACKAGES[@]}") ;;
        *) echo "deps.sh: unknown package set '$set' (build, test, run or fuzz)" >&2; exit 2 ;;
    esac
done

# One query for all of them: a package dpkg does not know is missing too.
declare -A installed=()
while read -r pkg status; do
    [[ "$status" == "install ok installed" ]] && installed["${pkg%%:*}"]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for pkg in "${wanted[@]}"; do
    [[ -n "${installed[$pkg]:-}" ]] || missing+=("$pkg")
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # Servers the tests start themselves (nginx, dnsmasq...) must not come up
    # as system services when installed: a policy that refuses every start is
    # put in place for the install when the machine has none.
    if [[ ! -e /usr/sbin/policy-rc.d ]]; then
        printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
        chmod 755 /usr/sbin/policy-rc.d
        trap 'rm -f /usr/sbin/policy-rc.d' EXIT
    fi
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
