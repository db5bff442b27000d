#!/usr/bin/env bash
# Idle cost of the label on a composited virtual desktop: CPU per minute of the program and of
# the X server, and the program's wake-ups, in clock mode with seconds and in temperature mode.
# Starts its own Xvfb and xcompmgr and a copy of the built program in a temporary folder (whose
# settings point the client at a closed loopback port), and stops everything it started.
#
#   bench/idle_cost.sh [seconds per mode, default 20] [folder of the built program]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
bin=${2:-$root/build/bin}
for tool in Xvfb xcompmgr xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-test-deps.sh)"; exit 1; }
done
[ -x "$bin/quillon" ] || { echo "no built program in $bin"; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# A display nobody uses.
display=
for n in $(seq $((300 + $$ % 200)) $((340 + $$ % 200))); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free display"; exit 1; }
Xvfb "$display" -screen 0 1024x600x24 -nolisten tcp +extension Composite >/dev/null 2>&1 &
xpid=$!
pids+=("$xpid")
export DISPLAY="$display"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start on $display"; exit 1; }
xcompmgr >/dev/null 2>&1 &
cpid=$!
pids+=("$cpid")
sleep 0.5

mkdir -p "$work/app" "$work/config"
cp "$bin/quillon" "$work/app/"
[ -d "$bin/Texture" ] && cp -r "$bin/Texture" "$work/app/"

tick=$(getconf CLK_TCK)
# utime + stime of a process, in clock ticks (the command name may hold spaces or brackets).
cpu_ticks() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || { echo 0; return; }
    stat=${stat##*) }
    # After the name: state is field 3, utime field 14, stime field 15.
    set -- $stat
    echo $((${12} + ${13}))
}
# Time on a CPU over every thread of a process, in nanoseconds (finer than the clock ticks).
run_ns() {
    local sum=0 f v
    for f in /proc/"$1"/task/*/schedstat; do
        read -r v _ <"$f" 2>/dev/null || v=0
        sum=$((sum + v))
    done
    echo "$sum"
}
# Voluntary context switches over every thread of a process.
switches() {
    local sum=0 f v
    for f in /proc/"$1"/task/*/status; do
        v=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$f" 2>/dev/null || true)
        sum=$((sum + ${v:-0}))
    done
    echo "$sum"
}

# measure NAME GENERAL-SETTINGS CONKY-PROGRAM-MS CONKY-X-MS CONKY-WAKEUPS-PER-S TARGET-RATIO
measure() {
    local name=$1 general=$2
    printf '[General]\n%sProvIP0=127.0.0.1:1\r\nProvIP1=127.0.0.1:1\r\nProv=0\r\nVerChk=0\r\nARun=0\r\nWinTop=1\r\nShow=1\r\n' \
        "$general" >"$work/app/Quillon.ini"
    rm -rf "$work/config"/*
    XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb "$work/app/quillon" >/dev/null 2>&1 &
    local ppid=$!
    pids+=("$ppid")
    sleep 3
    if ! kill -0 "$ppid" 2>/dev/null; then echo "$name: the program ended early"; exit 1; fi
    local p0 x0 c0 s0 t0 p1 x1 c1 s1 t1 pn0 xn0 pn1 xn1
    p0=$(cpu_ticks "$ppid"); x0=$(cpu_ticks "$xpid"); c0=$(cpu_ticks "$cpid")
    pn0=$(run_ns "$ppid"); xn0=$(run_ns "$xpid")
    s0=$(switches "$ppid"); t0=$(date +%s%N)
    sleep "$seconds"
    p1=$(cpu_ticks "$ppid"); x1=$(cpu_ticks "$xpid"); c1=$(cpu_ticks "$cpid")
    pn1=$(run_ns "$ppid"); xn1=$(run_ns "$xpid")
    s1=$(switches "$ppid"); t1=$(date +%s%N)
    kill "$ppid" 2>/dev/null || true
    wait "$ppid" 2>/dev/null || true
    unset 'pids[-1]'
    awk -v name="$name" -v p=$((p1 - p0)) -v x=$((x1 - x0)) -v c=$((c1 - c0)) \
        -v pn=$((pn1 - pn0)) -v xn=$((xn1 - xn0)) -v s=$((s1 - s0)) -v ns=$((t1 - t0)) -v tick="$tick" \
        -v cp="$3" -v cx="$4" -v cw="$5" -v target="$6" 'BEGIN {
        min = ns / 6e10; sec = ns / 1e9
        pm = p * 1000 / tick / min; xm = x * 1000 / tick / min; cm = c * 1000 / tick / min
        ws = s / sec
        printf "%s (%.1f s)\n", name, sec
        pr = pn / 1e6 / min; xr = xn / 1e6 / min
        printf "  program   %7.1f ms CPU per minute (utime+stime; %.1f ms on a CPU by schedstat)\n", pm, pr
        printf "  Xvfb      %7.1f ms CPU per minute (utime+stime; %.1f ms on a CPU by schedstat)\n", xm, xr
        printf "  xcompmgr  %7.1f ms CPU per minute (not in the bar)\n", cm
        printf "  wake-ups  %7.2f voluntary context switches per second in the program\n", ws
        printf "  program + X: %.1f ms/min (schedstat %.1f); Conky %.1f ms/min -> ratio %.2f (schedstat %.2f; target <= %.2f)\n", \
            pm + xm, pr + xr, cp + cx, (pm + xm) / (cp + cx), (pr + xr) / (cp + cx), target
        if (cw > 0)
            printf "  wake-ups: Conky %.1f/s -> ratio %.2f (target <= 2 per second)\n", cw, ws / cw
    }'
}

echo "Idle cost, $seconds s per mode, display $display, clock tick ${tick}/s (CPU figures have"
echo "a resolution of one tick, $((1000 / tick)) ms, per run)"
measure "Clock with seconds" $'Mode=1\r\nClckFrmt=2\r\n' 51 78 0 0.5
measure "Temperature (no reading arrives)" $'Mode=0\r\nTmprFrmt=6\r\n' 3.3 0 1.0 1.0
