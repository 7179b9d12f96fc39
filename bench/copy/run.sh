#!/usr/bin/env bash
# Copies a 1 GiB file, a 1 KiB file and a tree of 20,000 small files with the copy engine and
# with cp -a, in the same run, timing both the same way (whole processes, best of seven,
# alternating), and prints the times and the ratios. The 1 GiB and 20,000-file rows are the
# ones that matter (goal: at most 1.1 times cp -a); the 1 KiB row shows mostly what starting
# each program costs.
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

python3 "$here/measure.py" "$bench" "$work/big" "$work" "1 GiB file"
python3 "$here/measure.py" "$bench" "$work/small" "$work" "1 KiB file"
python3 "$here/measure.py" "$bench" "$work/tree" "$work" "20,000 files"
