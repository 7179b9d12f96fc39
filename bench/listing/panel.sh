#!/usr/bin/env bash
# Opens a 7z of 100,000 entries (one folder) in an archive panel's model shown by a sorting tree
# view, and lists it with `7z l`, in the same run, both timed as whole processes from outside
# (best of ROUNDS, default 3, alternating); prints the times, the ratio and both peak memories
# (maximum resident set, /usr/bin/time -v).
# Usage: bench/listing/panel.sh [build folder]   (default: build/ beside this repository)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
cmake --build "$build" --target panelbench -j4 >&2
bench="$build/bench/listing/panelbench"

work=$(mktemp -d "${TMPDIR:-/tmp}/panelbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The toolkit wants a private runtime folder; without one it warns on every run.
mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
python3 - "$work/files" <<'PY'
import os, sys
os.makedirs(sys.argv[1])
for i in range(100000):
    with open(os.path.join(sys.argv[1], "entry%06d.%s" % (i, ("txt", "dat", "log", "png")[i % 4])), "w") as f:
        f.write(str(i))
PY
(cd "$work/files" && 7z a -bd -t7z -mx=1 "$work/many.7z" . >/dev/null)
rm -rf "$work/files"
echo "archive: $(du -h "$work/many.7z" | cut -f1), 100,000 entries; $(uptime)"

# run <result var prefix> <command...>: wall milliseconds and peak KiB of one run
run() {
    local start took
    start=$(date +%s%N)
    /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null
    took=$(( ($(date +%s%N) - start) / 1000000 ))
    echo "$took $(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")"
}
rows=$("$bench" "$work/many.7z")
[ "$rows" = 100000 ] || { echo "the panel showed $rows rows"; exit 1; }
7z l "$work/many.7z" >/dev/null

best_panel=999999999 best_tool=999999999 mem_panel=0 mem_tool=0
for round in $(seq "${ROUNDS:-3}"); do
    read -r took mem < <(run "$bench" "$work/many.7z")
    [ "$took" -lt $best_panel ] && best_panel=$took
    [ "$mem" -gt $mem_panel ] && mem_panel=$mem
    read -r took mem < <(run 7z l "$work/many.7z")
    [ "$took" -lt $best_tool ] && best_tool=$took
    [ "$mem" -gt $mem_tool ] && mem_tool=$mem
done
python3 -c 'import sys; p, t, mp, mt = map(int, sys.argv[1:]); print("panel %d ms   7z l %d ms   ratio %.2f   peak memory %.1f MiB / %.1f MiB" % (p, t, p / max(t, 1), mp / 1024, mt / 1024))' \
    "$best_panel" "$best_tool" "$mem_panel" "$mem_tool"
