#!/usr/bin/python3
"""The real window's controls as a screen reader finds them over AT-SPI.

Starts the desktop application, waits for its page to appear in the AT-SPI tree and checks that
the named controls are there with the roles a screen reader announces: the "New Project", "Send"
and "Settings" buttons and the "Provider" and "Model" combo boxes.

    atspi_controls.py CALYRA_EXECUTABLE
"""
import os
import sys

import pyatspi

from window_tree import Window, role_name

WANTED = [
    ("New Project", pyatspi.ROLE_PUSH_BUTTON),
    ("Send", pyatspi.ROLE_PUSH_BUTTON),
    ("Settings", pyatspi.ROLE_PUSH_BUTTON),
    ("Provider", pyatspi.ROLE_COMBO_BOX),
    ("Model", pyatspi.ROLE_COMBO_BOX),
]


def main():
    window = Window(sys.argv[1], os.path.join(os.getcwd(), "atspi-controls.log"))
    missing = WANTED

    def all_found():
        nonlocal missing
        found = set()
        for node in window.nodes():
            try:
                found.add((node.name, node.getRole()))
            except Exception:  # a node that went away while being asked
                continue
        missing = [wanted for wanted in WANTED if wanted not in found]
        return True if not missing else None

    def not_found():
        return "missing from the AT-SPI tree: " + ", ".join(f'{role_name(role)} "{name}"' for name, role in missing)

    try:
        window.poll(not_found, all_found)
        for name, role in WANTED:
            print(f'ok: {role_name(role)} "{name}"')
    finally:
        window.close()


if __name__ == "__main__":
    main()
