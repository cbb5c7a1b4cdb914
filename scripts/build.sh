#!/usr/bin/env bash
# Configures and builds rigdx in a build folder (default: build), warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIGDX_WERROR=ON "$@" >/dev/null
ninja -C "$dir"
