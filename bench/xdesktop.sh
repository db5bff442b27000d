# Sourced by the desktop benches: a private composited Xvfb on a free display, and cleanup of
# everything the bench started. Sets DISPLAY, xpid (the X server) and work (a temporary folder).
#   start_desktop WIDTHxHEIGHT [without-compositor]
pids=()
work=$(mktemp -d)
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

start_desktop() {
    local tool n display=
    for tool in Xvfb xcompmgr xdpyinfo; do
        command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-test-deps.sh)"; exit 1; }
    done
    for n in $(seq $((300 + $$ % 200)) $((340 + $$ % 200))); do
        if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
    done
    [ -n "$display" ] || { echo "no free display"; exit 1; }
    Xvfb "$display" -screen 0 "${1}x24" -nolisten tcp +extension Composite >/dev/null 2>&1 &
    xpid=$!
    pids+=("$xpid")
    export DISPLAY="$display"
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start on $display"; exit 1; }
    if [ "${2:-}" != without-compositor ]; then
        xcompmgr >/dev/null 2>&1 &
        pids+=($!)
        sleep 0.5
    fi
}

# A copy of the built program in $work/app with a settings file whose [General] section holds
# the lines given (CRLF added), the client pointed at loopback port $2.
#   copy_program BIN-FOLDER PORT LINES...
copy_program() {
    local bin=$1 port=$2 line
    shift 2
    mkdir -p "$work/app" "$work/config"
    cp "$bin/quillon" "$work/app/"
    [ -d "$bin/Texture" ] && cp -r "$bin/Texture" "$work/app/"
    {
        printf '[General]\r\n'
        for line in "$@" "ProvIP0=127.0.0.1:$port" "ProvIP1=127.0.0.1:$port" Prov=0 VerChk=0 ARun=0 WinTop=1 Show=1; do
            printf '%s\r\n' "$line"
        done
    } >"$work/app/Quillon.ini"
}
