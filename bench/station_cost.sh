#!/usr/bin/env bash
# Idle cost of quillon-station reading a weather service (Open-Meteo's answer from a loopback
# server, asked every 5 minutes) beside the same station with the simulated curve, in
# alternating rounds of the same run: CPU per minute over every thread and anonymous memory.
# Targets: the weather source under 1 ms of CPU a minute on average and under 8 MB of anonymous
# memory. Then a bounded burst of polls (10 000 a second from loopback for a few seconds) at the
# weather station: how many were answered, and whether it still serves the service's reading
# and time afterwards.
#
#   bench/station_cost.sh [seconds per round, default 300] [rounds per source, default 2]
#                         [bin folder] [burst seconds, default 3]
#
# The default is 10 minutes of each source. Nothing leaves this computer: the station is given
# the loopback server's address, and all its polls come from loopback.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
rounds=${2:-2}
bin=${3:-$root/build/bin}
burst=${4:-3}
[ -x "$bin/quillon-station" ] || { echo "no built station in $bin"; exit 1; }
command -v python3 >/dev/null || { echo "missing python3 (scripts/install-test-deps.sh)"; exit 1; }

. "$root/bench/processcost.sh"

# The weather service: Open-Meteo's documented answer, the whole run long.
observed=$(($(date +%s) / 900 * 900))
cat >"$work/routes.json" <<EOF2
{"/v1/forecast": [{"status": 200, "body": "{\"current_units\":{\"time\":\"unixtime\",\"interval\":\"seconds\",\"temperature_2m\":\"°C\"},\"current\":{\"time\":$observed,\"interval\":900,\"temperature_2m\":-4.5}}"}]}
EOF2
lifetime=$((2 * rounds * (seconds + 10) + burst + 60))
python3 "$root/tests/support/weather_server.py" --routes "$work/routes.json" --log "$work/requests.log" \
    --lifetime "$lifetime" >"$work/server.out" &
pids+=($!)
for _ in $(seq 50); do grep -q '^PORT ' "$work/server.out" 2>/dev/null && break; sleep 0.1; done
api="http://127.0.0.1:$(awk '/^PORT/ {print $2}' "$work/server.out")"


# start_station NAME PORT FLAGS...: a station with folders of its own, its pid in $station.
start_station() {
    local name=$1 port=$2
    shift 2
    mkdir -p "$work/$name"
    HOME="$work/$name" XDG_CONFIG_HOME="$work/$name/config" XDG_STATE_HOME="$work/$name/state" \
        "$bin/quillon-station" --bind "127.0.0.1:$port" "$@" >"$work/$name.log" 2>&1 &
    station=$!
    pids+=("$station")
}

# round SOURCE: one station, settled for 5 s (its first request is made then), measured for
# `seconds`; prints "source cpu-ms/min anon-kB start-up-ms". Rounds of 5 minutes or more hold a
# request of the weather station; for shorter ones, its start-up less that of the simulated one
# (the first request, with the network's set-up, which later requests are spared) bounds it.
round() {
    local source=$1 port=$((42000 + $$ % 10000))
    if [ "$source" = weather ]; then
        start_station weather "$port" --open-meteo 55.03,82.92 --every 5 --api-url "$api"
    else
        start_station simulate "$port" --simulate
    fi
    sleep 5
    kill -0 "$station" 2>/dev/null || { echo "$source: the station ended"; cat "$work/$source.log"; exit 1; }
    local n0 t0 n1 t1 anon
    n0=$(run_ns "$station"); t0=$(date +%s%N)  # start-up, and the weather's first request
    sleep "$seconds"
    n1=$(run_ns "$station"); t1=$(date +%s%N); anon=$(anon_kb "$station")
    kill "$station"; wait "$station" 2>/dev/null || true
    unset 'pids[-1]'
    awk -v s="$source" -v n=$((n1 - n0)) -v ns=$((t1 - t0)) -v a="$anon" -v start="$n0" \
        'BEGIN { printf "%s %.3f %d %.2f\n", s, n / 1e6 / (ns / 6e10), a, start / 1e6 }'
}

echo "Station idle cost: $rounds alternating rounds of $seconds s per source"
: >"$work/results"
for _ in $(seq "$rounds"); do
    round weather | tee -a "$work/results"
    round simulate | tee -a "$work/results"
done
awk "$awk_median"'
{ cpu[$1] = cpu[$1] " " $2; anon[$1] = anon[$1] " " $3; start[$1] = start[$1] " " $4 }
END {
    w = median(cpu["weather"]); s = median(cpu["simulate"])
    printf "\n%-10s %12s %10s\n", "median", "CPU ms/min", "anon MB"
    printf "%-10s %12.3f %10.2f\n", "weather", w, median(anon["weather"]) / 1024
    printf "%-10s %12.3f %10.2f\n", "simulate", s, median(anon["simulate"]) / 1024
    if (s > 0) printf "weather / simulate CPU = %.2f\n", w / s
    else printf "weather / simulate CPU: the simulation used no measurable CPU\n"
    printf "weather / simulate anonymous memory = %.2f\n", median(anon["weather"]) / median(anon["simulate"])
    fetch = median(start["weather"]) - median(start["simulate"])
    printf "start-up CPU: weather %.2f ms, simulate %.2f ms; the first request with the network'"'"'s set-up %.2f ms\n", median(start["weather"]), median(start["simulate"]), fetch
    printf "weather: %.3f ms/min measured", w
    if (seconds < 300 && fetch > 0) printf " (no request in so short a round), at most %.3f ms/min with a first request every 5 min", w + fetch / 5
    printf " (target < 1); %.2f MB anon (target < 8)\n", median(anon["weather"]) / 1024
}' seconds="$seconds" "$work/results"

# The burst: 10 000 polls a second for `burst` seconds, paced in slices of a millisecond, all
# from loopback; the replies are counted as they come.
port=$((52000 + $$ % 10000))
start_station burst "$port" --open-meteo 55.03,82.92 --every 5 --api-url "$api"
for _ in $(seq 50); do grep -q "reading -4.5" "$work/burst.log" && break; sleep 0.1; done
burst_ns0=$(run_ns "$station")
python3 - "$port" "$burst" <<'EOF2'
import socket, sys, time
port, seconds = int(sys.argv[1]), float(sys.argv[2])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
s.setblocking(False)
poll = b"txWuxo\xb3"
sent = answered = wrong = 0
start = time.monotonic()
while time.monotonic() - start < seconds:
    due = int((time.monotonic() - start) * 10000)
    while sent < due:
        try:
            s.sendto(poll, ("127.0.0.1", port))
            sent += 1
        except BlockingIOError:
            break
    try:
        while True:
            data = s.recv(64)
            answered += 1
            wrong += not data.endswith(b" -4.5")
    except BlockingIOError:
        time.sleep(0.0005)
end = time.monotonic() + 1
while time.monotonic() < end:
    try:
        data = s.recv(64)
        answered += 1
        wrong += not data.endswith(b" -4.5")
    except BlockingIOError:
        time.sleep(0.01)
took = time.monotonic() - start - 1
print(f"burst: {sent} polls in {took:.2f} s ({sent / took:.0f}/s), {answered} answered "
      f"({100 * answered / max(sent, 1):.1f} %), {wrong} answers without the service's reading")
EOF2
burst_ns1=$(run_ns "$station")
echo "station CPU during the burst: $(((burst_ns1 - burst_ns0) / 1000000)) ms; log lines: $(wc -l <"$work/burst.log")"
sleep 1.2 # the status file follows within a second
HOME="$work/burst" XDG_CONFIG_HOME="$work/burst/config" XDG_STATE_HOME="$work/burst/state" \
    "$bin/quillon-station" --bind "127.0.0.1:$port" --status | sed 's/^/after the burst: /'
