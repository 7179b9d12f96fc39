#!/usr/bin/env bash
# Extracts a 7z and a zip of about 210 MB of mixed files (two large files, a few thousand
# medium and many small ones, part text, part random) with the archive worker and with `7z x`,
# in the same run, best of four each, alternating, each into a fresh folder, checks that both
# trees are the same, and prints the times and the ratios. The worker's time is measured by the
# driver from the job's start to its end (without the toolkit's start-up); 7z x is timed from
# outside. About 2 GB of disk are used for a while.
# Usage: bench/extract/run.sh [build folder]   (default: build/ beside this repository)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
cmake --build "$build" --target extractbench >/dev/null
bench="$build/bench/extract/extractbench"

work=$(mktemp -d "${TMPDIR:-/tmp}/extractbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 - "$work/src" <<'PY'
import os, random, sys
root = sys.argv[1]
random.seed(3)
words = [''.join(random.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(random.randint(2, 9))) for _ in range(4000)]
def text(size):
    out = []
    n = 0
    while n < size:
        line = ' '.join(random.choices(words, k=10)) + '\n'
        out.append(line)
        n += len(line)
    return ''.join(out).encode()[:size]
os.makedirs(os.path.join(root, 'big'))
open(os.path.join(root, 'big', 'random.bin'), 'wb').write(os.urandom(40 << 20))
open(os.path.join(root, 'big', 'text.txt'), 'wb').write(text(30 << 20))
block = text(1 << 20)
for d in range(40):
    folder = os.path.join(root, 'medium', 'd%02d' % d)
    os.makedirs(folder)
    for f in range(50):
        size = random.randint(20 << 10, 80 << 10)
        data = os.urandom(size) if f % 2 else block[random.randint(0, (1 << 20) - size):][:size]
        open(os.path.join(folder, 'f%02d.dat' % f), 'wb').write(data)
for d in range(100):
    folder = os.path.join(root, 'small', 's%03d' % d)
    os.makedirs(folder)
    for f in range(100):
        open(os.path.join(folder, 'f%03d.txt' % f), 'wb').write(text(random.randint(0, 4096)))
PY
(cd "$work/src" && 7z a -t7z "$work/mixed.7z" . >/dev/null && 7z a -tzip "$work/mixed.zip" . >/dev/null)
echo "source: $(du -sh "$work/src" | cut -f1) in $(find "$work/src" -type f | wc -l) files;" \
     "7z $(du -h "$work/mixed.7z" | cut -f1), zip $(du -h "$work/mixed.zip" | cut -f1)"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Each run writes into a fresh folder, and nothing is deleted until the end: ext4 passes over
# the inodes of files deleted in the last minute when it makes new ones, which would slow down
# whichever tool comes first after a deletion. The order alternates; the best of four counts.
run_worker() { "$bench" "$1" "$2" || { echo "the worker failed on $1" >&2; exit 1; }; }
run_tool() { local start; start=$(now_ms); 7z x -y -o"$2" "$1" >/dev/null; echo $(( $(now_ms) - start )); }

measure() {
    local archive=$1 name best_worker=999999999 best_tool=999999999 took
    name=$(basename "$archive")
    for round in 1 2 3 4; do
        for tool in worker tool; do
            [ $((round % 2)) = 0 ] && tool=$([ $tool = worker ] && echo tool || echo worker)
            sync
            if [ $tool = worker ]; then
                took=$(run_worker "$archive" "$work/ours-$name-$round")
                [ "$took" -lt $best_worker ] && best_worker=$took
            else
                took=$(run_tool "$archive" "$work/ref-$name-$round")
                [ "$took" -lt $best_tool ] && best_tool=$took
            fi
        done
    done
    diff -r "$work/ours-$name-1" "$work/ref-$name-1" >/dev/null || { echo "the trees of $name differ"; exit 1; }
    python3 -c 'import sys; n=sys.argv[1]; w,t=map(int,sys.argv[2:]); print("%-10s worker %6d ms   7z x %6d ms   ratio %.2f" % (n, w, t, w / max(t, 1)))' \
        "$name" "$best_worker" "$best_tool"
}

measure "$work/mixed.7z"
measure "$work/mixed.zip"
