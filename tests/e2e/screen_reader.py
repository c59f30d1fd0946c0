"""Plays a screen reader's part for the real program on a private AT-SPI bus.

Run inside its own D-Bus session and X server (real_screen_reader.sh). Starts the AT-SPI bus
and registry, listens as a reader does, starts the program, and checks what a reader meets:
the fields' names, the status bar and the announcement of each of its texts, the main
window's activation after the folder dialog, the About window's links. Everything is done
through the accessible interfaces, as a reader does: fields are filled, buttons pressed.
"""

import os
import subprocess
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# Debian 12's libatspi calls its action names deprecated and has no other way to read them.
warnings.simplefilter("ignore", DeprecationWarning)

program, work = sys.argv[1], sys.argv[2]
failures = []
events = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)


def on_event(event):
    try:
        role = event.source.get_role_name()
        name = event.source.get_name()
    except GLib.Error:
        role, name = "?", "?"
    events.append((event.type, event.detail1, role, name))


def holds(condition):
    """Whether condition holds; not yet while the tree changes under the walk (an object
    gone between being listed and being read)."""
    try:
        return condition()
    except GLib.Error:
        return False


def pump_until(condition, seconds):
    """Dispatches the bus's messages until condition holds; bounded so a fault fails."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        if holds(condition):
            return True
        time.sleep(0.05)
    return holds(condition)


def descendants(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find(root, role, name=None):
    for node in descendants(root):
        if node.get_role_name() == role and (name is None or node.get_name() == name):
            return node
    return None


def action_names(node):
    return [node.get_action_name(i) for i in range(node.get_n_actions())]


def press(node):
    names = action_names(node)
    node.do_action(next(i for i, n in enumerate(names) if n.lower() in ("press", "click")))


launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
# What Orca sets when it starts: applications then expose themselves on the bus.
subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                "/org/a11y/bus", "--method", "org.freedesktop.DBus.Properties.Set",
                "org.a11y.Status", "IsEnabled", "<true>"], check=True, stdout=subprocess.DEVNULL)
Atspi.init()
listener = Atspi.EventListener.new(on_event)
for kind in ("object:state-changed:showing", "window:activate"):
    listener.register(kind)

window = subprocess.Popen([program])
app = None


def found_app():
    global app
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        child = desktop.get_child_at_index(i)
        if child is not None and find(child, "frame", "Tembrel v1.3 Reloaded") is not None:
            app = child
            return True
    return False


try:
    if not pump_until(found_app, 30):
        raise SystemExit("FAIL: the main window did not appear on the bus")
    main = find(app, "frame", "Tembrel v1.3 Reloaded")

    # The fields a reader meets, each named by its caption.
    for role, name in (("list", "Input Files"), ("text", "Output Folder"),
                       ("combo box", "Mp3 Quality"), ("combo box", "Mp3 Bitrate")):
        check(find(main, role, name) is not None, f"no {role} named {name!r}")
    status = find(main, "status bar")
    check(status is not None and status.get_name() == "Waiting...",
          "no status bar reading Waiting...")
    check(status is not None and find(status, "notification") is not None,
          "no notification in the status bar")

    # "<Add Folder": the dialog answered by keys; the main window is activated again after.
    del events[:]
    press(find(main, "push button", "<Add Folder"))
    if not pump_until(lambda: find(app, "dialog", "Choose Directory") is not None, 30):
        raise SystemExit("FAIL: the folder chooser did not appear")
    chooser = find(app, "dialog", "Choose Directory")
    find(chooser, "text", "Directory:").set_text_contents(os.path.join(work, "in"))
    press(find(chooser, "push button", "Choose"))
    check(pump_until(lambda: find(app, "dialog", "Choose Directory") is None, 30),
          "the folder chooser did not close")
    check(pump_until(lambda: find(main, "list item") is not None, 10),
          "the folder's file was not listed")
    activated = lambda: [e for e in events if e[0] == "window:activate"]
    check(pump_until(lambda: any(e[0] == "window:activate" and e[3] == "Tembrel v1.3 Reloaded"
                                 for e in events), 10),
          "the main window was not activated after the folder dialog: %r" % activated())

    # "Convert": each status text is announced as a notification shown in the status bar.
    find(main, "text", "Output Folder").set_text_contents(os.path.join(work, "out"))
    del events[:]
    press(find(main, "push button", "Convert"))
    wanted = ["Processing tone.mp3 (1 of 1)...", "Done!"]
    heard = lambda: [e[3] for e in events
                     if e[0] == "object:state-changed:showing" and e[1] == 1
                     and e[2] == "notification"]
    check(pump_until(lambda: heard() == wanted, 60), "announced %r, not %r" % (heard(), wanted))
    check(os.path.exists(os.path.join(work, "out", "tone.wav")), "no tone.wav")

    # The About window's links are links with an action.
    press(find(main, "push button", "About..."))
    check(pump_until(lambda: find(app, "dialog", "About") is not None
                     or find(app, "frame", "About") is not None, 30), "no About window")
    about = find(app, "dialog", "About") or find(app, "frame", "About")
    if about is not None:
        links = [n for n in descendants(about) if n.get_role_name() == "link"]
        check(len(links) == 3, "links: %r" % [n.get_name() for n in links])
        for link in links:
            check(len(action_names(link)) == 1, f"the link {link.get_name()!r} has no one action")
        press(find(about, "push button", "OK"))
        pump_until(lambda: find(app, "dialog", "About") is None, 10)

    press(find(main, "push button", "Exit"))
    try:
        code = window.wait(30)
        check(code == 0, f"exit code {code}")
    except subprocess.TimeoutExpired:
        check(False, "still running after Exit")
finally:
    if window.poll() is None:
        window.kill()
    launcher.terminate()
    launcher.wait()

if failures:
    sys.exit(1)
print("a reader hears the fields, the status texts, the activation and the links")
