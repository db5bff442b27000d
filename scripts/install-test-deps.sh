#!/usr/bin/env bash
# What the tests need on top of the build: GoogleTest, the real-window harness
# (virtual X server, compositor, tray host, input driver, screenshots), the fuzzers' compiler
# and the package checks (dpkg-shlibdeps, lintian, desktop-file-validate, appstreamcli, man).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
bash "$(dirname "$0")/install-build-deps.sh"
ensure_packages libgtest-dev googletest fonts-dejavu-core fonts-dejavu-extra \
    xvfb xcompmgr trayer xdotool imagemagick x11-utils x11-xserver-utils libx11-dev libxext-dev \
    openbox xfwm4 dbus-daemon tint2 wmctrl \
    kwin-x11 kwin-wayland mutter xwayland \
    clang libclang-rt-14-dev clang-format \
    dpkg-dev lintian desktop-file-utils appstream man-db \
    mosquitto
# The station's tests: a weather service on loopback and the certificates made for it.
ensure_packages python3 openssl
