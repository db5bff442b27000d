# Sourced by the benches: a temporary folder ($work), the processes they start ($pids, ended
# last first on exit, before the folder goes), and what a process costs, read from /proc.
#   run_ns PID    time on a CPU over every thread, in nanoseconds
#   anon_kb PID   anonymous resident memory, in KiB
#   awk "$awk_median"'...'   median(LIST) in a summary's awk program: the median of numbers
#                            separated by spaces
pids=()
work=$(mktemp -d)
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

run_ns() {
    local sum=0 f v
    for f in /proc/"$1"/task/*/schedstat; do
        read -r v _ <"$f" 2>/dev/null || v=0
        sum=$((sum + v))
    done
    echo "$sum"
}
anon_kb() { awk '/^RssAnon/ {print $2}' "/proc/$1/status"; }
awk_median='
function median(list, n,   i, j, t, a) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
'
