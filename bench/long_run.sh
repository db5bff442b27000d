#!/usr/bin/env bash
# Long run in clock mode (seconds shown) with a snapshot every minute and a station answering
# every poll, on a private composited virtual desktop. Prints anonymous memory, descriptor count,
# snapshots written and polls answered after the first minute, every five minutes and at the end,
# then the growth from the first minute to the end. The program should end within 1 % of its
# anonymous memory and with the same descriptor count. Samples are taken half-way between two
# snapshots, so that none catches the snapshot file open; the first one follows the first
# snapshot.
#
#   bench/long_run.sh [seconds, default 3600] [bin folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-3600}
bin=${2:-$root/build/bin}
[ "$seconds" -ge 120 ] || { echo "run at least 120 s"; exit 1; }

. "$root/bench/xdesktop.sh"
require_built "$bin"
start_desktop 1280x800

start_station "$bin" --simulate

# Clock mode with seconds, periodic snapshots every minute into shots/, numbered.
mkdir -p "$work/shots"
copy_program "$bin" "$port" Mode=1 ClckFrmt=2 "ScrShot=$work/shots/|1|1|ZqScr_|1|0|0"
XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb "$work/app/quillon" >"$work/quillon.log" 2>&1 &
p=$!
pids+=("$p")

fds() { find "/proc/$1/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }
polls() { grep -c ' poll ' "$work/station.log" || true; }
shots() { find "$work/shots" -name '*.png' | wc -l; }
line() { # label
    kill -0 "$p" 2>/dev/null || { echo "the program ended early"; exit 1; }
    printf '%-10s %8s %6s %6s %6s\n' "$1" "$(anon_kb "$p")" "$(fds "$p")" "$(shots)" "$(polls)"
}

echo "Long run on $DISPLAY: clock mode, a snapshot a minute, station on 127.0.0.1:$port, $seconds s"
printf '%-10s %8s %6s %6s %6s\n' "at" "anon kB" "fds" "shots" "polls"
start=$(date +%s)
sleep 90
line "1.5 min"
anon0=$(anon_kb "$p")
fd0=$(fds "$p")
while :; do
    left=$((start + seconds - $(date +%s)))
    [ "$left" -le 0 ] && break
    step=$((left < 300 ? left : 300))
    [ "$left" -lt 300 ] && [ "$left" -gt 30 ] && step=$((left - 30))
    sleep "$step"
    line "$(( ($(date +%s) - start) / 60 )) min"
done
anon1=$(anon_kb "$p")
fd1=$(fds "$p")
awk -v a0="$anon0" -v a1="$anon1" -v f0="$fd0" -v f1="$fd1" -v s="$seconds" 'BEGIN {
    printf "\nafter %d s: anonymous memory %d kB -> %d kB (%+.2f %%, target within 1 %%); descriptors %d -> %d (target 0 change)\n", s, a0, a1, (a1 - a0) * 100.0 / a0, f0, f1
}'
echo "snapshots written: $(shots) (one a minute expected: about $((seconds / 60)))"
echo "polls answered by the station: $(polls) (one per 20 s expected: about $((seconds / 20)))"
