#!/usr/bin/env bash
# Everything from a fresh clone: install what is missing, check the formatting, build with
# warnings as errors, run every test once normally and once under AddressSanitizer and
# UndefinedBehaviorSanitizer, build as packagers do (Release, and Debian's flags) and check the
# Debian package, then run each fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh

jobs=$(nproc)
fuzz_seconds=${RIGDX_FUZZ_SECONDS:-15}

echo "== format"
mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h')
if ! clang-format --dry-run --Werror "${sources[@]}"; then
    echo "format: run clang-format -i on the files above" >&2
    exit 1
fi

# A decimal-comma locale for the test that the program's numbers never follow it.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && command -v localedef >/dev/null; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || true
fi

echo "== build and test"
bash scripts/build.sh build
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300)

echo "== clang-tidy"
mapfile -t units < <(git ls-files 'console/*.cpp' 'civ/*.cpp' 'records/*.cpp' 'serial/*.cpp' \
    'app/*.cpp' 'share/*.cpp' 'shell/*.cpp' 'link/*.cpp' 'commands/*.cpp' 'directory/*.cpp' 'terminal/*.cpp' \
    'platform/*.cpp' 'sim/*.cpp' 'tools/*.cpp' 'doctor/*.cpp')
printf '%s\n' "${units[@]}" | xargs -P "$jobs" -n 4 clang-tidy -p build --quiet 2>/dev/null

# Built to be clean, not run again: the tests ran above. Debian's build also builds the tests,
# as a package build that runs them would.
echo "== packager builds: Release (-O3, with tests and benchmarks), and Debian's flags"
bash scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release
deb=$(bash scripts/package.sh build-deb -DRIGDX_WERROR=ON -DRIGDX_TESTS=ON)

echo "== lintian: no error or warning on the package"
lintian --fail-on error,warning --display-info "$deb"

echo "== install check: the package unpacked into a temporary root and run from there"
bash scripts/install_check.sh "$deb"

echo "== address and undefined-behaviour sanitizers"
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DRIGDX_SANITIZE=ON -DRIGDX_BENCH=OFF
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$jobs" --timeout 600)

echo "== fuzz targets"
CXX=clang++ bash scripts/build.sh build-fuzz -DRIGDX_FUZZ=ON -DRIGDX_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
    -DRIGDX_SANITIZE=ON
for target in build-fuzz/tests/*_fuzz; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus=tests/fuzz/corpus/$name
    work=$(mktemp -d)
    cp -r "$corpus"/. "$work"/ 2>/dev/null || true
    echo "-- $name (${fuzz_seconds}s)"
    "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$work" 2>&1 | tail -n 2
    rm -rf "$work"
done

echo "== all checks passed"
