#!/usr/bin/env bash
# Fails when a lower layer of src/ includes a header of a layer above it, or when code outside
# src/platform and src/host includes SDL. The layers, from the
# bottom: platform, assets, ui, then world / combat / buildings, then flow and host. The higher
# layers reach down freely; a lower one reaches up only through hooks installed at start-up.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
check() {
    local layer=$1 above=$2
    local found
    found=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($above)/" "src/$layer" || true)
    if [ -n "$found" ]; then
        echo "src/$layer includes a layer above it:" >&2
        echo "$found" >&2
        status=1
    fi
}
check platform 'assets|ui|world|combat|buildings|flow|host'
check assets 'ui|world|combat|buildings|flow|host'
check ui 'world|combat|buildings|flow|host'
# SDL is the platform's business: only src/platform and src/host include it.
sdl=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<SDL3/' src --include='*.cpp' --include='*.h' |
  grep -vE '^src/(platform|host)/' || true)
if [ -n "$sdl" ]; then
    echo "SDL is included outside src/platform and src/host:" >&2
    echo "$sdl" >&2
    status=1
fi
exit $status
