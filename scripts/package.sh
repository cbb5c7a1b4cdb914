#!/usr/bin/env bash
# Builds rigdx the way a Debian package build does and makes the .deb from it with CPack.
# Usage: scripts/package.sh [BUILD_DIR] [CMAKE_OPTION...]   (BUILD_DIR defaults to build-deb)
#
# The flags come from dpkg-buildflags with every hardening feature (fortify, stack protector,
# relro, bindnow, PIE), as debhelper passes them: CPPFLAGS joined to CXXFLAGS, the build type
# None so that CMake adds no optimisation flags of its own. Only the programs are built unless
# -DRIGDX_TESTS=ON is given; the benchmarks never. The path of the .deb is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-deb}
shift || true

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS

# CMake takes the flags only when it writes a new cache; objects built with others are rebuilt.
rm -f "$dir/CMakeCache.txt" "$dir"/rigdx_*.deb
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
    -DRIGDX_TESTS=OFF -DRIGDX_BENCH=OFF \
    "$@" >/dev/null
ninja -C "$dir" >/dev/null
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$PWD/$dir"/rigdx_*.deb
