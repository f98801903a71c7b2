#!/usr/bin/env bash
# Installs what Ironvale needs to build, test and play, by package name, then makes sure SDL3 is
# available: the system's libsdl3-dev where the distribution carries it, otherwise SDL3 3.2.10 built
# from Debian 13's source package into a cache prefix outside the source tree.
# Prints the CMake prefix path to use for SDL3 on its last line (empty when the system has it).
set -euo pipefail

SDL_VERSION=3.2.10
SDL_DEB_VERSION=3.2.10+ds-1
CACHE_ROOT="${IRV_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ironvale}"
SDL_PREFIX="$CACHE_ROOT/sdl3-$SDL_VERSION"

log() { echo "setup: $*" >&2; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Packages for building and testing the project.
BASE_PACKAGES=(build-essential cmake ninja-build pkg-config git libgtest-dev libgmock-dev
  libbenchmark-dev libpng-dev xvfb xauth libx11-dev clang-format clang libclang-rt-dev python3
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev)
# Development packages SDL3 loads at run time when it is built here (video and audio back ends).
SDL_BUILD_PACKAGES=(libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxfixes-dev
  libxss-dev libxtst-dev libxkbcommon-dev libwayland-dev wayland-protocols libdecor-0-dev
  libegl-dev libgl-dev libdrm-dev libgbm-dev libasound2-dev libpulse-dev libpipewire-0.3-dev
  libudev-dev libdbus-1-dev dpkg-dev xz-utils)

missing_packages() {
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      echo "$p"
    fi
  done
}

install_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  [ "${#missing[@]}" -eq 0 ] && return 0
  log "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # Another package manager at work (an automatic update) holds dpkg's lock: wait for it.
  as_root apt-get -o DPkg::Lock::Timeout=600 update -qq
  as_root apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

system_has_sdl3() {
  pkg-config --exists 'sdl3 >= 3.2' 2>/dev/null
}

distribution_carries_sdl3() {
  apt-cache show libsdl3-dev >/dev/null 2>&1
}

# The mirror address comes from the system's own apt sources, never from this script.
system_mirror() {
  local uri=""
  if [ -d /etc/apt/sources.list.d ]; then
    uri=$(grep -hE '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' |
      grep -v security | head -n 1 || true)
  fi
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1=="deb" && $0 !~ /security/ {for(i=2;i<=NF;i++) if($i ~ /^[a-z]+:\/\//){print $i; exit}}' \
      /etc/apt/sources.list)
  fi
  echo "$uri"
}

build_sdl3_from_source() {
  if [ -f "$SDL_PREFIX/lib/cmake/SDL3/SDL3Config.cmake" ] || [ -f "$SDL_PREFIX/lib64/cmake/SDL3/SDL3Config.cmake" ]; then
    return 0
  fi
  install_packages "${SDL_BUILD_PACKAGES[@]}"
  local work="$CACHE_ROOT/sdl3-build"
  rm -rf "$work"
  mkdir -p "$work"/apt/{etc,state/lists/partial,cache/archives/partial} "$work/src"
  local mirror
  mirror=$(system_mirror)
  if [ -z "$mirror" ]; then
    log "no Debian mirror found in the system's apt sources; cannot fetch SDL3"
    exit 1
  fi
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  echo "deb-src [signed-by=$keyring] $mirror trixie main" >"$work/apt/etc/sources.list"
  local apt_opts=(-o "Dir::Etc::SourceList=$work/apt/etc/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
    -o "Dir::State=$work/apt/state" -o "Dir::Cache=$work/apt/cache" -o "APT::Sandbox::User=root")
  log "fetching the SDL3 $SDL_DEB_VERSION source package"
  apt-get "${apt_opts[@]}" -qq update
  (cd "$work/src" && apt-get "${apt_opts[@]}" -qq source --download-only "libsdl3=$SDL_DEB_VERSION")
  tar -xf "$work/src/libsdl3_${SDL_VERSION}+ds.orig.tar.xz" -C "$work/src"
  local srcdir
  srcdir=$(find "$work/src" -maxdepth 1 -mindepth 1 -type d -iname '*sdl*' | head -n 1)
  log "building SDL3 into $SDL_PREFIX"
  cmake -S "$srcdir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$SDL_PREFIX" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TESTS=OFF \
    -DSDL_EXAMPLES=OFF -DSDL_INSTALL_TESTS=OFF -DSDL_TEST_LIBRARY=OFF >"$work/configure.log" 2>&1 ||
    { tail -n 30 "$work/configure.log" >&2; exit 1; }
  cmake --build "$work/build" >"$work/build.log" 2>&1 || { tail -n 30 "$work/build.log" >&2; exit 1; }
  cmake --install "$work/build" >/dev/null
  rm -rf "$work"
}

main() {
  if ! command -v apt-get >/dev/null 2>&1; then
    log "this set-up needs a Debian or Ubuntu system (apt-get)"
    exit 1
  fi
  install_packages "${BASE_PACKAGES[@]}"
  if system_has_sdl3; then
    echo ""
    return 0
  fi
  if distribution_carries_sdl3; then
    install_packages libsdl3-dev
    echo ""
    return 0
  fi
  build_sdl3_from_source
  echo "$SDL_PREFIX"
}

# Two builds started side by side (say a fuzz build beside the tests) run their set-ups one after
# the other: the second then finds the packages and SDL3 in place instead of racing the first for
# apt's lock or for SDL3's build folder.
mkdir -p "$CACHE_ROOT"
exec 9>"$CACHE_ROOT/setup.lock"
flock 9
main "$@"
