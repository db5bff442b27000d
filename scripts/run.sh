#!/usr/bin/env bash
# Installs what the program needs, builds it and runs it. Without a display it runs on a
# virtual X screen for a few seconds and saves a screenshot of that desktop.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib.sh"
bash "$root/scripts/install-build-deps.sh"
build_project quillon quillon-station quillon_textures
bin="$root/build/bin"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

# A station on this computer (the program's default server), then the program against it.
start_program() {
    "$bin/quillon-station" --simulate >"$root/build/station.log" 2>&1 &
    pids+=($!)
    "$bin/quillon" &
    pids+=($!)
}

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    start_program
    echo "Quillon is running against quillon-station (log: build/station.log);"
    echo "press Esc on the label or Ctrl+C here to end it."
    wait "${pids[-1]}"
    exit 0
fi

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1024x600x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xsetroot -solid '#3a6ea5'
xcompmgr >/dev/null 2>&1 &
pids+=($!)
start_program
sleep 4
shot="$root/build/quillon-desktop.png"
import -window root "$shot"
echo "No display here: Quillon ran on a virtual screen. What that desktop showed: $shot"
