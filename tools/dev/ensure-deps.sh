#!/usr/bin/env bash
# Installs what the build and the tests need, when it is missing: Debian
# packages through apt-get (as root) and the web shell's npm packages from
# the committed lock file. Quick when everything is present.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

packages=(
  clang-19 lld-19 libc++-19-dev libc++abi-19-dev libclang-rt-19-dev
  libc++-19-dev-wasm32 libc++abi-19-dev-wasm32 libclang-rt-19-dev-wasm32 wasi-libc
  cmake ninja-build pkg-config googletest
  libwebkit2gtk-4.1-dev ffmpeg libpng-dev libjpeg62-turbo-dev
  chromium xvfb xauth x11-utils
  # WebKitGTK plays sound through GStreamer: WAV (wavparse) and MP3
  # (mpg123audiodec) come with the good plugins, OGG Vorbis with the base ones.
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
)
missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
command -v node >/dev/null 2>&1 || missing+=(nodejs npm)

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm ci when node_modules is missing or older than the lock file.
web="$root/web"
if [[ ! -f "$web/node_modules/.package-lock.json" || "$web/package-lock.json" -nt "$web/node_modules/.package-lock.json" ]]; then
  echo "Installing the web shell's npm packages"
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
fi
