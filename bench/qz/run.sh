#!/bin/sh
# Speed of the .qz engine against zlib, each pair timed in the same run, printing the ratios:
# reading two archives through the engine against Python's zlib inflating the same streams
# (with the same CRC checks):
#   large: about 256 MiB of mixed data in 64 entries of 4 MiB
#   small: 20,000 entries of 4,000 bytes each (80 MB), half text, half random bytes
# and writing a .qz of 256 MiB of mixed files through the update driver against zlib level 6
# raw Deflate of the same files.
# Usage: bench/qz/run.sh [build folder of the project]   (default: build/ beside this repository)
# The archives and files are made once and kept when QZ_BENCH_DIR is set.
set -e
here=$(cd "$(dirname "$0")" && pwd)
project_build=$(cd "${1:-$here/../../build}" && pwd)
work=${QZ_BENCH_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/qzbench.XXXXXX")}
mkdir -p "$work"
python=$(python3 -c 'import sys; print(sys.executable)')

# Build output goes to stderr, so that a failed build shows why.
cmake --build "$project_build" --target ambrelix_app -j3 >&2
cmake -S "$here" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DAMBRELIX_BUILD="$project_build" >&2
cmake --build "$work/build" -j3 >&2

make_archive() { # name, python expression building the entry list
    [ -f "$work/$1" ] && return 0
    "$python" - "$work/$1" "$here/../../tests/qz" "$2" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
import qzref
mib = 1 << 20
entries = eval(sys.argv[3])
qzref.write_archive({'entries': entries}, sys.argv[1])
PY
}

make_archive large.qz "[{'name': '%s/%02d' % (k, i), k: 4 * mib, 'seed': i + (100 if k == 'text' else 0)}
                         for i in range(32) for k in ('random', 'text')]"
make_archive small.qz "[{'name': 'd%03d/f%05d' % (i // 100, i), ('text' if i % 2 else 'random'): 4000, 'seed': i}
                         for i in range(20000)]"

best() { echo "$@" | tr ' ' '\n' | sort -n | head -1; }

# one warm-up read so that both sides find the file in the page cache; then five alternating
# rounds, keeping each side's best time, so that a busy machine disturbs the ratio less
measure() {
    archive="$work/$1"
    cat "$archive" >/dev/null
    engine=; zlib_time=
    for round in 1 2 3 4 5; do
        set -- $("$work/build/qzbench" "$archive")
        engine="$engine $1"; engine_bytes=$2; engine_failures=$3; engine_rss=$4
        set -- $("$python" "$here/pyinflate.py" "$archive")
        zlib_time="$zlib_time $1"; zlib_bytes=$2
    done
    engine=$(best $engine); zlib_time=$(best $zlib_time)
    echo "$(basename "$archive"): $(du -h "$archive" | cut -f1) on disk"
    echo "  engine: best ${engine}s for $engine_bytes bytes ($engine_failures failures), peak memory ${engine_rss} KiB"
    echo "  python zlib: best ${zlib_time}s for $zlib_bytes bytes"
    "$python" -c "print('  ratio engine/zlib: %.3f' % ($engine / $zlib_time))"
}

measure large.qz
measure small.qz

# writing: the same 256 MiB of files as the large archive holds
if [ ! -d "$work/data" ]; then
    mkdir -p "$work/data"
    "$python" - "$work/data" "$here/../../tests/qz" <<'PY'
import os, sys
sys.path.insert(0, sys.argv[2])
import qzref
mib = 1 << 20
for i in range(32):
    for kind in ('random', 'text'):
        data = qzref.entry_data({kind: 4 * mib, 'seed': i + (100 if kind == 'text' else 0)})
        with open(os.path.join(sys.argv[1], '%s%02d' % (kind, i)), 'wb') as f:
            f.write(data)
PY
fi
mkdir -p "$work/out"
engine=; zlib_time=
for round in 1 2 3; do
    set -- $("$work/build/qzwritebench" "$work/data" "$work/out")
    engine="$engine $1"; zlib_time="$zlib_time $2"; engine_bytes=$3; zlib_bytes=$4
done
engine=$(best $engine); zlib_time=$(best $zlib_time)
echo "writing 256 MiB of mixed files:"
echo "  engine: best ${engine}s, archive of $engine_bytes bytes"
echo "  zlib level 6: best ${zlib_time}s, $zlib_bytes bytes of raw Deflate"
"$python" -c "print('  ratio engine/zlib: %.3f' % ($engine / $zlib_time))"
rm -rf "$work/out"
[ -z "$QZ_BENCH_DIR" ] && rm -rf "$work"
exit 0
