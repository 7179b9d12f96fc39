#!/usr/bin/env bash
# Whole-folder selections in panel 0 of the main window at 50,000 and 200,000 files:
#  - lists: Ctrl+A, then the list of files that copy, move, cut and add to archive take, and the
#    drag's URL list; printed in microseconds per file, so linear growth shows as equal figures;
#  - delete: Ctrl+A, Shift+Delete, Yes on 50,000 files, until the folder is empty, against rm -rf
#    of the same folder, alternating, best of ROUNDS (default 3); prints the ratio (COUNTS="50000
#    200000" adds the larger folder, to see the growth).
# Usage: bench/mainwindow/selection.sh [build folder]   (default: build/ beside this repository)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
cmake --build "$build" --target selectionbench -j4 >&2
bench="$build/bench/mainwindow/selectionbench"

work=$(mktemp -d "${TMPDIR:-/tmp}/selectionbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=offscreen

make_folder() { # folder, count
    python3 - "$1" "$2" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
os.makedirs(folder)
for i in range(count):
    with open(os.path.join(folder, "file%06d.txt" % i), "w") as f:
        f.write("x" * (i % 64))
PY
    sync
}
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
uptime

for count in 50000 200000; do
    make_folder "$work/list" $count
    read -r listed select list drag < <("$bench" "$work/list" $count lists 2>/dev/null)
    [ "$listed" = $count ] || { echo "the window listed $listed of $count files"; exit 1; }
    python3 -c 'import sys; n, s, l, d = map(int, sys.argv[1:]); print("%6d files: select all %5d ms   file list %5d ms (%.2f us/file)   drag URLs %5d ms (%.2f us/file)" % (n, s, l, 1000.0 * l / n, d, 1000.0 * d / n))' \
        $count "$select" "$list" "$drag"
    rm -rf "$work/list"
done

for count in ${COUNTS:-50000}; do
    best_window=999999999 best_rm=999999999
    for round in $(seq "${ROUNDS:-3}"); do
        make_folder "$work/w" $count
        read -r _ took < <("$bench" "$work/w" $count delete 2>/dev/null) || { echo "the window left files"; exit 1; }
        [ "$took" -lt $best_window ] && best_window=$took
        rm -rf "$work/w"
        make_folder "$work/r" $count
        start=$(now_ms); rm -rf "$work/r"; took=$(( $(now_ms) - start ))
        [ $took -lt $best_rm ] && best_rm=$took
    done
    python3 -c 'import sys; n, w, r = map(int, sys.argv[1:]); print("%6d files: Ctrl+A, Shift+Delete, Yes %6d ms (%.1f us/file)   rm -rf %5d ms   ratio %.2f" % (n, w, 1000.0 * w / n, r, w / max(r, 1)))' \
        $count $best_window $best_rm
done
