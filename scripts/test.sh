#!/usr/bin/env bash
# Builds and runs every test: the normal build (with the real-window test under Xvfb) and a build
# under AddressSanitizer and UndefinedBehaviorSanitizer. Installs whatever is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
./scripts/check_layers.sh

./scripts/build.sh default
ctest --preset default -j "$jobs"

./scripts/build.sh asan
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan -j "$jobs" -E 'real_window'
# The audio thread and the main thread share the speaker state: the platform and sound tests also
# run under ThreadSanitizer.
./scripts/build.sh tsan
TSAN_OPTIONS=halt_on_error=1 ctest --preset tsan -j "$jobs" -R 'Speaker|Sound|Tune|Effect'

# A short run of every fuzz target (libFuzzer, clang); longer runs are done by hand, for example
# build-fuzz/fuzz/cmp_fuzz -runs=1000000.
./scripts/build.sh fuzz
for fuzzer in build-fuzz/fuzz/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  echo "fuzz: $(basename "$fuzzer")"
  "$fuzzer" -max_total_time="${IRV_FUZZ_SECONDS:-10}" -artifact_prefix=build-fuzz/ >/dev/null 2>"build-fuzz/$(basename "$fuzzer").log" ||
    { tail -n 40 "build-fuzz/$(basename "$fuzzer").log" >&2; exit 1; }
done
echo "All tests passed."
