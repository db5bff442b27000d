#!/usr/bin/env bash
# What the tests need on top of the build: GoogleTest, the real-window harness
# (virtual X server, compositor, tray host, input driver, screenshots) and the fuzzers' compiler.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
bash "$(dirname "$0")/install-build-deps.sh"
ensure_packages libgtest-dev googletest \
    xvfb xcompmgr trayer xdotool imagemagick x11-utils x11-xserver-utils libx11-dev \
    openbox xfwm4 tint2 wmctrl \
    clang libclang-rt-14-dev clang-format
