#!/usr/bin/env bash
# A stranger floods the client's port from loopback while a real station answers: first a burst
# of 100 000 datagrams as fast as one sender can, then a sustained minute of the same. Printed:
# datagrams sent and their rate, polls answered and readings taken by the program before, during
# and after, its anonymous memory and descriptor count, and how long the label took to answer the
# snapshot key (Shift+F5, a PNG in the snapshot folder) while the flood ran. The program should
# keep polling and showing the station's readings (never the stranger's), stay flat in memory and
# descriptors and answer the key within 100 ms.
#
#   bench/flood.sh [sustained seconds, default 60] [burst datagrams, default 100000] [bin folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sustain=${1:-60}
burst=${2:-100000}
bin=${3:-$root/build/bin}
for tool in Xvfb xdotool xdpyinfo python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-test-deps.sh)"; exit 1; }
done
[ -x "$bin/quillon" ] || { echo "no built program in $bin"; exit 1; }
[ -x "$bin/quillon-station" ] || { echo "no built station in $bin"; exit 1; }

. "$root/bench/xdesktop.sh"
start_desktop 1024x600 without-compositor

port=$((40000 + $$ % 20000))
"$bin/quillon-station" --bind "127.0.0.1:$port" --temp 7 >"$work/station.log" 2>&1 &
pids+=($!)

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

def anon_kb():
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("RssAnon"):
            return int(line.split()[1])

def fds():
    return len(os.listdir(f"/proc/{pid}/fd"))

def polls():
    return sum(1 for line in open(os.path.join(work, "station.log")) if " poll " in line)

def reading_time():
    try:
        text = open(registry, encoding="utf-8", errors="replace").read()
    except OSError:
        return None
    m = re.search(r"Time=(.*)", text)
    return m.group(1).strip() if m else None

def reading_temper():
    try:
        text = open(registry, encoding="utf-8", errors="replace").read()
    except OSError:
        return None
    m = re.search(r"Temper=(.*)", text)
    return m.group(1).strip() if m else None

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
    # second press within the same second rewrites the same file).
    before = shots()
    start = time.monotonic()
    subprocess.run(["xdotool", "key", "shift+F5"], check=True, stderr=subprocess.DEVNULL)
    while time.monotonic() - start < 5:
        if shots() != before:
            return (time.monotonic() - start) * 1000
        time.sleep(0.001)
    return float("inf")

port = client_port()
win = label_window()
if port is None or win is None:
    print("could not find the client's port or the label window"); sys.exit(1)
# The label takes the keyboard focus; the keys then come as a user's keys do.
subprocess.run(["xdotool", "windowfocus", "--sync", win], check=True, stderr=subprocess.DEVNULL)
time.sleep(0.5)

stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
stranger.bind(("127.0.0.2", 0))
# A well-formed reading: taken from the stranger it would show 99 degrees.
payload = b"18.12.2026 12:00 99"
target = ("127.0.0.1", port)

def flood(count=None, seconds=None, probe_every=None):
    # The sender runs flat out; the key presses come from a thread of their own meanwhile.
    probes = []
    stop = threading.Event()
    def probe():
        while not stop.wait(probe_every):
            probes.append(snapshot_ms())
    prober = threading.Thread(target=probe)
    prober.start()
    sent = 0
    start = time.monotonic()
    while True:
        if count is not None and sent >= count:
            break
        if seconds is not None and time.monotonic() - start >= seconds:
            break
        for _ in range(500):
            stranger.sendto(payload, target)
            sent += 1
            if count is not None and sent >= count:
                break
    secs = time.monotonic() - start
    stop.set()
    prober.join()
    return sent, secs, probes

def line(label):
    print(f"{label:<22} {anon_kb():>8} {fds():>5} {polls():>6}  {reading_time()}  {reading_temper()}")

print(f"client port {port}, station 127.0.0.1:{station_port}, stranger 127.0.0.2")
baseline = [snapshot_ms() for _ in range(3)]
print(f"snapshot key without flood: {', '.join(f'{m:.1f}' for m in baseline)} ms")
print(f"{'at':<22} {'anon kB':>8} {'fds':>5} {'polls':>6}  last reading (registry)")
line("before")
anon0, fd0, polls0 = anon_kb(), fds(), polls()

sent, secs, probes = flood(count=burst, probe_every=0.1)
print(f"burst: {sent} datagrams in {secs:.2f} s ({sent / secs:,.0f}/s); snapshot key during it: "
      f"{', '.join(f'{m:.1f}' for m in probes) or 'burst too short for a probe'} ms")
line("after burst")
time.sleep(1)

t_before = reading_time()
p_before = polls()
sent, secs, probes = flood(seconds=sustain, probe_every=2)
print(f"sustained: {sent} datagrams in {secs:.1f} s ({sent / secs:,.0f}/s); snapshot key: "
      f"max {max(probes):.1f} ms, median {sorted(probes)[len(probes) // 2]:.1f} ms over {len(probes)} presses")
line("after sustained")
p_after = polls()
time.sleep(2)
line("2 s later")
anon1, fd1 = anon_kb(), fds()
print(f"\npolls answered during the sustained flood: {p_after - p_before} (one per 20 s: about {sustain // 20})")
print(f"reading time before / after the sustained flood: {t_before} / {reading_time()}; temperature shown {reading_temper()} (the station says 7, the stranger 99)")
print(f"anonymous memory {anon0} -> {anon1} kB ({(anon1 - anon0) * 100 / anon0:+.2f} %), descriptors {fd0} -> {fd1}")
EOF
