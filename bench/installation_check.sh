#!/usr/bin/env bash
# `velk-tool check` of a whole installation (every file read, parsed,
# decompiled and checked) against `cat` of every file of the same folder,
# as whole processes in turn (A B A B) with farm-bench; the A/B ratio is the
# figure, beside its bar of 10.
#   bench/installation_check.sh [GAME_DIR] [VELK_TOOL] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
game=${1:-$root/build/native/demo-game}
tool=${2:-$root/build/native/tools/velk-tool/velk-tool}
runs=${3:-10}
# The check's verdict first: a benchmark of a check that fails measures nothing.
"$tool" check --game "$game" >/dev/null
echo "files: $(find "$game" -type f | wc -l), $(du -sh "$game" | cut -f1); bar: A/B at most 10"
farm-bench -n "$runs" --vs "sh -c 'find \"$game\" -type f -exec cat {} + >/dev/null'" -- "$tool" check --game "$game"
