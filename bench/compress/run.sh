#!/usr/bin/env bash
# Compresses about 35 MB of mixed files (text, random bytes, structured binary data, a thousand
# small files) to 7z (level 5, LZMA2) and to zip (level 5, Deflate) through the archive worker
# and with `7z a` at the same settings, in the same run. Both are timed as whole processes from
# outside (best of three, alternating; ROUNDS=n changes the count), the worker's archives are
# tested, and the ratios are printed.
# Usage: bench/compress/run.sh [build folder]   (default: build/ beside this repository)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
cmake --build "$build" --target compressbench -j4 >&2
bench="$build/bench/compress/compressbench"

work=$(mktemp -d "${TMPDIR:-/tmp}/compressbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 - "$work/data" <<'PY'
import os, random, struct, sys
root = sys.argv[1]
random.seed(7)
words = ["".join(random.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(random.randint(2, 11)))
         for _ in range(6000)]
def text(size):
    out, n = [], 0
    while n < size:
        line = " ".join(random.choices(words, k=12)) + "\n"
        out.append(line)
        n += len(line)
    return "".join(out).encode()[:size]
def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
for i in range(10):                        # 10 MB of text
    write(os.path.join(root, "text", "doc%03d.txt" % i), text(1 << 20))
for i in range(1):                         # 8 MB that does not compress
    write(os.path.join(root, "random", "blob%02d.bin" % i), os.urandom(8 << 20))
for i in range(1):                         # 10 MB of records
    rows = bytearray()
    base = random.randint(0, 1 << 30)
    while len(rows) < 10 << 20:
        k = len(rows) // 24
        rows += struct.pack("<QIIfI", base + k, k % 977, random.randint(0, 255), k * 0.5, 0xABCD)
    write(os.path.join(root, "records", "table%d.dat" % i), bytes(rows[:10 << 20]))
for i in range(1000):                      # 1,000 small files, about 7.5 MB
    write(os.path.join(root, "small", "d%02d" % (i // 100), "f%04d.txt" % i), text(random.randint(100, 15000)))
PY
echo "data: $(du -sh "$work/data" | cut -f1) in $(find "$work/data" -type f | wc -l) files"

threads=$(nproc)
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# measure <name> <extension> <format number> <method number> <7z options...>
measure() {
    local name=$1 ext=$2 format=$3 method=$4
    shift 4
    local best_worker=999999999 best_tool=999999999 start took
    for round in $(seq "${ROUNDS:-3}"); do
        rm -f "$work/w.$ext"; sync
        start=$(now_ms)
        "$bench" "$work/w.$ext" "$format" 5 "$method" "$work/data"
        took=$(( $(now_ms) - start ))
        [ $took -lt $best_worker ] && best_worker=$took
        rm -f "$work/t.$ext"; sync
        start=$(now_ms)
        (cd "$work" && 7z a -bd "$@" "t.$ext" data >/dev/null)
        took=$(( $(now_ms) - start ))
        [ $took -lt $best_tool ] && best_tool=$took
    done
    7z t "$work/w.$ext" >/dev/null || { echo "$name: the worker's archive does not test"; exit 1; }
    python3 -c 'import sys; n=sys.argv[1]; w,t,ws,ts=map(int,sys.argv[2:]); print("%-4s worker %7d ms   7z a %7d ms   ratio %.2f   sizes %d / %d" % (n, w, t, w / max(t, 1), ws, ts))' \
        "$name" "$best_worker" "$best_tool" "$(stat -c %s "$work/w.$ext")" "$(stat -c %s "$work/t.$ext")"
}

measure 7z 7z 0 0 -t7z -mx=5 -m0=LZMA2 "-mmt=$threads"
measure zip zip 6 4 -tzip -mx=5 -mm=Deflate "-mmt=$threads"
