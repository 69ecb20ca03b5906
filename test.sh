#!/usr/bin/env bash
# Builds VELK and runs every test: unit tests of the core, host and shell,
# the end-to-end tests in headless Chromium and the window test under Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/dev/ensure-deps.sh"
"$root/tools/dev/build.sh"
cd "$root/build/native"
ctest --output-on-failure -j2 "$@"
