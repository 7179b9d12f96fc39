#!/usr/bin/env bash
# Drags two rows of an opened zip archive (a folder and a file) with the real mouse: onto a
# small window of another program that copies what it gets, onto one that moves it, and onto
# the other panel. Each time the rows must arrive as 7z extracts them and the archive must stay
# byte for byte as it was; the panel drop clears the drag folders while the program runs.
#   tools/archive_drag_check.sh <Ambrelix binary> <work folder> <drop_target binary>
# Exit codes: 0 passed, 1 failed, 77 no virtual X server here.
set -uo pipefail

binary=$(readlink -f "${1:-build/Ambrelix}")
output=$(mkdir -p "${2:-/tmp/ambrelix-drag}" && readlink -f "${2:-/tmp/ambrelix-drag}")
drop_target=$(readlink -f "${3:-build/tests/screenshots/drop_target}")

source "$(dirname "$0")/xsession.sh"
start_virtual_screen
[ -x "$drop_target" ] || { echo "no drop target program at $drop_target"; exit 1; }

failures=0
program_pid=""
target_pids=()
language=en
locale=C.UTF-8
root="$output/home"
prepare_home "$root" 0
rm -rf "$root/left/docs" "$root/left/a.txt" "$root/right/a.txt"
cp "$root/left/sample.zip" "$root/original.zip"
# The left panel starts inside the archive.
sed -i "s|^0=.*|0=$root/left/sample.zip|" "$root/home/.config/Ambrelix/Settings.conf"
mkdir -p "$root/expected" "$root/copied" "$root/moved"
7z x -bd -o"$root/expected" "$root/original.zip" >/dev/null

fail() { echo "$1"; failures=$((failures + 1)); }

drag_folders() { find "$root" -maxdepth 1 -name 'Ambrelix_*' | sort; }

# Starts a drop window of the other program below the main window.
start_target()
{
    local mode=$1 x=$2
    env -u QT_QPA_PLATFORM "$drop_target" "$root/$3" "$mode" "$root/$mode.report" "$x" 850 >"$output/$mode-target.log" 2>&1 &
    target_pids+=($!)
    [ -n "$(visible_window_of "$!")" ] && return 0
    fail "the $mode window did not show"
    return 1
}

# Selects both rows of the archive's top level and drags them to the point given.
drag_rows_to()
{
    local to_x=$1 to_y=$2 row1=133 row2=152 steps=10 step
    click 60 "$row1"
    xdotool keydown ctrl; click 60 "$row2"; xdotool keyup ctrl
    xdotool mousemove 60 "$row2" mousedown 1
    for step in $(seq $steps); do
        xdotool mousemove $((60 + (to_x - 60) * step / steps)) $((row2 + (to_y - row2) * step / steps))
        sleep 0.1
    done
    sleep 0.3
    xdotool mouseup 1
}

# Waits until every test given is true, for up to a minute (a busy machine is slow).
wait_for() { for _ in $(seq 240); do eval "$1" && return 0; sleep 0.25; done; return 1; }

check_arrived()
{
    local folder=$1 what=$2
    diff -r "$root/expected" "$folder" >/dev/null || fail "$what: the dropped entries differ from 7z's extraction"
    cmp -s "$root/original.zip" "$root/left/sample.zip" || fail "$what: the archive changed"
}

start_target copy 50 copied; start_target move 450 moved
start_program "$root" || exit 1

drag_rows_to 200 925
wait_for '[ -f "$root/copy.report" ]' || fail "the copy window got no drop"
alive "the drop on the copy window"
[ "$(head -n1 "$root/copy.report" 2>/dev/null)" = copy ] || fail "the copy window did not copy"
grep -q '^failed' "$root/copy.report" 2>/dev/null && fail "the copy window could not read: $(cat "$root/copy.report")"
check_arrived "$root/copied" "copy onto another program"
[ -n "$(drag_folders)" ] || fail "the drag folder went before the clear"

drag_rows_to 600 925
wait_for '[ -f "$root/move.report" ]' || fail "the move window got no drop"
alive "the drop on the move window"
[ "$(head -n1 "$root/move.report" 2>/dev/null)" = move ] || fail "the drag ended as a $(head -n1 "$root/move.report" 2>/dev/null) instead of a move"
grep -q '^failed' "$root/move.report" 2>/dev/null && fail "the move window could not move: $(cat "$root/move.report")"
check_arrived "$root/moved" "move onto another program"

drag_rows_to 700 400
wait_for '[ -f "$root/right/top.txt" ] && [ -f "$root/right/sub/inner.txt" ]' || fail "nothing arrived on the other panel"
alive "the drop on the other panel"
check_arrived "$root/right" "drop on the other panel"
wait_for '[ -z "$(drag_folders)" ]' || fail "drag folders left after the panel drop: $(drag_folders)"

stop_program
kill "${target_pids[@]}" 2>/dev/null
wait "${target_pids[@]}" 2>/dev/null
cmp -s "$root/original.zip" "$root/left/sample.zip" || fail "the archive changed"
# The program's private drag folders live in TMPDIR (the work folder) and go when it ends.
leftovers=$(ls -A "$root" | grep -vxE 'copied|copy.report|expected|home|left|move.report|moved|original.zip|pack|right|runtime')
[ -z "$leftovers" ] || fail "left behind: $leftovers"
[ "$failures" -eq 0 ] || { echo "$failures problem(s)"; exit 1; }
echo "copied, moved and panel-dropped entries match; archive unchanged; drag folders cleared"
