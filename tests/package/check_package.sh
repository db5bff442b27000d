#!/usr/bin/env bash
# Builds the Debian package from the finished build, unpacks it into a folder and checks it as
# a packager would: the file list, the icon sizes, the desktop entry, the AppStream metadata,
# lintian, the control fields, and the unpacked programs' --help and --version without a display.
# The unpacked tree is left in WORK/root for the real-window test of the installed program.
set -euo pipefail
build=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAILED: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/quillon_*_amd64.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single quillon_<version>_amd64.deb"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
[ "$(basename "$deb")" = "quillon_${version}_amd64.deb" ] || fail "file name $(basename "$deb")"

dpkg-deb -x "$deb" "$work/root"
(cd "$work/root" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/files.txt"
diff -u "$here/expected-files.txt" "$work/files.txt" || fail "file list"

# Dependencies come from dpkg-shlibdeps: the Qt libraries the program links, with versions.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6sql6; do
    grep -Eq "(^|, )$lib \(>= " <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# Qt's catalogues, which translate Qt's own dialogs into the program's language.
grep -Eq "(^|, )qt6-translations-l10n(,|$| )" <<<"$depends" || fail "Depends lacks Qt's catalogues: $depends"
grep -Eq "(^|, )libqt6sql6-sqlite(,|$| )" <<<"$depends" || fail "Depends lacks the SQLite driver: $depends"
[ -n "$(dpkg-deb -f "$deb" Description | sed -n 2p)" ] || fail "no long description"

for size in 16 24 32 48 64 128 256; do
    png=$work/root/usr/share/icons/hicolor/${size}x${size}/apps/quillon.png
    [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "icon $size"
done

desktop=$work/root/usr/share/applications/quillon.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
for key in 'Name=' 'Name\[ru\]=' 'Comment=' 'Comment\[ru\]=' 'Exec=quillon$' 'Icon=quillon$' \
    'Categories=' 'StartupNotify=false$'; do
    grep -q "^$key" "$desktop" || fail "desktop entry lacks $key"
done
appstreamcli validate --no-net "$work/root/usr/share/metainfo/"*.metainfo.xml ||
    fail "appstreamcli validate"
grep -q '<image>https://[^<]*docs/screenshot.png</image>' \
    "$work/root/usr/share/metainfo/"*.metainfo.xml || fail "no screenshot in the metainfo"
grep -q '<project_license>GPL-3.0-or-later</project_license>' \
    "$work/root/usr/share/metainfo/"*.metainfo.xml || fail "metainfo names no GPL-3.0-or-later"
# The copyright file in Debian's machine-readable form, naming the licence the metadata names.
copyright=$work/root/usr/share/doc/quillon/copyright
head -1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "copyright file not machine-readable"
grep -q '^License: GPL-3+$' "$copyright" || fail "copyright names no GPL-3+"
# The station's user unit is enabled for every user the Debian way, and forgotten on purge.
dpkg-deb -e "$deb" "$work/control"
grep -q "deb-systemd-helper --user enable 'quillon-station.service'" "$work/control/postinst" ||
    fail "postinst does not enable the user unit"
grep -q "deb-systemd-helper --user purge 'quillon-station.service'" "$work/control/postrm" ||
    fail "postrm does not purge the user unit's state"
[ ! -e "$work/control/preinst" ] && [ ! -e "$work/control/prerm" ] || fail "unexpected maintainer scripts"
grep -q "^ExecStart=/usr/bin/quillon-station --config$" "$work/root/usr/lib/systemd/user/quillon-station.service" ||
    fail "user unit's ExecStart"
grep -q "^ExecStart=/usr/bin/quillon-station --config /etc/quillon-station/%i.ini$" \
    "$work/root/usr/lib/systemd/system/quillon-station@.service" || fail "system unit's ExecStart"
for page in {,ru/}man1/quillon{,-station}; do
    warnings=$(man --warnings -l "$work/root/usr/share/man/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man page $page: $warnings"
done
# The metainfo describes the program in English and in Russian.
for lang in '' ' xml:lang="ru"'; do
    grep -q "<p$lang>" "$work/root/usr/share/metainfo/"*.metainfo.xml || fail "no description <p$lang>"
done

# lintian exits non-zero on errors; warnings are printed for whoever reads the log.
lintian --tag-display-limit 0 "$deb" || fail "lintian"

# The unpacked programs answer on a terminal without a display and write nothing.
home=$work/home
mkdir -p "$home"
run() { env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" QT_QPA_PLATFORM= "$@"; }
[ "$(run "$work/root/usr/bin/quillon" --version)" = "quillon $version" ] || fail "--version"
help=$(run "$work/root/usr/bin/quillon" --help)
grep -q "This copy is installed" <<<"$help" || fail "--help names no installed mode: $help"
grep -qF "$home/.config/Quillon/Quillon.ini" <<<"$help" || fail "--help names no settings file"
grep -qF "$work/root/usr/share/quillon/Texture/" <<<"$help" || fail "--help names no shipped textures"
run "$work/root/usr/bin/quillon-station" --help 2>&1 | grep -q "^Usage: quillon-station" ||
    fail "quillon-station --help"
# Started without a display it says so in one line and ends with status 1, not with a core dump.
status=0
nodisplay=$(run "$work/root/usr/bin/quillon" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "without a display: status $status: $nodisplay"
[ "$(wc -l <<<"$nodisplay")" -eq 1 ] && grep -q '^quillon: ' <<<"$nodisplay" ||
    fail "without a display: $nodisplay"
[ -z "$(find "$home" -mindepth 1 -print -quit)" ] || fail "--help wrote into the home folder"
(cd "$work/root" && find . -type f -o -type l | sed 's|^\./||' | sort) | diff -q - "$work/files.txt" >/dev/null ||
    fail "--help wrote into the unpacked tree"
echo "package checks passed: $(basename "$deb")"
