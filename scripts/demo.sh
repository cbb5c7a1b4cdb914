#!/usr/bin/env bash
# The demo: rigdx in a copy of the ready station folder, with the simulated transceiver behind
# COM1. Usage: scripts/demo.sh [BUILD_DIR] [FOLDER]  (BUILD_DIR defaults to build; FOLDER to a
# new temporary folder; files already in FOLDER are kept, never overwritten). Without a RIGDX.INI
# of the folder's own, the rig is shared on 127.0.0.1:4532, or the next free port when another
# program has that one; the address printed is read from the RIGDX.INI in use.
#
# The simulator's front panel is the named pipe FOLDER/panel and its log FOLDER/rigdx-sim.log.
# The hint that says so is shown before rigdx takes the terminal (on a terminal the demo waits
# for Enter); inside tmux a pane below takes front-panel actions while rigdx runs.
set -euo pipefail

# The tmux pane: front-panel actions typed here go to the pipe, the simulator's answers show.
if [ "${1:-}" = "--panel-pane" ]; then
    panel=$2
    log=$3
    echo "Front panel of the simulated rig: dial KHZ, mode NAME, vfo A|B, memory N,"
    echo "silent on|off, echo on|off, status. Then R in rigdx reads the rig. Ctrl-D closes."
    tail -n 0 -F "$log" 2>/dev/null | grep --line-buffered ' panel ' &
    while IFS= read -r -e -p "panel> " action; do
        [ -p "$panel" ] || break
        printf '%s\n' "$action" >"$panel"
    done
    exit 0
fi

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
if [ -d "$build" ]; then
    build=$(cd "$build" && pwd)
else
    build=$repo/$build
fi
rigdx=$build/app/rigdx
[ -x "$rigdx" ] || rigdx=$build/platform/rigdx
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
# True when a program listens on PORT (rigctld often has 4532, its own default), on loopback or
# on every address. ss asks the kernel without connecting; without ss a connection is tried, and
# one that hangs (a listener that accepts nothing) counts as taken too.
port_taken() {
    if command -v ss >/dev/null; then
        [ -n "$(ss -Hltn "sport = :$1" 2>/dev/null)" ]
        return
    fi
    local status=0
    # shellcheck disable=SC2016  # expanded by the inner bash, from its own $1
    timeout 2 bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$1"' _ "$1" 2>/dev/null || status=$?
    [ "$status" -eq 0 ] || [ "$status" -eq 124 ]
}

# Hamlib's usual 4532 when it is free, else the next free one above it.
free_share_port() {
    local port
    for port in $(seq 4532 4731); do
        port_taken "$port" || { echo "$port"; return 0; }
    done
    echo "demo: no free port for the shared rig in 4532-4731" >&2
    return 1
}

# The share address of the folder's RIGDX.INI (its value as written), empty when it has none.
share_of() {
    sed -n 's/^[[:space:]]*share[[:space:]]*=[[:space:]]*\([^[:space:]#]*\).*/\1/p' "$1" | head -n 1
}

# The rig shared on loopback for Hamlib clients, unless the folder has options of its own.
if [ ! -e "$folder/RIGDX.INI" ]; then
    share_port=$(free_share_port)
    printf 'share = 127.0.0.1:%s\n' "$share_port" > "$folder/RIGDX.INI"
fi
share=$(share_of "$folder/RIGDX.INI" 2>/dev/null || true)

log=$folder/rigdx-sim.log
panel=$folder/panel
sim_pid=""
pane=""

# shellcheck disable=SC2317  # reached through the traps
stop_sim() {
    trap - EXIT INT TERM HUP
    [ -n "$pane" ] && { tmux kill-pane -t "$pane" 2>/dev/null || true; }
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
echo "demo: the rig's front panel is a named pipe; from another terminal:"
echo "demo:     echo 'dial 14255.00' > $panel"
echo "demo: (or mode USB, vfo B, silent on, status); with transceive on the status line follows."
if [ -n "$share" ]; then
    echo "demo: the rig is shared on $share: rigctl -m 2 -r $share f"
else
    echo "demo: the rig is not shared: $folder/RIGDX.INI has no share line"
fi
echo "demo: the simulator's log, every frame and its answers: $log"
# Inside tmux, a pane of 8 rows below, when rigdx keeps its 25 rows above it.
if [ -n "${TMUX:-}" ] && command -v tmux >/dev/null &&
    [ "$(tmux display-message -p '#{pane_height}' 2>/dev/null || echo 0)" -ge 34 ]; then
    pane=$(tmux split-window -d -v -l 8 -P -F '#{pane_id}' \
        bash "$repo/scripts/demo.sh" --panel-pane "$panel" "$log" 2>/dev/null) || pane=""
    [ -n "$pane" ] && echo "demo: the tmux pane below takes front-panel actions as well."
fi
echo "demo: leave rigdx with E, then Y."
if [ -t 0 ] && [ -t 1 ]; then
    printf 'demo: press Enter to start rigdx '
    read -r _
fi
status=0
(cd "$folder" && exec "$rigdx" 3>&-) || status=$?
exit "$status"
