#!/usr/bin/env bash
# Builds Ironvale (installing whatever is missing) and plays it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh default
exec ./build/ironvale "$@"
