#!/usr/bin/env bash
# Checks the Debian package without installing it: apt's simulation says whether its Depends
# can be met here, the package is unpacked into a temporary root, and the programs are run
# from there end to end, from a copy of the station folder it carries. Nothing on the machine
# changes, so any user may run it and two runs side by side do not meet.
# Usage: scripts/install_check.sh [PACKAGE.deb]   (default: the one scripts/package.sh makes)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ge 1 ]; then
    deb=$1
else
    deb=$(bash scripts/package.sh)
fi
deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")
echo "install check: $(basename "$deb"), depends: $(dpkg-deb -f "$deb" Depends)"

# The simulation resolves the package's Depends against what is installed and available; it
# changes nothing, and without the lock it never waits for (or holds up) another apt.
if ! simulation=$(apt-get -s -o Debug::NoLocking=1 install "$deb" 2>&1); then
    echo "$simulation" >&2
    echo "install check: apt cannot meet the package's Depends" >&2
    exit 1
fi
if grep -q '^Inst ' <<<"$simulation"; then
    echo "install check: apt would install: $(grep '^Inst ' <<<"$simulation" | cut -d' ' -f2 | tr '\n' ' ')"
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/rigdx-install-check.XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
RIGDX_PREFIX=$root/usr RIGDX_VERSION=$(dpkg-deb -f "$deb" Version) PYTHONDONTWRITEBYTECODE=1 \
    /usr/bin/python3 tests/e2e/installed_check.py
