#!/usr/bin/python3
# Prints what a screen reader learns of one application over AT-SPI: each object's role,
# name, description, states of note and relations, indented by depth. Waits until the
# application's window named argv[2] is there, and, with argv[3], an object of that role.
import sys
import time

import pyatspi

NOTED_STATES = [("focusable", pyatspi.STATE_FOCUSABLE), ("focused", pyatspi.STATE_FOCUSED)]


def describe(obj):
    states = obj.getState()
    noted = [name for name, state in NOTED_STATES if states.contains(state)]
    relations = []
    for relation in obj.getRelationSet():
        kind = pyatspi.relationToString(relation.getRelationType())
        for i in range(relation.getNTargets()):
            target = relation.getTarget(i)
            relations.append("%s %s %r" % (kind, target.getRoleName(), target.name))
    text = "%s %r" % (obj.getRoleName(), obj.name)
    if obj.description:
        text += " description %r" % obj.description
    if noted:
        text += " [" + " ".join(noted) + "]"
    for relation in relations:
        text += " (" + relation + ")"
    return text


def dump(obj, depth, out):
    out.append("  " * depth + describe(obj))
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            dump(child, depth + 1, out)


def find(app_name, window_name, role):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None or app.name != app_name:
            continue
        for j in range(app.childCount):
            window = app.getChildAtIndex(j)
            if window is not None and window.name == window_name and (
                role is None or window.getRoleName() == role):
                return window
    return None


def main():
    app_name, window_name = sys.argv[1], sys.argv[2]
    role = sys.argv[3] if len(sys.argv) > 3 else None
    deadline = time.monotonic() + 20
    while True:
        try:
            window = find(app_name, window_name, role)
        except Exception:  # the registry is still starting
            window = None
        if window is not None or time.monotonic() > deadline:
            break
        time.sleep(0.1)
    if window is None:
        sys.exit("no window %r of %r" % (window_name, app_name))
    out = []
    dump(window, 0, out)
    print("\n".join(out))


if __name__ == "__main__":
    main()
