#!/usr/bin/env bash
# Copies a tree of 20,000 small files through the copy window and with cp -a, and deletes
# 100,000 files given as separate paths through the delete window and with rm -rf, in the
# same run (best of 3, alternating), and prints both ratios (goals: copy at most 1.1 times cp -a,
# delete at most 1.2 times rm -rf).
# Usage: bench/filewindows/run.sh [build folder]   (default: build/ beside this repository)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
cmake --build "$build" --target filewindowsbench >/dev/null
bench="$build/bench/filewindows/filewindowsbench"

work=$(mktemp -d "${TMPDIR:-/tmp}/filewindowsbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
uptime

python3 "$here/measure.py" copy "$bench" "$work"
python3 "$here/measure.py" delete "$bench" "$work"
