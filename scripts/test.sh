#!/usr/bin/env bash
# Builds and runs every test: the normal build (with the real-window test under Xvfb) and a build
# under AddressSanitizer and UndefinedBehaviorSanitizer. Installs whatever is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
./scripts/check_layers.sh
# Layout first, in seconds: every C/C++ file git knows is as clang-format 14 and .clang-format lay
# it out (the set-up installs clang-format).
./scripts/setup.sh >/dev/null
./scripts/check_format.sh

./scripts/build.sh default
ctest --preset default -j "$jobs"

# Every test starts from the program-start state, whatever ran before it: each test program also
# runs once with its tests shuffled in one process, in ctest's directory and environment (the
# real-window test needs a display and is not a test program).
for program in build/tests/*_tests; do
  [ -x "$program" ] || continue
  log="build/tests/$(basename "$program").shuffle.log"
  echo "shuffled: $(basename "$program")"
  (cd build/tests && SDL_VIDEO_DRIVER=dummy SDL_AUDIO_DRIVER=dummy "./$(basename "$program")" --gtest_shuffle) \
    >"$log" 2>&1 || { grep -E 'with a seed|^\[  FAILED|Failure' -A3 "$log" | tail -n 60 >&2; exit 1; }
done

# The portable archive: built with CPack, unpacked in a clean directory and started there headless,
# on a short replay that takes a screenshot of the logo and ends; status 0 and the screenshot show
# that the unpacked program found the sample world that came with it.
package_dir=$(mktemp -d)
built_program="$PWD/build/ironvale"
trap 'rm -rf "$package_dir"' EXIT
(cd build && cpack -G TGZ -B "$package_dir/out" >/dev/null)
mkdir -p "$package_dir/unpacked" "$package_dir/run"
tar -xzf "$package_dir"/out/ironvale-*.tar.gz -C "$package_dir/unpacked"
printf '150 0 key 1073741893 69 0\n200 0 end\n' >"$package_dir/run/logo.rec"
(cd "$package_dir/run" && env -u IRV_ASSET_DIRECTORY -u IRV_RECORD SDL_VIDEO_DRIVER=dummy \
  SDL_AUDIO_DRIVER=dummy XDG_DATA_HOME="$package_dir/data" IRV_REPLAY=logo.rec \
  "$package_dir"/unpacked/ironvale-*/bin/ironvale >"$package_dir/run/out.txt") ||
  { echo "packaged program failed" >&2; exit 1; }
grep -q '^Screenshot saved: ' "$package_dir/run/out.txt" || { echo "packaged program took no screenshot" >&2; exit 1; }
(cd "$package_dir/run" && env -u IRV_ASSET_DIRECTORY -u IRV_RECORD SDL_VIDEO_DRIVER=dummy \
  SDL_AUDIO_DRIVER=dummy XDG_DATA_HOME="$package_dir/data" IRV_REPLAY=logo.rec \
  "$built_program" >/dev/null)
cmp -s "$package_dir"/data/ironvale/screenshots/ironvale-000[12].png ||
  { echo "the packaged program shows another screen than the built one" >&2; exit 1; }
echo "package: $(basename "$package_dir"/out/ironvale-*.tar.gz) runs"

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
  name=$(basename "$fuzzer")
  echo "fuzz: $name"
  # New inputs go to a scratch folder; the seeds from the sample world (fuzz/corpus) are read only.
  rm -rf "build-fuzz/corpus-$name" && mkdir -p "build-fuzz/corpus-$name"
  "$fuzzer" -max_total_time="${IRV_FUZZ_SECONDS:-10}" -close_fd_mask=2 -artifact_prefix="$PWD/build-fuzz/" \
    "$PWD/build-fuzz/corpus-$name" "$PWD/fuzz/corpus/$name" >/dev/null 2>"build-fuzz/$name.log" ||
    { tail -n 40 "build-fuzz/$name.log" >&2; exit 1; }
done
echo "All tests passed."
