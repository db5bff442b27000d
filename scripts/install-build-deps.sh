#!/usr/bin/env bash
# What building and running the program needs on Debian 12 (Qt Linguist's tools build the
# catalogues; Qt's own catalogues translate its dialogs).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
ensure_packages ca-certificates cmake make g++ pkg-config dpkg-dev qt6-base-dev libgl-dev libqt6sql6-sqlite \
    libfontconfig-dev libmosquitto-dev \
    libxcb1-dev libxcb-shape0-dev libxcb-xfixes0-dev libxcb-shm0-dev \
    qt6-tools-dev qt6-l10n-tools qt6-translations-l10n qt6-wayland \
    fonts-liberation fontconfig \
    xvfb xcompmgr imagemagick x11-utils x11-xserver-utils
