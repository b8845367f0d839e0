#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# Listens on the desktop's accessibility bus as a screen reader does and prints, one a line, every
# children-changed signal and every notification shown (what a screen reader speaks as it
# appears): type, index or state, the source's name and the child's (or the notification's) name,
# separated by tabs. Prints "ready" once listening; "unavailable: <why>" and exits with 2 when
# there is no accessibility bus to listen on; "missing: <why>" and exits with 3 without pyatspi.
import sys

try:
    import pyatspi
except ImportError as error:
    print("missing: " + str(error), flush=True)
    sys.exit(3)


def name_of(accessible):
    try:
        return accessible.name if accessible else ""
    except Exception:  # the object may be gone by the time the signal is read
        return "?"


def on_children_changed(event):
    print("%s\t%d\t%s\t%s" % (event.type, event.detail1, name_of(event.source), name_of(event.any_data)),
          flush=True)


def on_showing(event):
    try:
        if event.detail1 != 1 or event.source.getRole() != pyatspi.ROLE_NOTIFICATION:
            return
        # A notification is shown anew with each text: the name cached from the last is stale.
        event.source.clear_cache()
    except Exception:
        return
    print("notification\t1\t\t%s" % name_of(event.source).replace("\n", " "), flush=True)


try:
    pyatspi.Registry.getDesktop(0).childCount
except Exception as error:
    print("unavailable: " + str(error), flush=True)
    sys.exit(2)
pyatspi.Registry.registerEventListener(on_children_changed, "object:children-changed")
pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
print("ready", flush=True)
pyatspi.Registry.start()
