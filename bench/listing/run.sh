#!/usr/bin/env bash
# Lists a zip of 100,000 entries through the archive worker and with `7z l`, in the same run,
# both timed as whole processes from outside (best of five, alternating), and prints the ratio.
# Usage: bench/listing/run.sh [build folder]   (default: build/ beside this repository)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
cmake --build "$build" --target listbench >/dev/null
bench="$build/bench/listing/listbench"

work=$(mktemp -d "${TMPDIR:-/tmp}/listbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
archive="$work/many.zip"
python3 - "$archive" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for i in range(100000):
        z.writestr("folder%03d/file%06d.txt" % (i // 1000, i), "entry %d\n" % i)
PY
echo "archive: $(du -h "$archive" | cut -f1), 100,000 entries"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
listed=$("$bench" "$archive")
[ "$listed" = 100000 ] || { echo "the worker listed $listed entries"; exit 1; }
7z l "$archive" >/dev/null

best_worker=999999999 best_tool=999999999
for round in 1 2 3 4 5; do
    start=$(now_ms); "$bench" "$archive" >/dev/null; took=$(( $(now_ms) - start ))
    [ $took -lt $best_worker ] && best_worker=$took
    start=$(now_ms); 7z l "$archive" >/dev/null; took=$(( $(now_ms) - start ))
    [ $took -lt $best_tool ] && best_tool=$took
done
python3 -c 'import sys; w, t = map(int, sys.argv[1:]); print("worker %d ms   7z l %d ms   ratio %.2f" % (w, t, w / max(t, 1)))' \
    "$best_worker" "$best_tool"
