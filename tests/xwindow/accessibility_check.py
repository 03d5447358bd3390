"""What a screen reader hears of Korvelt's windows, read over AT-SPI.

usage: accessibility_check.py   (prints the failures; exit 0 when none)
"""
import sys
import time

import pyatspi


def find_application():
    desktop = pyatspi.Registry.getDesktop(0)
    for _ in range(100):
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name.lower() == "korvelt":
                return app
        time.sleep(0.1)
    return None


def walk(node, depth=0):
    yield node, depth
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def main():
    app = find_application()
    if app is None:
        print("no application named korvelt on the accessibility bus")
        return 1
    # The panel and its controls may take a moment to reach the bus.
    nodes = []
    for _ in range(50):
        nodes = list(walk(app))
        if any(n.name == "Editor Name" for n, _ in nodes if n.getRoleName() == "text"):
            break
        time.sleep(0.2)
    failures = []
    tops = [app.getChildAtIndex(i) for i in range(app.childCount)]
    roles = {t.name: t.getRoleName() for t in tops if t is not None}
    # The panel is titled with the program's name; the main window with
    # the free memory and the release.
    if roles.get("Korvelt") != "dialog":
        failures.append("the panel is %r, not a dialog" % roles.get("Korvelt"))
    main_roles = [r for name, r in roles.items() if "Release:" in name]
    if main_roles != ["frame"]:
        failures.append("the main window is %r, not a frame" % main_roles)
    by_name = {}
    for n, _ in nodes:
        by_name.setdefault(n.name.strip(), []).append(n)

    def expect(name, role):
        found = [n.getRoleName() for n in by_name.get(name, [])]
        if role not in found:
            failures.append("%r is %r, not a %s" % (name, found, role))

    for name in ["1", "2", "6", "8", "9", "12", "3", "4", "Portrait", "LandScape"]:
        expect(name, "radio button")
    for name in ["Select", "Quit", "Print", "Pic2Prn", "View", "Drive/Dir", "A:"]:
        expect(name, "push button")
    expect("Editor Name", "text")
    focused = [n for n, _ in nodes if n.getState().contains(pyatspi.STATE_FOCUSED)]
    if not focused:
        failures.append("no control is reported focused")
    elif focused[0].getRoleName() not in ("push button", "radio button", "text", "check box", "list"):
        failures.append("the focused one is a %s named %r" % (focused[0].getRoleName(), focused[0].name))
    for f in failures:
        print(f)
    if failures:
        for n, depth in nodes:
            print("  " * depth + "%s %r" % (n.getRoleName(), n.name), file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
