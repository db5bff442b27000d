#!/usr/bin/env bash
# Installs what the tests need, checks formatting and layering, builds everything and runs every
# test, runs each fuzz target for a few seconds, then runs the whole unit and real-window suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib.sh"
bash "$root/scripts/install-test-deps.sh"
bash "$root/scripts/check-format.sh"
bash "$root/scripts/check-layers.sh"

build_project
(cd "$root/build" && ctest --output-on-failure -j"$(nproc)" --timeout 300)

# A short run of every fuzz target (clang, AddressSanitizer, UndefinedBehaviorSanitizer).
bash "$root/scripts/run-fuzzers.sh" 5

# The sanitizer build: its own folder, the same tests; the benchmarks are left out.
cd "$root"
cmake --preset asan-ubsan >/dev/null
cmake --build --preset asan-ubsan -j"$(nproc)"
ctest --preset asan-ubsan -j"$(nproc)"
