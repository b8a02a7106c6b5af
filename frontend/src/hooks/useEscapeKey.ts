import { useLayoutEffect } from "react";

/**
 * Calls `onEscape` for Escape pressed anywhere in the page while `active`. Presses already
 * handled elsewhere (a dialog closing, a field cancelling an edit) are left alone. The listener
 * is in place with the change that makes the hook active, before that change is painted, so a
 * press as soon as the stop button shows is not lost.
 */
export function useEscapeKey(active: boolean, onEscape: () => void): void {
  useLayoutEffect(() => {
    if (!active) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !event.defaultPrevented) onEscape();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [active, onEscape]);
}
