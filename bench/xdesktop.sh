# Sourced by the desktop benches: a private composited Xvfb on a free display, a station on
# loopback, and cleanup of everything the bench started. Sets DISPLAY, xpid (the X server), work
# (a temporary folder) and port (the station's); run_ns and anon_kb come from processcost.sh.
#   require_tools TOOL...
#   require_built BIN-FOLDER
#   start_desktop WIDTHxHEIGHT [without-compositor]   (displays from $QUILLON_E2E_DISPLAYS, "FIRST-LAST")
#   start_station BIN-FOLDER STATION-OPTIONS...
#   choose_fonts   (FONTS=few: fontconfig sees one folder, Liberation; FONTS=many: the system's
#                   fonts with fonts-noto-core, which bench/install-bench-deps.sh adds; unset:
#                   the system's fonts as they are)
. "$(dirname "${BASH_SOURCE[0]}")/processcost.sh"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-test-deps.sh)"; exit 1; }
    done
}

choose_fonts() {
    case ${FONTS:-} in
    "") ;;
    few)
        local folder=/usr/share/fonts/truetype/liberation
        [ -d "$folder" ] || { echo "no $folder (fonts-liberation)"; exit 1; }
        printf '%s\n' '<?xml version="1.0"?>' \
            '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">' \
            "<fontconfig><dir>$folder</dir><cachedir>$work/fontconfig-cache</cachedir></fontconfig>" \
            >"$work/fonts-few.conf"
        export FONTCONFIG_FILE="$work/fonts-few.conf"
        ;;
    many)
        fc-list : family | grep -q '^Noto' || { echo "no Noto fonts (bench/install-bench-deps.sh)"; exit 1; }
        ;;
    *) echo "FONTS is few or many"; exit 1 ;;
    esac
    echo "fonts: ${FONTS:-as installed}, $(fc-list | wc -l) faces"
}

require_built() {
    [ -x "$1/quillon" ] || { echo "no built program in $1"; exit 1; }
    [ -x "$1/quillon-station" ] || { echo "no built station in $1"; exit 1; }
}

start_desktop() {
    local n display= first=$((300 + $$ % 200)) last=$((340 + $$ % 200))
    require_tools Xvfb xcompmgr xdpyinfo
    # Runs beside one another on one machine may each be given a range of their own, as the
    # end-to-end tests are ("280-299").
    if [[ "${QUILLON_E2E_DISPLAYS:-}" =~ ^([0-9]+)-([0-9]+)$ ]]; then
        first=${BASH_REMATCH[1]} last=${BASH_REMATCH[2]}
    fi
    for n in $(seq "$first" "$last"); do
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

# The station on a loopback port of this bench's own, its output in $work/station.log.
start_station() {
    local bin=$1
    shift
    port=$((40000 + $$ % 20000))
    # Its configuration and status file in the bench's folder, not the user's.
    XDG_CONFIG_HOME="$work/station-config" XDG_STATE_HOME="$work/station-state" \
        "$bin/quillon-station" --bind "127.0.0.1:$port" "$@" >"$work/station.log" 2>&1 &
    pids+=($!)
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
