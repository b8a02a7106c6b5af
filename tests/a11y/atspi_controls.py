#!/usr/bin/python3
"""The real window's controls as a screen reader finds them over AT-SPI.

Starts the desktop application (run through support/session.sh --display, so it has a private
X server, D-Bus session and accessibility bus), waits for its page to appear in the AT-SPI tree
and checks that the named controls are there with the roles a screen reader announces:
the "New Project", "Send" and "Settings" buttons and the "Provider" and "Model" combo boxes.

    atspi_controls.py CALYRA_EXECUTABLE
"""
import os
import subprocess
import sys
import time

import pyatspi

# Generous: a loaded two-core machine may take a long time to start the web process and lay out.
DEADLINE_S = 180
WANTED = [
    ("New Project", pyatspi.ROLE_PUSH_BUTTON),
    ("Send", pyatspi.ROLE_PUSH_BUTTON),
    ("Settings", pyatspi.ROLE_PUSH_BUTTON),
    ("Provider", pyatspi.ROLE_COMBO_BOX),
    ("Model", pyatspi.ROLE_COMBO_BOX),
]


def role_name(role):
    return pyatspi.Atspi.role_get_name(role)


def application(pid):
    """The accessible application of process `pid` (the window's UI process), or None."""
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application that went away while being asked
            continue
    return None


def named_controls(root, limit=20000):
    """(name, role) of every node below `root`, breadth first, at most `limit` nodes."""
    found = set()
    queue = [root]
    seen = 0
    while queue and seen < limit:
        node = queue.pop(0)
        seen += 1
        try:
            found.add((node.name, node.getRole()))
            queue.extend(node.getChildAtIndex(i) for i in range(node.childCount))
        except Exception:  # parts of the tree change while the page draws
            continue
    return found


def fail(message, log_path):
    with open(log_path, errors="replace") as log:
        sys.exit(f"FAIL: {message}\n--- calyra's output\n{log.read()[-4000:]}")


def main():
    executable = sys.argv[1]
    log_path = os.path.join(os.getcwd(), "atspi-app.err")
    out = open(log_path, "w")
    # The accessibility bus must be on: nothing may switch the bridge off.
    env = {k: v for k, v in os.environ.items() if k not in ("NO_AT_BRIDGE", "GTK_A11Y")}
    app_process = subprocess.Popen([executable], env=env, stdout=out, stderr=out)
    missing = WANTED
    try:
        end = time.monotonic() + DEADLINE_S
        while time.monotonic() < end:
            if app_process.poll() is not None:
                fail(f"calyra ended (status {app_process.returncode}) before its controls were found", log_path)
            app = application(app_process.pid)
            if app is not None:
                found = named_controls(app)
                missing = [(name, role) for name, role in WANTED if (name, role) not in found]
                if not missing:
                    for name, role in WANTED:
                        print(f'ok: {role_name(role)} "{name}"')
                    return
            time.sleep(1)
        wanted = ", ".join(f'{role_name(role)} "{name}"' for name, role in missing)
        fail(f"not in the AT-SPI tree after {DEADLINE_S} s: {wanted}", log_path)
    finally:
        app_process.terminate()
        try:
            app_process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            app_process.kill()


if __name__ == "__main__":
    main()
