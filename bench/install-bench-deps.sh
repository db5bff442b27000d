#!/usr/bin/env bash
# What the benchmarks need beyond the tests: Conky as the peer of the idle-cost bench, and perf
# for profiles. CI does not run the benchmarks and does not need these.
set -euo pipefail
. "$(dirname "$0")/../scripts/lib.sh"
bash "$(dirname "$0")/../scripts/install-test-deps.sh"
ensure_packages conky-std linux-perf libxdamage-dev
# The many-fonts case of the desktop benches: a desktop with Noto installed, as most are.
ensure_packages fonts-noto-core
