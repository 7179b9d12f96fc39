# Helpers shared by the scripts that drive the real program on a virtual X screen.
# The caller sets binary, output, language and locale, and counts problems in failures.

# Starts a virtual X screen of this script's own and points DISPLAY at it; ends with 77 when
# the tools are missing. The server itself takes a display number nothing else holds
# (-displayfd): a fixed or guessed number could belong to another X server on this machine.
# A server that does not come up or cannot be reached is replaced, a few times.
start_virtual_screen()
{
    for tool in Xvfb xdotool import 7z; do
        command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
    done
    [ -x "$binary" ] || { echo "no program at $binary"; exit 1; }
    local number_file number attempt
    number_file=$(mktemp) || exit 1
    unset XAUTHORITY
    # Nothing on this screen reaches a session bus: an address that leads nowhere keeps the
    # toolkit from the machine's bus and from launching one for the screen, which would
    # outlive the script.
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$output/no-session-bus"
    trap stop_virtual_screen EXIT
    trap 'exit 1' HUP INT TERM
    for attempt in 1 2 3 4 5; do
        : >"$number_file"
        # -noreset: the check below is the last client to leave, and a server that resets then
        # refuses whoever connects next for a moment.
        Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$number_file" 2>>"$output/xvfb.log" &
        xvfb_pid=$!
        # The number arrives as one line once the server takes connections.
        for _ in $(seq 150); do
            read -r number <"$number_file" 2>/dev/null && break
            number=""
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        if [ -n "$number" ] && DISPLAY=":$number" xdotool getdisplaygeometry >/dev/null 2>&1; then
            export DISPLAY=":$number"
            unset WAYLAND_DISPLAY
            rm -f "$number_file"
            return 0
        fi
        echo "virtual X server, attempt $attempt: no display to connect to" >>"$output/xvfb.log"
        stop_virtual_screen
    done
    rm -f "$number_file"
    echo "no virtual X server could be started (see $output/xvfb.log)"
    exit 1
}

stop_virtual_screen()
{
    [ -n "${xvfb_pid:-}" ] || return 0
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
}

alive()
{
    kill -0 "$program_pid" 2>/dev/null && return 0
    echo "the program ended before: $1 ($language)"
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

# Prints the first visible window of the process, waiting up to a minute for it (a busy
# machine starts programs slowly); nothing when none shows.
visible_window_of()
{
    local window
    for _ in $(seq 300); do
        window=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n1)
        [ -n "$window" ] && { echo "$window"; return; }
        sleep 0.2
    done
}

start_program()
{
    local root=$1
    (cd "$root" && exec env -u QT_QPA_PLATFORM LANG="$locale" LC_ALL="$locale" LANGUAGE="$language" \
        HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_DATA_HOME="$root/home/.local/share" \
        XDG_CACHE_HOME="$root/home/.cache" XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root" \
        "$binary" >"$output/$language-program.log" 2>&1) &
    program_pid=$!
    local window
    window=$(visible_window_of "$program_pid")
    [ -n "$window" ] || { echo "no main window ($language)"; failures=$((failures + 1)); return 1; }
    xdotool windowmove "$window" 0 0 windowsize "$window" 1200 800 windowactivate --sync "$window" 2>/dev/null
    sleep 1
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

