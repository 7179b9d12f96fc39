#!/usr/bin/env bash
# Enters a zip folder of 10,000 entries and a disk folder of 10,000 files in panel 0 of the main
# window on a virtual X screen, once with the accessibility bridge on (a session bus and an
# accessibility bus as a screen reader runs them, started here) and once with it off, the
# reference of the same run; best of ROUNDS (default 3), alternating; prints times and ratios.
# READER=orca listens with the Orca screen reader instead of a plain listener.
# With PROFILE=1, each entry with the bridge on is also recorded by perf (the entry alone) and
# the top symbols are printed, with the share of the samples in the accessibility code.
# Usage: bench/accessibility/run.sh [build folder]   (default: build/ beside this repository)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}

need=()
command -v Xvfb >/dev/null || need+=(xvfb)
command -v xdotool >/dev/null || need+=(xdotool)
command -v import >/dev/null || need+=(imagemagick)
command -v dbus-run-session >/dev/null || need+=(dbus-bin dbus-daemon)
command -v gdbus >/dev/null || need+=(libglib2.0-bin)
[ -x /usr/libexec/at-spi-bus-launcher ] && [ -x /usr/libexec/at-spi2-registryd ] || need+=(at-spi2-core)
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || need+=(python3-pyatspi)
[ "${READER:-listener}" != orca ] || command -v orca >/dev/null || need+=(orca)
if [ ${#need[@]} -gt 0 ]; then
    apt-get update >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}" >/dev/null
fi
cmake --build "$build" --target enterbench -j4 >&2
bench=$(cd "$build/bench/accessibility" && pwd)/enterbench

work=$(mktemp -d "${TMPDIR:-/tmp}/a11ybench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The window reads and writes its settings: a private home keeps the user's own untouched.
mkdir -p "$work/home" "$work/config" "$work/runtime" "$work/place/files"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
unset QT_QPA_PLATFORM QT_LINUX_ACCESSIBILITY_ALWAYS_ON DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
python3 - "$work/place" <<'PY'
import os, sys, zipfile
place = sys.argv[1]
for i in range(10000):
    with open(os.path.join(place, "files", "file%05d.txt" % i), "w") as f:
        f.write("x" * (i % 100))
with zipfile.ZipFile(os.path.join(place, "many.zip"), "w") as z:
    for i in range(10000):
        z.writestr("files/file%05d.txt" % i, "entry %d\n" % i)
PY

# The project's own virtual X screen, on a display number nothing else holds.
binary=$bench output=$work
source "$here/../../tools/xsession.sh"
start_virtual_screen
trap 'stop_virtual_screen; rm -rf "$work"' EXIT

# With the bridge on, the driver runs in a session of its own with a screen reader listening.
mkdir -p "$work/orca"
export EVENTS_FILE="$work/events" ORCA_HOME="$work/orca"
drive() { # <on|off> <command...>: runs the driver's command line, which prints "<bridge> <rows> <ms>"
    local bridge=$1; shift
    if [ "$bridge" = on ]; then
        dbus-run-session -- "$here/session.sh" "$@" 2>>"$work/driver.log"
    else
        "$@" 2>>"$work/driver.log"
    fi
}
uptime

report() { # <label> <driver arguments...>
    local label=$1; shift
    local best_on=999999999 best_off=999999999 bridge rows took events=0 out
    for round in $(seq "${ROUNDS:-3}"); do
        for state in on off; do
            rm -f "$work/events"
            # Read once the session is over: the listener writes its count as it stops.
            out=$(drive $state "$bench" "$@") || { echo "$label: the driver failed ($state)"; return; }
            read -r bridge rows took <<<"$out"
            [ "$rows" = 10000 ] || { echo "$label: the panel showed $rows rows ($state)"; return; }
            if [ $state = on ]; then
                [ "$bridge" = 1 ] || { echo "$label: the bridge did not come on"; return; }
                [ "$took" -lt $best_on ] && best_on=$took
                events=$(cat "$work/events" 2>/dev/null || echo -1)
            else
                [ "$bridge" = 0 ] || { echo "$label: the bridge was on in the reference run"; return; }
                [ "$took" -lt $best_off ] && best_off=$took
            fi
        done
    done
    python3 -c 'import sys; l, a, b, e = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]); print("%s: bridge on %d ms   bridge off %d ms   ratio %.2f   (%s)" % (l, a, b, a / max(b, 1), "%d events heard" % e if e >= 0 else "Orca listening"))' \
        "$label" "$best_on" "$best_off" "$events"
}
# profile <label> <driver arguments...>: the bridge-on entry under perf, its top symbols
profile() {
    local label=$1; shift
    rm -f "$work/perf.fifo" && mkfifo "$work/perf.fifo"
    PERF_CONTROL="$work/perf.fifo" drive on perf record -q -D -1 --control "fifo:$work/perf.fifo" -F 2000 -g \
        -o "$work/perf.data" -- "$bench" "$@" >/dev/null || { echo "$label: no profile"; return; }
    echo "$label, bridge on, where the time goes (perf, entry only):"
    perf report -i "$work/perf.data" --no-children --sort dso,symbol --stdio -g none 2>/dev/null >"$work/perf.txt"
    awk '/%/ && shown < 15 { print substr($0, 1, 120); shown++ }' "$work/perf.txt"
    # The toolkit's at-spi adaptor is built into its X platform library, without symbols.
    awk '/%/ && tolower($0) ~ /accessib|atspi|qspi|dbus/ { bridge += $1 } /%/ && /XcbQpa/ { platform += $1 }
         END { printf "  accessibility and D-Bus code: %.1f%% of the samples; X platform library (holds the at-spi adaptor): %.1f%%\n", bridge, platform }' \
        "$work/perf.txt"
}

report "zip folder of 10,000 entries" archive "$work/place/many.zip" files 10000
report "disk folder of 10,000 files" folder "$work/place" files 10000
if [ "${PROFILE:-0}" = 1 ]; then
    command -v perf >/dev/null || { echo "no perf: install linux-perf for PROFILE=1"; exit 0; }
    profile "zip folder of 10,000 entries" archive "$work/place/many.zip" files 10000
    profile "disk folder of 10,000 files" folder "$work/place" files 10000
fi
