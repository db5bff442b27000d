#!/usr/bin/env bash
# Start-up time: from exec to the label's first frame on a composited virtual desktop, median of
# 20 starts, with Qt's minimal widget program started alternately in the same run as the floor.
#
#   [FONTS=few|many] bench/startup.sh [starts, default 20] [bin folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-20}
bin=${2:-$root/build/bin}
for exe in quillon startup_floor startup_probe; do
    [ -x "$bin/$exe" ] || { echo "no $exe in $bin (build the project; bench/install-bench-deps.sh)"; exit 1; }
done
. "$root/bench/xdesktop.sh"
start_desktop 1280x800
choose_fonts
copy_program "$bin" 1 Mode=0
export XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb
# A first start fills font and shader caches; it does not count.
"$bin/startup_probe" 1 "$work/app/quillon" "$bin/startup_floor" >/dev/null
"$bin/startup_probe" "$rounds" "$work/app/quillon" "$bin/startup_floor"
