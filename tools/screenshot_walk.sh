#!/usr/bin/env bash
# Walks the real program through its main states on a virtual X screen and saves one
# image per state, once in English and once in Russian.
#   tools/screenshot_walk.sh <Ambrelix binary> <output folder>
# Exit codes: 0 all images saved, 1 crash or missing image, 77 no virtual X server here.
set -uo pipefail

binary=$(readlink -f "${1:-build/Ambrelix}")
output=$(mkdir -p "${2:-/tmp/ambrelix-walk}" && readlink -f "${2:-/tmp/ambrelix-walk}")

if [ -z "${AMBRELIX_WALK_INSIDE_X:-}" ]; then
    for tool in xvfb-run xdotool import; do
        command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
    done
    [ -x "$binary" ] || { echo "no program at $binary"; exit 1; }
    AMBRELIX_WALK_INSIDE_X=1 exec xvfb-run -a -s '-screen 0 1280x1024x24' "$0" "$binary" "$output"
fi

failures=0
program_pid=""

shot()
{
    sleep "${2:-0.6}"
    import -window root "$output/$language-$1.png" 2>/dev/null
    [ -s "$output/$language-$1.png" ] || { echo "missing image: $language-$1"; failures=$((failures + 1)); }
}

alive()
{
    kill -0 "$program_pid" 2>/dev/null && return 0
    echo "the program ended during the $language walk before: $1"
    failures=$((failures + 1))
    return 1
}

key() { xdotool key --clearmodifiers "$@"; sleep 0.2; }
click() { xdotool mousemove "$1" "$2" click "${3:-1}"; sleep 0.4; }

prepare_home()
{
    local root=$1 russian=$2
    rm -rf "$root"; mkdir -p "$root/home/.config/Ambrelix" "$root/left/docs" "$root/right" "$root/runtime"
    chmod 700 "$root/runtime"
    echo "left copy" >"$root/left/a.txt"
    echo "right copy" >"$root/right/a.txt"
    mkdir -p "$root/pack/sub/deeper"
    echo "inner" >"$root/pack/sub/inner.txt"
    echo "top" >"$root/pack/top.txt"
    (cd "$root/pack" && 7z a -tzip -bd "$root/left/sample.zip" sub top.txt >/dev/null)
    {
        echo "[General]"
        echo "ShouldRememberLastDirectory=true"
        echo "x=0"; echo "y=0"; echo "width=1200"; echo "height=800"
        [ "$russian" = 1 ] && echo "DefaultLanguage=96"
        echo "[Path]"
        echo "0=$root/left"
        echo "1=$root/right"
    } >"$root/home/.config/Ambrelix/Settings.conf"
}

start_program()
{
    local root=$1
    (cd "$root" && exec env -u QT_QPA_PLATFORM LANG="$locale" LC_ALL="$locale" LANGUAGE="$language" \
        HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_DATA_HOME="$root/home/.local/share" \
        XDG_CACHE_HOME="$root/home/.cache" XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root" \
        "$binary" >"$output/$language-program.log" 2>&1) &
    program_pid=$!
    local window=""
    for _ in $(seq 50); do
        window=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | head -n1)
        [ -n "$window" ] && break
        sleep 0.2
    done
    [ -n "$window" ] || { echo "no main window in the $language walk"; failures=$((failures + 1)); return 1; }
    xdotool windowmove "$window" 0 0 windowsize "$window" 1200 800 windowactivate --sync "$window" 2>/dev/null
    sleep 1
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

stop_program()
{
    [ -n "$program_pid" ] || return
    kill "$program_pid" 2>/dev/null
    for _ in $(seq 20); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.25; done
    kill -9 "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
    program_pid=""
}

for language in en ru; do
    walk "$language"
    stop_program
done

[ "$failures" -eq 0 ] || { echo "$failures problem(s)"; exit 1; }
echo "images in $output"
