#!/usr/bin/env bash
# Times ./run.sh on a built tree that has not changed since its last build: from the call until
# the program has started and ended again. The program is given an option it does not know,
# on which it ends at once, right after creating its application object. Prints the best and
# the median of five runs, and the same for the program started directly, for comparison.
# Usage: bench/runscript/run.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
checkout=$(cd "$here/../.." && pwd)
export QT_QPA_PLATFORM=offscreen
# The program writes its first-run settings before it looks at its options: not into the
# caller's own.
home=$(mktemp -d "${TMPDIR:-/tmp}/runscriptbench.XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
quick=--exit-at-once

"$checkout/run.sh" "$quick" >/dev/null 2>&1 || true # builds what is missing first

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# best and median of five runs of the command, in ms
measure() {
    local times=() start
    for round in 1 2 3 4 5; do
        start=$(now_ms)
        "$@" >/dev/null 2>&1 || true
        times+=($(( $(now_ms) - start )))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{t[NR] = $1} END {printf "best %d ms, median %d ms", t[1], t[3]}'
}
echo "./run.sh:          $(measure "$checkout/run.sh" "$quick")"
echo "program directly:  $(measure "$checkout/build/Ambrelix" "$quick")"
