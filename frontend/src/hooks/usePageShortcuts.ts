import { useEffect } from "react";
import { createProject } from "../actions/projects";
import { onBackendEvent } from "../api/events";
import { focusComposer } from "../components/Composer";
import { openShortcuts } from "../actions/shortcuts";

/**
 * Ctrl+N makes and opens a new project, Ctrl+/ opens the shortcuts panel; the window's File
 * and Help menus send the same as events (its menu takes those keys before the page sees them).
 */
export function usePageShortcuts(): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey) return;
      const key = event.key.toLowerCase();
      if (key === "n") {
        event.preventDefault();
        void createProject().then(focusComposer);
      } else if (key === "/") {
        event.preventDefault();
        openShortcuts();
      }
    };
    window.addEventListener("keydown", onKeyDown);
    const removers = [
      onBackendEvent("menu-new-project", () => void createProject().then(focusComposer)),
      onBackendEvent("menu-shortcuts", () => openShortcuts()),
    ];
    return () => {
      window.removeEventListener("keydown", onKeyDown);
      removers.forEach((remove) => remove());
    };
  }, []);
}
