"""The desktop window as a screen reader sees it: its process, its AT-SPI tree, and keys sent to it.

Shared by the tests in this directory; each runs under support/session.sh --display, which gives
a private X server, D-Bus session and accessibility bus.
"""
import os
import subprocess
import sys
import time

import pyatspi

# Generous: a loaded two-core machine may take long to start the web process and lay out.
DEADLINE_S = 180


def role_name(role):
    return pyatspi.Atspi.role_get_name(role)


class Window:
    """The application started from `executable`, its output kept in `log_path`."""

    def __init__(self, executable, log_path):
        self.log_path = log_path
        # The accessibility bridge must be on: nothing may switch it off.
        env = {k: v for k, v in os.environ.items() if k not in ("NO_AT_BRIDGE", "GTK_A11Y")}
        self.log = open(log_path, "a")
        self.process = subprocess.Popen([executable], env=env, stdout=self.log, stderr=self.log)

    def fail(self, message):
        self.log.flush()
        with open(self.log_path, errors="replace") as log:
            sys.exit(f"FAIL: {message}\n--- calyra's output\n{log.read()[-4000:]}")

    def application(self):
        """The process's accessible application (the window's UI process), or None."""
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            try:
                app = desktop.getChildAtIndex(i)
                if app is not None and app.get_process_id() == self.process.pid:
                    return app
            except Exception:  # an application that went away while being asked
                continue
        return None

    def nodes(self, limit=20000):
        """Every node of the window's tree, breadth first, at most `limit`."""
        app = self.application()
        if app is None:
            return []
        found, queue = [], [app]
        while queue and len(found) < limit:
            node = queue.pop(0)
            try:
                found.append(node)
                queue.extend(node.getChildAtIndex(i) for i in range(node.childCount))
            except Exception:  # parts of the tree change while the page draws
                continue
        return found

    def poll(self, what, probe):
        """
        Asks `probe` once a second until it answers something other than None; fails at the
        deadline, naming `what` (a text, or a function that words it at that moment).
        """
        end = time.monotonic() + DEADLINE_S
        last = None
        while time.monotonic() < end:
            if self.process.poll() is not None:
                self.fail(f"calyra ended (status {self.process.returncode}) while waiting")
            last = probe()
            if last is not None:
                return last
            time.sleep(1)
        self.fail(f"{what() if callable(what) else what}: not within {DEADLINE_S} s")

    def keys(self, *keys):
        """Sends key presses (xdotool names, e.g. "ctrl+equal") to the window."""
        window_id = self.poll(
            "the visible window",
            lambda: (subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid), "--name", "^Calyra$"],
                                    capture_output=True, text=True).stdout.split() or [None])[0],
        )
        subprocess.run(["xdotool", "windowfocus", "--sync", window_id], check=True)
        for key in keys:
            subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)
            time.sleep(0.2)

    def quit(self):
        """Ctrl+Q, and the process's end."""
        self.keys("ctrl+q")
        try:
            status = self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.fail("still running 60 s after Ctrl+Q")
        if status != 0:
            self.fail(f"exit status {status} after Ctrl+Q")

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
