#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build, run and test rigdx. Safe to run again:
# it asks apt only for packages that are missing.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang libclang-rt-14-dev clang-format clang-tidy
    libncurses-dev libasound2-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    python3 python3-pyte dpkg-dev locales
    lintian
    libhamlib-utils
    ser2net
    iproute2
    fldigi xvfb xauth
    wfview flrig
    js8call
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
    echo "bootstrap: installing ${missing[*]}"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
