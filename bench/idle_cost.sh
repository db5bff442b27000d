#!/usr/bin/env bash
# Idle cost of the label beside Conky, on one composited virtual desktop (1280 x 800): CPU per
# minute of the program and of the X server, wake-ups, anonymous memory, PSS and threads, in
# clock mode with seconds and in temperature mode with a station answering "+7" every poll,
# with every accepted reading recorded in the copy's readings.sqlite.
# Rounds alternate between Quillon, Conky (1.18, showing "%H:%M:%S" once a second, or "+7°"
# every 20 s, in Liberation Sans 110 with outline and shade) and a plain Qt label in the same
# font (bench/qtlabel_peer.cpp), and the medians and the
# ratios of the same run are printed. Without Conky (bench/install-bench-deps.sh adds it) only
# Quillon is measured.
#
#   [FONTS=few|many] bench/idle_cost.sh [seconds per round, default 60] [rounds per mode, default 3] [bin folder]
#                      [modes, default "clock temp"; "clock" alone while working on the clock]
#
# Each copy settles for SETTLE seconds (default 5) before its round is measured. The first
# minute of a clock with seconds includes drawing every digit for the first time; SETTLE=65
# measures the minutes after that, what the label costs for the rest of the day.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
rounds=${2:-3}
bin=${3:-$root/build/bin}
modes=${4:-clock temp}
have_conky=0
command -v conky >/dev/null && have_conky=1

. "$root/bench/xdesktop.sh"
require_built "$bin"
start_desktop 1280x800
choose_fonts

# A station on a free loopback port answering a fixed "+7".
start_station "$bin" --temp 7

# The Conky configurations: the clock once a second, the temperature every 20 seconds.
conky_config() { # update-interval text
    cat <<EOF
conky.config = {
    out_to_x = true, out_to_console = false, background = false,
    own_window = true, own_window_type = 'normal', own_window_argb_visual = true,
    own_window_transparent = true, own_window_hints = 'undecorated,below,sticky,skip_taskbar,skip_pager',
    double_buffer = true, use_xft = true, font = 'Liberation Sans:size=110',
    draw_outline = true, draw_shades = true, default_color = 'white',
    alignment = 'top_left', gap_x = 300, gap_y = 100, update_interval = $1,
    total_run_times = 0,
}
conky.text = [[$2]]
EOF
}
conky_config 1 '${time %H:%M:%S}' >"$work/conky-clock.conf"
conky_config 20 '+7°' >"$work/conky-temp.conf"

# Voluntary plus involuntary context switches over every thread: each is one wake-up or more.
switches() {
    local sum=0 f v
    for f in /proc/"$1"/task/*/status; do
        v=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$f" 2>/dev/null || true)
        sum=$((sum + ${v:-0}))
    done
    echo "$sum"
}
pss_kb() { awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup"; }
threads() { awk '/^Threads/ {print $2}' "/proc/$1/status"; }

# round WHO MODE: starts one copy, lets it settle, measures `seconds`, prints one line
# "who mode program-ms/min x-ms/min wakeups/s anon-kB-start anon-kB-end pss-kB threads".
round() {
    local who=$1 mode=$2 p
    if [ "$who" = qtlabel ]; then
        QT_QPA_PLATFORM=xcb "$bin/qtlabel_peer" "$mode" >/dev/null 2>&1 &
        p=$!
    elif [ "$who" = quillon ]; then
        if [ "$mode" = clock ]; then
            copy_program "$bin" "$port" Mode=1 ClckFrmt=2
        else
            copy_program "$bin" "$port" Mode=0 TmprFrmt=6
        fi
        rm -rf "$work/config"/*
        XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb "$work/app/quillon" >/dev/null 2>&1 &
        p=$!
    else
        conky -c "$work/conky-$mode.conf" >/dev/null 2>&1 &
        p=$!
    fi
    pids+=("$p")
    sleep "${SETTLE:-5}"
    kill -0 "$p" 2>/dev/null || { echo "$who $mode: ended early" >&2; exit 1; }
    local pn0 xn0 s0 t0 a0 pn1 xn1 s1 t1 a1 pss thr
    pn0=$(run_ns "$p"); xn0=$(run_ns "$xpid"); s0=$(switches "$p"); a0=$(anon_kb "$p"); t0=$(date +%s%N)
    sleep "$seconds"
    pn1=$(run_ns "$p"); xn1=$(run_ns "$xpid"); s1=$(switches "$p"); a1=$(anon_kb "$p"); t1=$(date +%s%N)
    pss=$(pss_kb "$p"); thr=$(threads "$p")
    # The readings it accepted go into its history as they come: the cost above includes it.
    [ "$who" = quillon ] &&
        echo "  recording: $(cat "$work/app/readings.sqlite"* 2>/dev/null | wc -c) bytes in readings.sqlite" >&2
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
    unset 'pids[-1]'
    awk -v who="$who" -v mode="$mode" -v pn=$((pn1 - pn0)) -v xn=$((xn1 - xn0)) -v s=$((s1 - s0)) \
        -v ns=$((t1 - t0)) -v a0="$a0" -v a1="$a1" -v pss="$pss" -v thr="$thr" 'BEGIN {
        min = ns / 6e10
        printf "%s %s %.2f %.2f %.3f %d %d %d %d\n", who, mode, pn / 1e6 / min, xn / 1e6 / min, s / (ns / 1e9), a0, a1, pss, thr
    }'
}

echo "Idle cost on $DISPLAY (1280 x 800, xcompmgr): $rounds alternating rounds of $seconds s per mode, after ${SETTLE:-5} s of settling"
[ "$have_conky" = 1 ] || echo "Conky is not installed (bench/install-bench-deps.sh): Quillon alone"
results="$work/results"
: >"$results"
for mode in $modes; do
    case $mode in clock | temp) ;; *) echo "unknown mode $mode (clock, temp)"; exit 1 ;; esac
    for r in $(seq "$rounds"); do
        round quillon "$mode" | tee -a "$results"
        [ "$have_conky" = 1 ] && round conky "$mode" | tee -a "$results"
        [ -x "$bin/qtlabel_peer" ] && round qtlabel "$mode" | tee -a "$results"
    done
done

# Medians per program and mode, then the ratios of program + X server and of wake-ups.
awk "$awk_median"'
{
    k = $1 " " $2
    prog[k] = prog[k] " " $3; xs[k] = xs[k] " " $4; tot[k] = tot[k] " " ($3 + $4); wk[k] = wk[k] " " $5
    anon[k] = anon[k] " " $7; grow[k] = grow[k] " " ($7 - $6); pss[k] = pss[k] " " $8; thr[k] = thr[k] " " $9
    seen[k] = 1
}
END {
    printf "\n%-16s %10s %10s %10s %10s %10s %10s %9s %8s\n", "median", "prog ms/m", "X ms/m", "together", "wakeups/s", "anon MB", "anon grew", "PSS MB", "threads"
    split("quillon clock,conky clock,qtlabel clock,quillon temp,conky temp,qtlabel temp", order, ",")
    for (i = 1; i <= 6; i++) {
        k = order[i]
        if (!(k in seen)) continue
        m[k] = median(tot[k]); w[k] = median(wk[k])
        printf "%-16s %10.1f %10.1f %10.1f %10.2f %10.2f %8.0f kB %9.2f %8d\n", k, median(prog[k]), median(xs[k]), m[k], w[k], median(anon[k]) / 1024, median(grow[k]), median(pss[k]) / 1024, median(thr[k])
    }
    if (("conky clock" in seen) && m["conky clock"] > 0)
        printf "\nclock: Quillon + X / Conky + X = %.2f (target <= 0.50); Quillon wake-ups %.2f/s (target <= 2); anonymous memory %.2f of Conky'"'"'s\n", m["quillon clock"] / m["conky clock"], w["quillon clock"], median(anon["quillon clock"]) / median(anon["conky clock"])
    if (("qtlabel clock" in seen) && m["qtlabel clock"] > 0)
        printf "clock: Quillon + X / plain Qt label + X = %.2f; anonymous memory %.2f against %.2f MB\n", m["quillon clock"] / m["qtlabel clock"], median(anon["quillon clock"]) / 1024, median(anon["qtlabel clock"]) / 1024
    if (("conky temp" in seen) && m["conky temp"] > 0)
        printf "temperature: Quillon + X / Conky + X = %.2f (target <= 1.00); wake-ups %.2f/s vs Conky %.2f/s, ratio %.2f (target <= 1.00)\n", m["quillon temp"] / m["conky temp"], w["quillon temp"], w["conky temp"], (w["conky temp"] > 0 ? w["quillon temp"] / w["conky temp"] : 0)
}' "$results"
