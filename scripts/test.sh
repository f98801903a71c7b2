#!/usr/bin/env bash
# Builds and runs every test: the normal build (with the real-window test under Xvfb) and a build
# under AddressSanitizer and UndefinedBehaviorSanitizer. Installs whatever is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

./scripts/build.sh default
ctest --preset default -j "$jobs"

./scripts/build.sh asan
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan -j "$jobs" -E 'real_window'
echo "All tests passed."
