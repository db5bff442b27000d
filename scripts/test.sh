#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/lib.sh"
bash "$root/scripts/install-test-deps.sh"
build_project
# A short run of every fuzz target (clang, AddressSanitizer, UndefinedBehaviorSanitizer).
bash "$root/scripts/run-fuzzers.sh" 5
cd "$root/build"
ctest --output-on-failure -j"$(nproc)" --timeout 300
