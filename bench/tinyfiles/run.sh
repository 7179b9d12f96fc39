#!/usr/bin/env bash
# Many small files both ways, through the archive worker and with the reference tools, in the
# same run (best of ROUNDS, default 3, alternating, each a whole process timed from outside):
#   create tar.gz of 100,000 tiny files        against tar czf
#   create tar.gz of 20,000 small files        against tar czf
#   create 7z of 100,000 tiny files (LZMA2 -mx5, the worker's method) against 7z a
#   extract that 7z (100,000 files)            against 7z x, with both peak memories
#   extract the tar.gz of 20,000 small files   against 7z x of the .gz piped into 7z x of the tar
# The worker's extraction makes its fixed 200 ms pause at the start of a job; the driver's
# figure leaves it out (it is the job's own time), the others are whole processes.
# A tar.gz row is followed by its codec floor, timed in the same rounds: the worker's two stages
# done by the reference tools with the plug-in's own Deflate (tar cf, then 7z a -tgzip -mx5 of
# that tar). The worker's ratio against it is its own overhead; against tar czf it also holds
# the difference of the codecs.
# Usage: bench/tinyfiles/run.sh [build folder]   (default: build/ beside this repository)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
cmake --build "$build" --target compressbench extractbench -j4 >&2
compress="$build/bench/compress/compressbench"
extract="$build/bench/extract/extractbench"

# Removes trees of many files, their folders side by side: nothing is timed meanwhile, and one
# rm through the 200,000 files of two extractions would take longer than the extractions.
remove_trees() {
    find "$@" -mindepth 2 -maxdepth 2 -print0 2>/dev/null | xargs -0 -r -n 8 -P "$(nproc)" rm -rf || true
    rm -rf "$@"
}
work=$(mktemp -d "${TMPDIR:-/tmp}/tinyfilesbench.XXXXXX")
trap 'remove_trees "$work"' EXIT
python3 - "$work" <<'PY'
import os, random, sys
root = sys.argv[1]
random.seed(5)
for d in range(100):                       # 100,000 tiny files
    folder = os.path.join(root, "tiny", "d%03d" % d)
    os.makedirs(folder)
    for f in range(1000):
        with open(os.path.join(folder, "f%04d.txt" % f), "w") as out:
            out.write("tiny %d %d\n" % (d, f) * random.randint(0, 3))
words = ["".join(random.choice("abcdefghij") for _ in range(random.randint(2, 8))) for _ in range(2000)]
for d in range(200):                       # 20,000 small files, up to 4 KiB of text
    folder = os.path.join(root, "small", "d%03d" % d)
    os.makedirs(folder)
    for f in range(100):
        with open(os.path.join(folder, "f%03d.txt" % f), "w") as out:
            out.write(" ".join(random.choices(words, k=random.randint(0, 700)))[:4096])
PY
sync
echo "data: 100,000 tiny and 20,000 small files; $(uptime)"
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
ratio() { # label, ours ms, reference ms, reference name
    python3 -c 'import sys; l, w, t, n = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]; print("%-34s worker %7d ms   %-12s %7d ms   ratio %.2f" % (l, w, n, t, w / max(t, 1)))' "$@"
}

# create <label> <folder> <extension> <format number> <reference command...>
create() {
    local label=$1 folder=$2 ext=$3 format=$4
    shift 4
    local best_worker=999999999 best_tool=999999999 best_floor=999999999 start took
    for round in $(seq "${ROUNDS:-3}"); do
        rm -f "$work/w.$ext" "$work/t.$ext"; sync
        start=$(now_ms); "$compress" "$work/w.$ext" "$format" 5 0 "$work/$folder"; took=$(( $(now_ms) - start ))
        [ $took -lt $best_worker ] && best_worker=$took
        sync
        start=$(now_ms); (cd "$work" && "$@" "t.$ext" "$folder" >/dev/null); took=$(( $(now_ms) - start ))
        [ $took -lt $best_tool ] && best_tool=$took
        if [ "$ext" = tar.gz ]; then
            rm -f "$work/f.tar" "$work/f.tar.gz"; sync
            start=$(now_ms)
            (cd "$work" && tar cf f.tar "$folder" && 7z a -bd -tgzip -mx5 f.tar.gz f.tar >/dev/null)
            took=$(( $(now_ms) - start ))
            [ $took -lt $best_floor ] && best_floor=$took
        fi
    done
    7z t "$work/w.$ext" >/dev/null || { echo "$label: the worker's archive does not test"; exit 1; }
    ratio "$label" $best_worker $best_tool "$(basename "$1") ${2:-}"
    if [ "$ext" = tar.gz ]; then
        ratio "  codec floor" $best_worker $best_floor "tar+7z gzip"
        rm -f "$work/f.tar" "$work/f.tar.gz"
    fi
}

create "create tar.gz, 100,000 tiny files" tiny tar.gz 10 tar czf
cp "$work/w.tar.gz" "$work/tiny.tar.gz"
create "create tar.gz, 20,000 small files" small tar.gz 10 tar czf
cp "$work/w.tar.gz" "$work/small.tar.gz"
create "create 7z, 100,000 tiny files" tiny 7z 0 7z a -bd -t7z -mx=5 -m0=LZMA2 "-mmt=$(nproc)"
cp "$work/w.7z" "$work/tiny.7z"
rm -f "$work"/w.* "$work"/t.*

peak() { awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt"; }
# extract <label> <archive> <reference: 7z or twostage>
extract() {
    local label=$1 archive=$2 reference=$3
    local best_worker=999999999 best_tool=999999999 mem_worker=0 mem_tool=0 took start
    for round in $(seq "${ROUNDS:-3}"); do
        remove_trees "$work/out-w" "$work/out-t"; sync
        took=$(/usr/bin/time -v -o "$work/time.txt" "$extract" "$archive" "$work/out-w") \
            || { echo "the worker failed on $archive"; exit 1; }
        [ "$took" -lt $best_worker ] && best_worker=$took
        [ "$(peak)" -gt $mem_worker ] && mem_worker=$(peak)
        sync
        start=$(now_ms)
        if [ "$reference" = 7z ]; then
            /usr/bin/time -v -o "$work/time.txt" 7z x -y -o"$work/out-t" "$archive" >/dev/null
        else
            mkdir -p "$work/out-t"
            7z x -so "$archive" | /usr/bin/time -v -o "$work/time.txt" 7z x -y -si -ttar -o"$work/out-t" >/dev/null
        fi
        took=$(( $(now_ms) - start ))
        [ $took -lt $best_tool ] && best_tool=$took
        [ "$(peak)" -gt $mem_tool ] && mem_tool=$(peak)
    done
    diff -r "$work/out-w" "$work/out-t" >/dev/null || { echo "$label: the trees differ"; exit 1; }
    ratio "$label" $best_worker $best_tool "$([ "$reference" = 7z ] && echo "7z x" || echo "7z x | 7z x")"
    python3 -c 'import sys; w, t = map(int, sys.argv[1:]); print("%-34s peak memory worker %.1f MiB, reference %.1f MiB" % ("", w / 1024, t / 1024))' $mem_worker $mem_tool
    remove_trees "$work/out-w" "$work/out-t"
}

extract "extract 7z, 100,000 tiny files" "$work/tiny.7z" 7z
extract "extract tar.gz, 20,000 small files" "$work/small.tar.gz" twostage
