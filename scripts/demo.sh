#!/usr/bin/env bash
# The demo: rigdx in a copy of the ready station folder, with the simulated transceiver behind
# COM1. Usage: scripts/demo.sh [BUILD_DIR] [FOLDER]  (BUILD_DIR defaults to build; FOLDER to a
# new temporary folder; files already in FOLDER are kept, never overwritten).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
if [ -d "$build" ]; then
    build=$(cd "$build" && pwd)
else
    build=$repo/$build
fi
rigdx=$build/app/rigdx
sim=$build/sim/rigdx-sim
for program in "$rigdx" "$sim"; do
    if [ ! -x "$program" ]; then
        echo "demo: $program is missing; build first (scripts/build.sh $build)" >&2
        exit 1
    fi
done

if [ $# -ge 2 ]; then
    folder=$2
    mkdir -p "$folder"
else
    folder=$(mktemp -d "${TMPDIR:-/tmp}/rigdx-demo.XXXXXX")
fi
folder=$(cd "$folder" && pwd)

# The station files only, not the sources the pictures are built from.
copied=0
for name in RIGDX.PIF RIGDX.DIR SC1CRDX.SCR SC1MRDX.SCR SC2CRDX.SCR SC2MRDX.SCR; do
    if [ -f "$repo/station/$name" ]; then
        cp -n "$repo/station/$name" "$folder/$name"
        copied=$((copied + 1))
    fi
done
[ "$copied" -gt 0 ] || echo "demo: station/ holds no station files yet; rigdx may stop at start" >&2
# The rig shared on loopback for Hamlib clients, unless the folder has options of its own.
[ -e "$folder/RIGDX.INI" ] || printf 'share = 127.0.0.1:4532\n' > "$folder/RIGDX.INI"

log=$folder/rigdx-sim.log
panel=$folder/panel
sim_pid=""

# shellcheck disable=SC2317  # reached through the traps
stop_sim() {
    trap - EXIT INT TERM HUP
    if [ -n "$sim_pid" ]; then
        kill -TERM "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    # The simulator removes its own link; one left by a crash goes too, but only a link.
    [ -L "$folder/COM1" ] && rm -f "$folder/COM1"
    [ -p "$panel" ] && rm -f "$panel"
    exec 3>&-
    echo "demo: folder $folder kept; the simulator's log is $log"
}
trap stop_sim EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Front-panel actions reach the simulator through a named pipe held open here, so writers
# coming and going never end its input: echo 'dial 7100.00' > "$panel"
rm -f "$panel"
mkfifo "$panel"
exec 3<>"$panel"

# Transceive on: the simulated rig reports its dial and mode keys, and the status line follows.
"$sim" --folder "$folder" --port 1 --transceive <&3 >"$log" 2>&1 &
sim_pid=$!

for _ in $(seq 100); do
    grep -q ' ready COM1' "$log" 2>/dev/null && break
    if ! kill -0 "$sim_pid" 2>/dev/null; then
        echo "demo: the simulator did not start:" >&2
        cat "$log" >&2
        exit 1
    fi
    sleep 0.05
done
grep -q ' ready COM1' "$log" || { echo "demo: the simulator did not get ready" >&2; exit 1; }

echo "demo: station folder $folder, simulated rig on COM1"
echo "demo: from another terminal: echo 'dial 14255.00' > $panel   (or mode USB, vfo B, status)"
echo "demo: the rig is shared on 127.0.0.1:4532: rigctl -m 2 -r 127.0.0.1:4532 f"
status=0
(cd "$folder" && exec "$rigdx" 3>&-) || status=$?
exit "$status"
