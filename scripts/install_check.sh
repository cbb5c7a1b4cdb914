#!/usr/bin/env bash
# Builds the Debian package from a build folder, installs it with apt, runs the installed
# programs end to end from a copy of the installed station folder, then removes the package.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}

if [ "$(id -u)" -ne 0 ]; then
    echo "install check: needs root to install a package; skipped"
    exit 0
fi
if dpkg-query -W -f='${Status}' rigdx 2>/dev/null | grep -q "install ok installed"; then
    echo "install check: rigdx is already installed here; not touching it"
    exit 0
fi

rm -f "$dir"/rigdx_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls "$dir"/rigdx_*.deb)
echo "install check: $(basename "$deb"), depends: $(dpkg-deb -f "$deb" Depends)"
DEBIAN_FRONTEND=noninteractive apt-get install -y "./$deb" >/dev/null
status=0
/usr/bin/python3 tests/e2e/installed_check.py || status=$?
DEBIAN_FRONTEND=noninteractive apt-get remove -y --purge rigdx >/dev/null
exit $status
