#!/usr/bin/env bash
# What building and running the program needs on Debian 12.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
ensure_packages ca-certificates cmake make g++ pkg-config qt6-base-dev libgl-dev libqt6sql6-sqlite \
    libxcb1-dev libxcb-shape0-dev libxcb-xfixes0-dev libxcb-shm0-dev \
    fonts-liberation fontconfig \
    xvfb xcompmgr imagemagick x11-utils x11-xserver-utils
