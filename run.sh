#!/usr/bin/env bash
# Builds VELK and runs the client: `./run.sh [--game DIR]` (the demo game by default).
# Without a display it serves the client on loopback and prints the URL.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/dev/ensure-deps.sh"
"$root/tools/dev/build.sh"
velk="$root/build/native/host/velk"
# The forged demo game unless a game folder is given.
if [[ " $* " != *" --game "* && " $* " != *" --game="* ]]; then
  set -- --game "$root/build/native/demo-game" "$@"
fi
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec "$velk" "$@"
fi
echo "No display: serving the client instead; open the URL below in a browser."
exec "$velk" --serve "$@"
