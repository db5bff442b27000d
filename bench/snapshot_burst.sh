#!/usr/bin/env bash
# A quicker look at what a snapshot leaves in memory than the hour of bench/long_run.sh: the
# program in clock mode (seconds shown) with a station answering, and a snapshot asked for with
# Shift+F5 every few seconds instead of once a minute. Prints anonymous memory, the heap's
# resident part and the other anonymous mappings (from smaps), descriptors and snapshots written,
# after the first snapshots and then every few dozen of them, and the growth from the first
# sample to the last.
#
#   bench/snapshot_burst.sh [snapshots, default 300] [seconds between them, default 2] [bin folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-300}
gap=${2:-2}
bin=${3:-$root/build/bin}

. "$root/bench/xdesktop.sh"
require_tools xdotool
require_built "$bin"
start_desktop 1280x800

start_station "$bin" --simulate

# The periodic snapshot is off; each one here is asked for by key.
mkdir -p "$work/shots"
copy_program "$bin" "$port" Mode=1 ClckFrmt=2 "ScrShot=$work/shots/|0|1|ZqScr_|1|0|0"
XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb ${QUILLON_WRAPPER:-} "$work/app/quillon" \
    >"$work/quillon.log" 2>&1 &
p=$!
pids+=("$p")

window=
for _ in $(seq 100); do
    window=$(xdotool search --pid "$p" --onlyvisible 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "no label window"; exit 1; }

# Anonymous memory of the heap and of all other anonymous mappings, from smaps.
smaps_kb() {
    awk '/^[0-9a-f]+-[0-9a-f]+ / { name = $6 }
         /^Anonymous:/ { if (name == "[heap]") h += $2; else if (name == "") o += $2 }
         END { printf "%d %d\n", h, o }' "/proc/$1/smaps"
}
fds() { find "/proc/$1/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }
shots() { find "$work/shots" -name '*.png' | wc -l; }
line() { # label
    kill -0 "$p" 2>/dev/null || { echo "the program ended early"; exit 1; }
    read -r heap other < <(smaps_kb "$p")
    printf '%-8s %8s %8s %8s %5s %6s\n' "$1" "$(anon_kb "$p")" "$heap" "$other" "$(fds "$p")" "$(shots)"
}

echo "Snapshot burst on $DISPLAY: clock mode, $count snapshots $gap s apart, station on 127.0.0.1:$port"
printf '%-8s %8s %8s %8s %5s %6s\n' "after" "anon kB" "heap" "other" "fds" "shots"
sleep 5
step=$((count / 10 > 0 ? count / 10 : 1))
for ((i = 1; i <= count; i++)); do
    xdotool key --window "$window" shift+F5 2>/dev/null || true
    sleep "$gap"
    if [ "$i" -eq 5 ]; then
        line "$i"
        anon0=$(anon_kb "$p")
        fd0=$(fds "$p")
    elif [ $((i % step)) -eq 0 ] || [ "$i" -eq "$count" ]; then
        line "$i"
    fi
done
anon1=$(anon_kb "$p")
fd1=$(fds "$p")
awk -v a0="${anon0:-0}" -v a1="$anon1" -v f0="${fd0:-0}" -v f1="$fd1" 'BEGIN {
    if (a0 > 0) printf "\nanonymous memory %d kB -> %d kB (%+.2f %%) from the 5th snapshot to the last; descriptors %d -> %d\n", a0, a1, (a1 - a0) * 100.0 / a0, f0, f1
}'
echo "snapshots written: $(shots) (asked for: $count)"
if [ -n "${QUILLON_KEEP:-}" ]; then cp "$work/quillon.log" "$QUILLON_KEEP.log"; cp -r "$work/shots" "$QUILLON_KEEP.shots"; fi
