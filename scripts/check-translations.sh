#!/usr/bin/env bash
# Fails when a catalogue in translations/ is behind the sources: a text that lupdate finds in the
# program's folders but the catalogue lacks, an entry whose text has left the sources, or an entry
# still unfinished. lupdate runs on a copy, so the catalogue itself is never rewritten here.
# Usage: check-translations.sh [LUPDATE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lupdate=${1:-$(command -v lupdate6 || command -v lupdate || echo /usr/lib/qt6/bin/lupdate)}
cd "$root"
# The folders the desktop program is built from; the station speaks to no user in a window.
folders=(platform core net render client readings editor options app)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for ts in translations/*.ts; do
    copy="$scratch/$(basename "$ts")"
    cp "$ts" "$copy"
    # Its warnings about classes it cannot see through macros say nothing about the catalogue.
    "$lupdate" -silent -locations none "${folders[@]}" -ts "$copy" >/dev/null 2>&1
    if ! diff -u "$ts" "$copy" >"$scratch/diff"; then
        echo "$ts: lupdate changes it (texts added to or gone from the sources):"
        cat "$scratch/diff"
        status=1
    fi
    if grep -nE 'type="(unfinished|vanished|obsolete)"' "$ts"; then
        echo "$ts: the entries above are unfinished or no longer in the sources"
        status=1
    fi
done
if [ $status -ne 0 ]; then
    echo "translations: update with lupdate (same options as above), translate, and commit" >&2
    exit 1
fi
echo "translations: every catalogue is complete and matches the sources"
