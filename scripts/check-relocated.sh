#!/usr/bin/env bash
# Builds and runs tests from a copy of the checkout in a folder whose name
# holds a space, inside a folder only root may enter (mode 0700, as root's
# home is), under /var/tmp: the labs lay fresh folders over /tmp, /var and
# /opt, and must keep the checkout and its build tree visible wherever they
# lie, and the programs a test runs as the helper user must not be taken
# from a build tree that user cannot reach. Arguments: the test programs
# (default: one server-lab test and one that runs a program as the helper
# user). KY_RELOCATED_PARENT: where the closed folder goes (default /var/tmp).
# The copy is of the working tree (tracked and new files), and it goes at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
parent="${KY_RELOCATED_PARENT:-/var/tmp}"
tests=("$@")
[ ${#tests[@]} -gt 0 ] || tests=(tst_ikev2configurator tst_tun2socks)

closed="$(mktemp -d "$parent/ky-closed.XXXXXX")"
trap 'rm -rf "$closed"' EXIT
chmod 700 "$closed"
copy="$closed/ky relocated"
mkdir "$copy"
git -C "$root" ls-files -z --cached --others --exclude-standard |
    tar -C "$root" --null --files-from=- --ignore-failed-read -cf - 2>/dev/null | tar -C "$copy" -xf -

# The build folder sits where it does in a checkout, so the compiler cache
# finds the objects of the usual build.
export KY_BUILD_DIR="$copy/build"
export KY_DEBUG_INFO="${KY_DEBUG_INFO:-lines}"
start=$(date +%s)
KY_BUILD_TARGETS="${tests[*]}" "$copy/scripts/build.sh" >"$copy/build.log" 2>&1 || {
    tail -n 50 "$copy/build.log"
    exit 1
}
echo "Relocated build in \"$copy\" took $(( $(date +%s) - start )) s"
pattern="^($(IFS='|'; echo "${tests[*]}"))\$"
CI="${CI:-true}" "$copy/scripts/run-tests.sh" -R "$pattern"
