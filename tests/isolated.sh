#!/bin/sh
# Runs one test program with its own HOME, XDG folders and TMPDIR, so that tests never
# touch the real user's settings, logs, trash or MIME list and can run in parallel.
# Its session bus address leads nowhere: the toolkit then neither talks to the machine's
# session bus nor launches one of its own (which would outlive the test); a test that needs
# a bus starts its own.
root=$(mktemp -d "${TMPDIR:-/tmp}/ambrelix-test.XXXXXX") || exit 1
mkdir -p "$root/home" "$root/config" "$root/sysconfig" "$root/data" "$root/tmp" "$root/runtime"
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_CONFIG_DIRS="$root/sysconfig" \
       XDG_DATA_HOME="$root/data" TMPDIR="$root/tmp" XDG_RUNTIME_DIR="$root/runtime" \
       DBUS_SESSION_BUS_ADDRESS="unix:path=$root/runtime/bus" \
       QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" TZ=America/St_Johns
unset AmbrelixLog
"$@"
rc=$?
rm -rf "$root"
exit $rc
