"""A small window that offers PATH... as a file list when dragged from (GTK 4), for
the window test to drop them onto pbq-play's window with xdotool:

  drag_source.py TITLE PATH...
"""
import sys

import gi

gi.require_version("Gtk", "4.0")
gi.require_version("Gdk", "4.0")
from gi.repository import Gdk, GLib, Gio, Gtk  # noqa: E402


def main():
    title, paths = sys.argv[1], sys.argv[2:]
    uris = "".join(Gio.File.new_for_path(p).get_uri() + "\r\n" for p in paths)
    app = Gtk.Application(application_id=None, flags=Gio.ApplicationFlags.NON_UNIQUE)

    def activate(application):
        win = Gtk.ApplicationWindow(application=application, title=title)
        win.set_decorated(False)
        win.set_default_size(120, 80)
        label = Gtk.Label(label="drag me")
        source = Gtk.DragSource(actions=Gdk.DragAction.COPY)
        source.connect("prepare", lambda *_: Gdk.ContentProvider.new_for_bytes(
            "text/uri-list", GLib.Bytes.new(uris.encode())))
        label.add_controller(source)
        win.set_child(label)
        win.present()

    app.connect("activate", activate)
    app.run([])


if __name__ == "__main__":
    main()
