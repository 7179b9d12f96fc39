#!/usr/bin/env bash
# Opens a folder of 3 files and one of 10,000 files cold in panel 0 of the main window and in a
# bare tree view on the toolkit's file-system model, each in its own process until every row is
# shown, timed as whole processes from outside (best of five, alternating), and prints the ratios.
# Usage: bench/mainwindow/run.sh [build folder]   (default: build/ beside this repository)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
cmake --build "$build" --target windowbench treebench -j4 >&2
window="$build/bench/mainwindow/windowbench"
tree="$build/bench/mainwindow/treebench"

work=$(mktemp -d "${TMPDIR:-/tmp}/windowbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The window reads and writes its settings: a private home keeps the user's own untouched.
mkdir -p "$work/home" "$work/config" "$work/runtime" "$work/files"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=offscreen
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
uptime

# Three files show mostly what starting each program costs; 10,000 what listing costs.
for count in 3 10000; do
    rm -rf "$work/files"
    mkdir "$work/files"
    python3 - "$work/files" $count <<'PY'
import os, sys
for i in range(int(sys.argv[2])):
    with open(os.path.join(sys.argv[1], "file%05d.txt" % i), "w") as f:
        f.write("x" * (i % 100))
PY
    for driver in "$window" "$tree"; do
        shown=$("$driver" "$work/files" $count 2>/dev/null)
        [ "$shown" = $count ] || { echo "$(basename "$driver") showed $shown rows"; exit 1; }
    done

    best_window=999999999 best_tree=999999999
    for round in 1 2 3 4 5; do
        start=$(now_ms); "$window" "$work/files" $count >/dev/null 2>&1; took=$(( $(now_ms) - start ))
        [ $took -lt $best_window ] && best_window=$took
        start=$(now_ms); "$tree" "$work/files" $count >/dev/null 2>&1; took=$(( $(now_ms) - start ))
        [ $took -lt $best_tree ] && best_tree=$took
    done
    python3 -c 'import sys; n, w, t = map(int, sys.argv[1:]); print("folder of %d files: main window %d ms   bare view %d ms   ratio %.2f" % (n, w, t, w / max(t, 1)))' \
        $count "$best_window" "$best_tree"
done
