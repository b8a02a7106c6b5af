#!/usr/bin/python3
"""Zoom in the real window: Ctrl+= zooms the page, the level is there again after a restart, and
Ctrl+0 returns to 100 %. The page's size is read off the AT-SPI tree: the height of the
"New Project" button, which follows the zoom and not the window's width.

    zoom_window.py CALYRA_EXECUTABLE
"""
import os
import sys

import pyatspi

from window_tree import Window


def button_height(window, name="New Project"):
    """The button's height on the screen, once it is drawn; None before."""
    for node in window.nodes():
        try:
            if node.name == name and node.getRole() == pyatspi.ROLE_PUSH_BUTTON:
                height = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).height
                return height if height > 0 else None
        except Exception:  # a node that went away while being asked
            continue
    return None


def height_near(window, target):
    """Waits until the button's height is within a pixel of `target`, and answers it."""
    latest = [None]

    def probe():
        latest[0] = button_height(window)
        return latest[0] if latest[0] is not None and abs(latest[0] - target) <= 1 else None

    return window.poll(lambda: f'"New Project" {latest[0]} px high, expected {target}', probe)


def main():
    executable = sys.argv[1]
    log_path = os.path.join(os.getcwd(), "zoom-window.log")
    window = Window(executable, log_path)
    try:
        plain = window.poll('"New Project" drawn', lambda: button_height(window))
        # Five steps: 110, 125, 150, 175, 200 %.
        window.keys(*["ctrl+equal"] * 5)
        zoomed = height_near(window, plain * 2)
        print(f"ok: Ctrl+= five times: {plain} px at 100 % became {zoomed} px")
        window.quit()

        window = Window(executable, log_path)
        height_near(window, plain * 2)
        print("ok: 200 % again after a restart")
        window.keys("ctrl+0")
        height_near(window, plain)
        print("ok: Ctrl+0 back to 100 %")
        window.quit()
    finally:
        window.close()


if __name__ == "__main__":
    main()
