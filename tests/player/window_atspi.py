"""The window as an assistive technology sees it, over AT-SPI (pyatspi).

  window_atspi.py walk              every actionable control of pbq-play's window has a
                                    name and takes the keyboard focus (Tab reaches it)
  window_atspi.py where TEXT        the centre of the first label showing TEXT (or the
                                    picture named TEXT), in the window's coordinates: "X Y"
"""
import sys
import time

import pyatspi

ACTIONABLE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER, pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX,
}


def application():
    """pbq-play's entry on the accessibility bus (waits for it up to 20 s)."""
    for _ in range(200):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name in ("pbq-play", "pbq-play-window"):
                return app
        time.sleep(0.1)
    sys.exit("FAILED: pbq-play is not on the accessibility bus")


def walk(node, depth=0):
    if depth > 60:
        return
    yield node
    for child in node:
        if child is not None:
            yield from walk(child, depth + 1)


def label_of(node):
    """The name a screen reader says: the label, else the description (tooltip). GTK
    names a control without one after its class ("GtkToggleButton"): that is none."""
    name = (node.name or "").strip() or (node.description or "").strip()
    return "" if name.startswith("Gtk") else name


def focusable(node):
    """Whether Tab reaches it: itself, or for a drop-down the button inside it."""
    if node.getState().contains(pyatspi.STATE_FOCUSABLE):
        return True
    return node.getRole() == pyatspi.ROLE_COMBO_BOX and any(
        n.getState().contains(pyatspi.STATE_FOCUSABLE) for n in walk(node))


def check_names():
    app = application()
    seen, nameless, unfocusable = [], [], []
    for node in walk(app):
        if node.getRole() not in ACTIONABLE or not node.getState().contains(pyatspi.STATE_VISIBLE):
            continue
        name = label_of(node)
        seen.append(f"{node.getRoleName()} '{name}'")
        if not name:
            nameless.append(node.getRoleName())
        if not focusable(node):
            unfocusable.append(f"{node.getRoleName()} '{name}'")
    print("actionable: " + ", ".join(seen))
    if len(seen) < 10:
        sys.exit(f"FAILED: only {len(seen)} actionable controls found")
    if nameless:
        sys.exit("FAILED: controls without a name: " + ", ".join(nameless))
    if unfocusable:
        sys.exit("FAILED: controls the keyboard cannot reach: " + ", ".join(unfocusable))


def where(text):
    """Rows are made anew when the queue changes: looked for again until one shows
    TEXT (10 s)."""
    app = application()
    for _ in range(100):
        try:
            for node in walk(app):
                if node is not None and node.getRole() in (pyatspi.ROLE_LABEL, pyatspi.ROLE_IMAGE) and node.name == text:
                    box = node.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
                    if box.width > 0 and box.height > 0:
                        print(box.x + box.width // 2, box.y + box.height // 2)
                        return
        except Exception as gone:  # a row made anew while it was walked
            print(f"walking again: {gone}", file=sys.stderr)
        time.sleep(0.1)
    sys.exit(f"FAILED: no label '{text}'")


if __name__ == "__main__":
    if sys.argv[1:2] == ["walk"]:
        check_names()
    elif sys.argv[1:2] == ["where"] and len(sys.argv) == 3:
        where(sys.argv[2])
    else:
        sys.exit(__doc__)
