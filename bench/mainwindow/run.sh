#!/usr/bin/env bash
# Opens a folder of 10,000 files cold in panel 0 of the main window and in a bare tree view on
# the toolkit's file-system model, each in its own process until every row is shown, timed as
# whole processes from outside (best of five, alternating), and prints the ratio.
# Usage: bench/mainwindow/run.sh [build folder]   (default: build/ beside this repository)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
cmake --build "$build" --target windowbench treebench >/dev/null
window="$build/bench/mainwindow/windowbench"
tree="$build/bench/mainwindow/treebench"

work=$(mktemp -d "${TMPDIR:-/tmp}/windowbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The window reads and writes its settings: a private home keeps the user's own untouched.
mkdir -p "$work/home" "$work/config" "$work/runtime" "$work/files"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=offscreen
python3 - "$work/files" <<'PY'
import os, sys
for i in range(10000):
    with open(os.path.join(sys.argv[1], "file%05d.txt" % i), "w") as f:
        f.write("x" * (i % 100))
PY
echo "folder: 10,000 files"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
for driver in "$window" "$tree"; do
    shown=$("$driver" "$work/files" 10000 2>/dev/null)
    [ "$shown" = 10000 ] || { echo "$(basename "$driver") showed $shown rows"; exit 1; }
done

best_window=999999999 best_tree=999999999
for round in 1 2 3 4 5; do
    start=$(now_ms); "$window" "$work/files" 10000 >/dev/null 2>&1; took=$(( $(now_ms) - start ))
    [ $took -lt $best_window ] && best_window=$took
    start=$(now_ms); "$tree" "$work/files" 10000 >/dev/null 2>&1; took=$(( $(now_ms) - start ))
    [ $took -lt $best_tree ] && best_tree=$took
done
python3 -c 'import sys; w, t = map(int, sys.argv[1:]); print("main window %d ms   bare view %d ms   ratio %.2f" % (w, t, w / max(t, 1)))' \
    "$best_window" "$best_tree"
