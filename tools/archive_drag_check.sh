#!/usr/bin/env bash
# Drags two rows of an opened zip archive (a folder and a file) with the real mouse onto the
# other panel and checks that they arrive as 7z extracts them and that the archive is unchanged.
#   tools/archive_drag_check.sh <Ambrelix binary> <work folder>
# Exit codes: 0 passed, 1 failed, 77 no virtual X server here.
set -uo pipefail

binary=$(readlink -f "${1:-build/Ambrelix}")
output=$(mkdir -p "${2:-/tmp/ambrelix-drag}" && readlink -f "${2:-/tmp/ambrelix-drag}")

source "$(dirname "$0")/xsession.sh"
run_inside_virtual_screen "$0" "$binary" "$output"

failures=0
program_pid=""
language=en
locale=C.UTF-8
root="$output/home"
prepare_home "$root" 0
rm -rf "$root/left/docs" "$root/left/a.txt" "$root/right/a.txt"
cp "$root/left/sample.zip" "$root/original.zip"
# The left panel starts inside the archive.
sed -i "s|^0=.*|0=$root/left/sample.zip|" "$root/home/.config/Ambrelix/Settings.conf"
mkdir -p "$root/expected" && 7z x -bd -o"$root/expected" "$root/original.zip" >/dev/null

start_program "$root" || exit 1
row1=133 row2=152
# Both rows of the archive's top level, dragged across.
click 60 "$row1"
xdotool keydown ctrl; click 60 "$row2"; xdotool keyup ctrl
xdotool mousemove 60 "$row2" mousedown 1
for step in 1 2 3 4 5 6 7 8; do xdotool mousemove $((60 + step * 80)) $((row2 + step * 30)); sleep 0.1; done
sleep 0.3
xdotool mouseup 1
for _ in $(seq 60); do
    [ -f "$root/right/top.txt" ] && [ -f "$root/right/sub/inner.txt" ] && break
    sleep 0.25
done
sleep 0.5
alive "the end of the drag"
stop_program

diff -r "$root/expected" "$root/right" || { echo "the dropped entries differ from 7z's extraction"; failures=$((failures + 1)); }
cmp "$root/original.zip" "$root/left/sample.zip" || { echo "the archive changed"; failures=$((failures + 1)); }
# The program's private drag folders live in TMPDIR (the work folder) and go when it ends.
leftovers=$(ls -A "$root" | grep -vxE 'expected|home|left|original.zip|pack|right|runtime')
[ -z "$leftovers" ] || { echo "left behind: $leftovers"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] || { echo "$failures problem(s)"; exit 1; }
echo "dropped entries match; archive unchanged"
