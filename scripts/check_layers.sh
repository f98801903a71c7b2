#!/usr/bin/env bash
# Fails when a lower layer of src/ includes a header of a layer above it. The layers, from the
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
exit $status
