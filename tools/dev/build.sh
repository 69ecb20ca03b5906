#!/usr/bin/env bash
# Configures (once) and builds everything: the core for wasm32-wasi, the web
# shell, the host, the tools and the tests, in build/native.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
[[ -f build/native/build.ninja ]] || cmake --preset native >/dev/null
cmake --build build/native
