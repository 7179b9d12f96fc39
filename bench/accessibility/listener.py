#!/usr/bin/python3
# Listens on the accessibility bus to the kinds of events a screen reader listens to, so that
# programs send them, and counts them; on SIGTERM writes the count to the file given as the only
# argument.
import signal
import sys

import pyatspi
from gi.repository import GLib

EVENTS = [
    "focus:",
    "object:children-changed",
    "object:state-changed",
    "object:property-change",
    "object:active-descendant-changed",
    "object:selection-changed",
    "object:text-changed",
    "object:text-caret-moved",
    "object:value-changed",
    "object:row-reordered",
    "object:column-reordered",
    "window:activate",
    "window:deactivate",
]

count = 0


def on_event(event):
    global count
    count += 1


def stop(*_):
    with open(sys.argv[1], "w") as out:
        out.write("%d\n" % count)
    pyatspi.Registry.stop()
    return False


pyatspi.Registry.registerEventListener(on_event, *EVENTS)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, stop)
pyatspi.Registry.start()
