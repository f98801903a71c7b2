#!/usr/bin/env bash
# Configures and builds one preset (default: "default"), after the set-up has made sure that every
# tool and library is there.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
sdl_prefix=$(./scripts/setup.sh | tail -n 1)
args=(--preset "$preset")
if [ -n "$sdl_prefix" ]; then
  args+=("-DCMAKE_PREFIX_PATH=$sdl_prefix")
fi
cmake "${args[@]}" >/dev/null
cmake --build --preset "$preset"
