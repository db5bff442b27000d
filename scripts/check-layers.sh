#!/usr/bin/env bash
# Fails when a folder includes a header of a folder above it. The layers, lowest first:
# platform, core, net, render, client, readings (the kept history of readings), then editor and
# options side by side (they share the colour dialog), then app.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
layers=(platform core net render client readings "editor options" app)
status=0
for ((i = 0; i < ${#layers[@]}; ++i)); do
    for folder in ${layers[i]}; do
        [ -d "$folder" ] || continue
        forbidden=()
        for ((j = i + 1; j < ${#layers[@]}; ++j)); do
            forbidden+=(${layers[j]})
        done
        [ ${#forbidden[@]} -eq 0 ] && continue
        pattern="^#include \"($(IFS='|'; echo "${forbidden[*]}"))/"
        if found=$(git ls-files -- "$folder/*.cpp" "$folder/*.h" | xargs -r grep -nE "$pattern"); then
            echo "$found"
            status=1
        fi
    done
done
if [ $status -ne 0 ]; then
    echo "layers: the includes above reach into a higher folder" >&2
    exit 1
fi
echo "layers: no folder includes a higher one"
