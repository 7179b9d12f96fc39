#!/usr/bin/env bash
# Copies a 1 GiB file and a tree of 20,000 small files with the copy engine and with cp -a,
# in the same run, and prints the times, the ratios and the engine's peak memory. The engine's
# time runs from the request to the end of the run (the driver measures it, without the
# start-up of the toolkit); cp -a is timed from outside.
# Usage: bench/copy/run.sh [build folder]   (default: build/ beside this repository)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
cmake --build "$build" --target copybench >/dev/null
bench="$build/bench/copy/copybench"

work=$(mktemp -d "${TMPDIR:-/tmp}/copybench.XXXXXX")
trap 'rm -rf "$work"' EXIT

head -c $((1 << 30)) /dev/urandom > "$work/big"
head -c 1024 /dev/urandom > "$work/small"
python3 - "$work/tree" <<'PY'
import os, random, sys
root = sys.argv[1]
random.seed(1)
for d in range(200):
    folder = os.path.join(root, "d%03d" % d)
    os.makedirs(folder)
    for f in range(100):
        with open(os.path.join(folder, "f%03d.txt" % f), "wb") as out:
            out.write(os.urandom(random.randint(0, 4096)))
PY

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# best of three for each tool, alternating, each into a fresh destination
measure() {
    local source=$1 best_engine=999999999 best_cp=999999999 rss=0 start took result
    for round in 1 2 3; do
        for tool in engine cp; do
            rm -rf "$work/out"; mkdir "$work/out"; sync
            if [ $tool = engine ]; then
                result=$("$bench" "$source" "$work/out")
                took=${result% *}
                rss=${result#* }
            else
                start=$(now_ms)
                cp -a "$source" "$work/out/"
                took=$(( $(now_ms) - start ))
            fi
            if [ $tool = engine ]; then
                [ $took -lt $best_engine ] && best_engine=$took
            else
                [ $took -lt $best_cp ] && best_cp=$took
            fi
        done
    done
    python3 -c 'import sys; n=sys.argv[1]; e,c,r=map(int,sys.argv[2:]); print("%-14s engine %6d ms   cp -a %6d ms   ratio %.2f   engine peak RSS %d KiB" % (n, e, c, e / max(c, 1), r))' \
        "$2" "$best_engine" "$best_cp" "$rss"
}

measure "$work/big" "1 GiB file"
measure "$work/small" "1 KiB file"
measure "$work/tree" "20,000 files"
