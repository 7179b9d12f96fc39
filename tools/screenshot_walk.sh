#!/usr/bin/env bash
# Walks the real program through its main states on a virtual X screen and saves one
# image per state, once in English and once in Russian.
#   tools/screenshot_walk.sh <Ambrelix binary> <output folder>
# Exit codes: 0 all images saved, 1 crash or missing image, 77 no virtual X server here.
set -uo pipefail

binary=$(readlink -f "${1:-build/Ambrelix}")
output=$(mkdir -p "${2:-/tmp/ambrelix-walk}" && readlink -f "${2:-/tmp/ambrelix-walk}")

source "$(dirname "$0")/xsession.sh"
start_virtual_screen

rm -f "$output"/*.png
failures=0
program_pid=""

shot()
{
    sleep "${2:-0.6}"
    import -window root "$output/$language-$1.png" 2>/dev/null
    [ -s "$output/$language-$1.png" ] || { echo "missing image: $language-$1"; failures=$((failures + 1)); }
}

walk()
{
    language=$1
    local root="$output/home-$language"
    prepare_home "$root" "$([ "$language" = ru ] && echo 1 || echo 0)"
    locale=$([ "$language" = ru ] && echo ru_RU.UTF-8 || echo C.UTF-8)
    start_program "$root" || return
    # Places on the 1200x800 window at the top left corner of the screen.
    local left_x=60 right_x=660 row1=133 row2=152 row3=171
    shot two-panels 0.5

    click "$left_x" "$row2"; key Menu
    shot context-menu-folder-panel; key Escape
    alive "the delete question" || return
    key Delete
    shot delete-question; key Escape
    alive "the new folder window" || return
    key ctrl+shift+n
    shot new-folder; key Escape
    alive "the settings" || return
    key alt; key Right Right Down
    shot settings-menu
    key Return
    shot settings-general
    key ctrl+Tab
    shot settings-second-tab; key Escape
    alive "About" || return
    key alt; key Right Right Right Down
    key Return
    shot about; key Escape
    alive "the copy" || return
    click "$left_x" "$row2"; click 160 47
    shot copy-window
    key Return
    shot conflict-question 1.5
    # Skip: the third button of the first row.
    key Tab Tab space
    shot copy-skipped 1
    alive "the drag" || return
    xdotool mousemove "$left_x" "$row2" mousedown 1
    for step in 1 2 3 4 5 6 7 8; do xdotool mousemove $((left_x + step * 80)) $((row2 + step * 30)); sleep 0.1; done
    shot drag-under-way
    # Let go over the menu bar, which takes no drop.
    xdotool mousemove 600 40; sleep 0.2; xdotool mousemove 600 10; sleep 0.3; xdotool mouseup 1; sleep 0.5
    alive "the archive" || return
    xdotool mousemove "$left_x" "$row3" click --repeat 2 1; sleep 1
    xdotool mousemove "$left_x" "$row1" click --repeat 2 1
    shot archive-subfolder 1
    click "$left_x" "$row1"; key Menu
    shot context-menu-archive-panel; key Escape
    alive "the new folder window" || return
    key ctrl+shift+n
    shot new-folder-in-archive; key Escape
    alive "the end of the walk"
}

for language in en ru; do
    walk "$language"
    stop_program
done

[ "$failures" -eq 0 ] || { echo "$failures problem(s)"; exit 1; }
echo "images in $output"
