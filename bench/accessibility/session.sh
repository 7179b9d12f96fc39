#!/usr/bin/env bash
# Runs a command with the accessibility bridge on, as under a screen reader: to be started by
# dbus-run-session, it starts the accessibility bus (saying a screen reader runs), the registry
# and a reader, then the command with the bridge forced on, and stops them all afterwards.
# READER=listener (default): bench/accessibility/listener.py, which counts what it hears into
# the file $EVENTS_FILE. READER=orca: the Orca screen reader, with its own profile in $ORCA_HOME.
# Usage: dbus-run-session -- session.sh <command...>
set -u
here=$(cd "$(dirname "$0")" && pwd)
started=()
stop_all() {
    local pid
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
}
trap stop_all EXIT

/usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 --screen-reader=1 >/dev/null 2>&1 &
started+=($!)
# Asked without starting it: a launcher started on demand would not say a screen reader runs.
for _ in $(seq 100); do
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.NameHasOwner \
        org.a11y.Bus 2>/dev/null | grep -q true && break
    sleep 0.1
done
bus=$(gdbus call --session -d org.a11y.Bus -o /org/a11y/bus -m org.a11y.Bus.GetAddress 2>/dev/null | sed -E "s/^\('(.*)',\)$/\1/")
[ -n "$bus" ] || { echo "no accessibility bus" >&2; exit 1; }
/usr/libexec/at-spi2-registryd >/dev/null 2>&1 &
started+=($!)

# Without a reader that listens the bridge sends nothing.
listening() {
    gdbus call --address "$bus" -d org.a11y.atspi.Registry -o /org/a11y/atspi/registry \
        -m org.a11y.atspi.Registry.GetRegisteredEvents 2>/dev/null | grep -q "'Focus:"
}
if [ "${READER:-listener}" = orca ]; then
    HOME=$ORCA_HOME orca --replace >/dev/null 2>&1 &
else
    /usr/bin/python3 "$here/listener.py" "$EVENTS_FILE" >/dev/null 2>&1 &
fi
started=($! "${started[@]}")
for _ in $(seq 300); do listening && break; sleep 0.1; done
listening || { echo "no screen reader listens on the accessibility bus" >&2; exit 1; }

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"
