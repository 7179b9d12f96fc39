#!/usr/bin/env bash
# Lists a folder of 100,000 files through the panel's file-system model (sorted by name, until
# every row is there) and through the toolkit's folder listing (name order, sizes and times
# read), in the same run, best of five, alternating; prints the ratio, and the time the model
# then takes to give the texts of all rows (what painting every row would read).
# Usage: bench/fsmodel/run.sh [build folder]   (default: build/ beside this repository)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
cmake --build "$build" --target fsmodelbench >/dev/null
bench="$build/bench/fsmodel/fsmodelbench"
export QT_QPA_PLATFORM=offscreen

work=$(mktemp -d "${TMPDIR:-/tmp}/fsmodelbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
folder="$work/many"
python3 - "$folder" <<'PY'
import os, sys
os.makedirs(sys.argv[1])
for i in range(100000):
    with open(os.path.join(sys.argv[1], "file%06d.%s" % (i, ("txt", "dat", "log", "png")[i % 4])), "w") as f:
        f.write("x" * (i % 5000))
PY
echo "folder: $(ls -f "$folder" | wc -l) names (ls -f, with . and ..)"

best_model=999999999 best_qdir=999999999 best_texts=999999999
for round in 1 2 3 4 5; do
    read -r rows took texts < <("$bench" model "$folder")
    [ "$rows" = 100000 ] || { echo "the model listed $rows rows"; exit 1; }
    [ "$took" -lt "$best_model" ] && best_model=$took
    [ "$texts" -lt "$best_texts" ] && best_texts=$texts
    read -r rows took < <("$bench" qdir "$folder")
    [ "$took" -lt "$best_qdir" ] && best_qdir=$took
done
python3 -c 'import sys; m, q, t = map(int, sys.argv[1:]); print("model %d ms   QDir %d ms   ratio %.2f   (texts of all rows %d ms)" % (m, q, m / max(q, 1), t))' \
    "$best_model" "$best_qdir" "$best_texts"
