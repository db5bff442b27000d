#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# in their own build folder and runs each for the given number of seconds (default 10).
# Usage: scripts/run-fuzzers.sh [seconds-per-target]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
build="$root/build-fuzz"
targets=(fuzz_arrival fuzz_reading fuzz_version fuzz_settings fuzz_template)
# Datagrams are at most 30 bytes; a template runs to 500 characters, a settings file further.
declare -A max_len=([fuzz_settings]=4096 [fuzz_template]=1024)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLON_FUZZ=ON -DQUILLON_BUILD_TESTS=OFF -DQUILLON_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    cp -n "$root"/fuzz/seeds/* "$corpus"/ 2>/dev/null || true
    echo "== $target for ${seconds}s"
    # Findings (crash-*, leak-*) land in the build folder and fail the run.
    (cd "$build" && QT_QPA_PLATFORM=offscreen "$build/bin/$target" -max_total_time="$seconds" \
        -max_len="${max_len[$target]:-64}" -print_final_stats=1 "$corpus" 2>&1 | grep -E 'stat::number_of_executed_units|ERROR|SUMMARY|Done' || true)
    if compgen -G "$build/crash-*" >/dev/null || compgen -G "$build/leak-*" >/dev/null; then
        echo "$target: a finding is in $build" >&2
        exit 1
    fi
done
