#!/usr/bin/env bash
# The real-window test: runs the program on an X server (the caller provides one, e.g. xvfb-run),
# lets the probe check the window and close it, and expects the program to end with status 0.
set -u
exe="$1"
probe="$2"
export SDL_VIDEO_DRIVER=x11
export SDL_AUDIO_DRIVER=dummy
# An empty asset directory keeps the screen still (the game waits at its disk prompt), so the
# probe can compare the picture at several window sizes.
assets=$(mktemp -d)
trap 'rm -rf "$assets"' EXIT
IRV_ASSET_DIRECTORY="$assets" "$exe" >/dev/null &
pid=$!
"$probe"
probe_status=$?
for _ in $(seq 1 300); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "real_window: the program did not end after the close request" >&2
  kill -9 "$pid"
  exit 1
fi
wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
  echo "real_window: the program ended with status $status, not 0" >&2
  exit 1
fi
exit "$probe_status"
