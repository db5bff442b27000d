#!/usr/bin/env bash
# A stranger floods the client's port from loopback while a real station answers: first a burst
# of 100 000 datagrams as fast as one sender can, timed so that a poll falls inside it, then a
# sustained minute of the same. The station's temperature changes while the flood goes on (8
# during the burst, then 10, 11, 12 ... every 5 s), so each reading the program saves tells
# which reply got through. Printed: datagrams sent and their rate, polls answered and readings
# taken during each phase, anonymous memory and descriptor count, and how long the label took to
# answer the snapshot key (Shift+F5, a PNG in the snapshot folder) while the flood ran. The
# program should keep polling and showing the station's readings (never the stranger's 99), stay
# flat in memory and descriptors and answer the key within 100 ms.
#
#   bench/flood.sh [sustained seconds, default 60] [burst datagrams, default 100000] [bin folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sustain=${1:-60}
burst=${2:-100000}
bin=${3:-$root/build/bin}

. "$root/bench/xdesktop.sh"
require_tools xdotool python3
require_built "$bin"
start_desktop 1024x600 without-compositor

echo 7 >"$work/temperature"
start_station "$bin" --temp-file "$work/temperature"

mkdir -p "$work/shots"
copy_program "$bin" "$port" Mode=0 PosMain=100\|100 "ScrShot=$work/shots/|0|5|ZqScr_|1|0|0"
XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb "$work/app/quillon" >"$work/quillon.log" 2>&1 &
p=$!
pids+=("$p")
sleep 3
kill -0 "$p" 2>/dev/null || { echo "the program did not start"; cat "$work/quillon.log"; exit 1; }

python3 - "$p" "$port" "$work" "$burst" "$sustain" <<'EOF'
import os, re, socket, subprocess, sys, threading, time

pid, station_port, work, burst, sustain = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
registry = os.path.join(work, "config", "Quillon", "registry.ini")
temperature_file = os.path.join(work, "temperature")

def anon_kb():
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("RssAnon"):
            return int(line.split()[1])

def fds():
    return len(os.listdir(f"/proc/{pid}/fd"))

def polls():
    return sum(1 for line in open(os.path.join(work, "station.log")) if " poll " in line)

def registry_value(key):
    try:
        text = open(registry, encoding="utf-8", errors="replace").read()
    except OSError:
        return None
    m = re.search(key + r"=(.*)", text)
    return m.group(1).strip().strip('"') if m else None

def set_temperature(value):
    with open(temperature_file + ".new", "w") as f:
        f.write(f"{value}\n")
    os.replace(temperature_file + ".new", temperature_file)

def client_port():
    # The program's one UDP socket: its inode among the descriptors, its port in /proc/net/udp.
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            link = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if link.startswith("socket:["):
            inodes.add(link[8:-1])
    for line in open("/proc/net/udp").readlines()[1:]:
        f = line.split()
        if f[9] in inodes:
            return int(f[1].split(":")[1], 16)
    return None

def label_window():
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True, text=True).stdout.split()
    return out[0] if out else None

def shots():
    folder = os.path.join(work, "shots")
    return {name: os.stat(os.path.join(folder, name)).st_mtime_ns for name in os.listdir(folder)}

def snapshot_ms():
    # Time from the key press to the PNG in the snapshot folder (named by the second, so a
    # second press within the same second rewrites the same file). It includes starting
    # xdotool, so it is an upper bound of the program's part.
    before = shots()
    start = time.monotonic()
    subprocess.run(["xdotool", "key", "shift+F5"], check=True, stderr=subprocess.DEVNULL)
    while time.monotonic() - start < 5:
        if shots() != before:
            return (time.monotonic() - start) * 1000
        time.sleep(0.001)
    return float("inf")

# Every reading the program saves, as (monotonic time, temperature): the registry changing.
readings = []
watching = threading.Event()
def watch_readings():
    last = None
    while not watching.is_set():
        try:
            stamp = os.stat(registry).st_mtime_ns
        except OSError:
            stamp = None
        if stamp != last:
            last = stamp
            value = registry_value("Temper")
            if value is not None and (not readings or readings[-1][1] != value):
                readings.append((time.monotonic(), value))
        time.sleep(0.01)
watcher = threading.Thread(target=watch_readings, daemon=True)

port = client_port()
win = label_window()
if port is None or win is None:
    print("could not find the client's port or the label window"); sys.exit(1)
# The label takes the keyboard focus; the keys then come as a user's keys do.
subprocess.run(["xdotool", "windowfocus", "--sync", win], check=True, stderr=subprocess.DEVNULL)
time.sleep(0.5)

# The stranger is a process of its own, so that it sends flat out while this one presses keys
# and watches the files: well-formed readings that, taken, would show 99 degrees.
SENDER = r"""
import socket, sys, time
port, count, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.2", 0))
payload, target = b"18.12.2026 12:00 99", ("127.0.0.1", port)
sent, start = 0, time.monotonic()
while (count == 0 or sent < count) and (seconds == 0 or time.monotonic() - start < seconds):
    n = 500 if count == 0 else min(500, count - sent)
    for _ in range(n):
        s.sendto(payload, target)
    sent += n
print(sent, time.monotonic() - start)
"""

def flood(count=0, seconds=0, probe_every=1.0, during=None):
    # Runs the sender, pressing the snapshot key every probe_every seconds and calling
    # during(elapsed) meanwhile. Answers datagrams sent, seconds, key times.
    sender = subprocess.Popen([sys.executable, "-c", SENDER, str(port), str(count), str(seconds)],
                              stdout=subprocess.PIPE, text=True)
    probes = []
    start = time.monotonic()
    next_probe = start + probe_every
    while sender.poll() is None:
        now = time.monotonic()
        if now >= next_probe:
            probes.append(snapshot_ms())
            next_probe += probe_every
        if during:
            during(now - start)
        time.sleep(0.005)
    sent, secs = sender.stdout.read().split()
    return int(sent), float(secs), probes

def line(label):
    print(f"{label:<22} {anon_kb():>8} {fds():>5} {polls():>6}  {registry_value('Time')}  {registry_value('Temper')}")

def taken_since(t0):
    return [v for t, v in readings if t >= t0]

print(f"client port {port}, station 127.0.0.1:{station_port}, stranger 127.0.0.2")
baseline = [snapshot_ms() for _ in range(3)]
print(f"snapshot key without flood: {', '.join(f'{m:.1f}' for m in baseline)} ms")
watcher.start()
print(f"{'at':<22} {'anon kB':>8} {'fds':>5} {'polls':>6}  last reading (registry)")
line("before")
anon0, fd0 = anon_kb(), fds()

# The burst starts shortly before the next poll (20 s after the last one), so that the
# station's reply has to come through the middle of it.
p0 = polls()
while polls() == p0:
    time.sleep(0.002)
last_poll = time.monotonic()
set_temperature(8)
time.sleep(max(0.0, last_poll + 20 - 0.3 - time.monotonic()))
p_before, t_start = polls(), time.monotonic()
sent, secs, probes = flood(count=burst, probe_every=0.1)
p_burst = polls() - p_before
time.sleep(0.3)
burst_taken = taken_since(t_start)
print(f"burst: {sent} datagrams in {secs:.2f} s ({sent / secs:,.0f}/s); snapshot key during it: "
      f"{', '.join(f'{m:.1f}' for m in probes) or 'burst too short for a probe'} ms")
line("after burst")
time.sleep(1)

phase = {"value": 10}
def step_temperature(elapsed):
    value = 10 + int(elapsed // 5)
    if value != phase["value"]:
        phase["value"] = value
        set_temperature(value)
set_temperature(10)
p_before, t_start = polls(), time.monotonic()
sent, secs, probes = flood(seconds=sustain, probe_every=2, during=step_temperature)
p_sustained = polls() - p_before
time.sleep(0.3)
sustained_taken = taken_since(t_start)
print(f"sustained: {sent} datagrams in {secs:.1f} s ({sent / secs:,.0f}/s); snapshot key: "
      f"max {max(probes):.1f} ms, median {sorted(probes)[len(probes) // 2]:.1f} ms over {len(probes)} presses")
line("after sustained")
time.sleep(2)
line("2 s later")
anon1, fd1 = anon_kb(), fds()
watching.set()
everything = [v for _, v in readings]
print(f"\nburst: {p_burst} poll(s) while it ran, readings taken: {len(burst_taken)} ({', '.join(burst_taken) or 'none'}; the station said 8)")
print(f"sustained flood: {p_sustained} polls (one per 20 s: about {sustain // 20}), readings taken: {len(sustained_taken)} ({', '.join(sustained_taken) or 'none'}; the station said 10, 11, 12 ... every 5 s)")
print(f"readings of the stranger's 99 taken: {everything.count('99')}")
print(f"anonymous memory {anon0} -> {anon1} kB ({(anon1 - anon0) * 100 / anon0:+.2f} %), descriptors {fd0} -> {fd1}")
EOF
