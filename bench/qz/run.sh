#!/bin/sh
# Builds a .qz archive of about 256 MiB of mixed data with the reference writer, then times
# reading every entry through the engine against Python's zlib inflating the same streams.
set -e
here=$(cd "$(dirname "$0")" && pwd)
work=${QZ_BENCH_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/qzbench.XXXXXX")}
mkdir -p "$work"
python=$(python3 -c 'import sys; print(sys.executable)')

cmake -S "$here" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/build" -j3 >/dev/null

archive="$work/bench.qz"
if [ ! -f "$archive" ]; then
    "$python" - "$archive" "$here/../../tests/qz" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
import qzref
mib = 1 << 20
entries = []
for i in range(32):
    entries.append({'name': 'random/%02d.bin' % i, 'random': 4 * mib, 'seed': i})
    entries.append({'name': 'text/%02d.txt' % i, 'text': 4 * mib, 'seed': 100 + i})
qzref.write_archive({'entries': entries}, sys.argv[1])
PY
fi
echo "archive: $(du -h "$archive" | cut -f1) on disk, 256 MiB of data"

# one warm-up read so that both sides find the file in the page cache; then five alternating
# rounds, keeping each side's best time, so that a busy machine disturbs the ratio less
cat "$archive" >/dev/null
engine=; zlib_time=
for round in 1 2 3 4 5; do
    set -- $("$work/build/qzbench" "$archive")
    engine="$engine $1"; engine_bytes=$2; engine_failures=$3; engine_rss=$4
    set -- $("$python" "$here/pyinflate.py" "$archive")
    zlib_time="$zlib_time $1"; zlib_bytes=$2
done
best() { echo "$@" | tr ' ' '\n' | sort -n | head -1; }
engine=$(best $engine); zlib_time=$(best $zlib_time)
echo "engine: best ${engine}s for $engine_bytes bytes ($engine_failures failures), peak memory ${engine_rss} KiB"
echo "python zlib: best ${zlib_time}s for $zlib_bytes bytes"
"$python" -c "print('ratio engine/zlib: %.3f' % ($engine / $zlib_time))"
[ -z "$QZ_BENCH_DIR" ] && rm -rf "$work"
exit 0
