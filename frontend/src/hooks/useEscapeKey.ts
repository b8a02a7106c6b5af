import { useEffect } from "react";

/**
 * Calls `onEscape` for Escape pressed anywhere in the page while `active`. Presses already
 * handled elsewhere (a dialog closing, a field cancelling an edit) are left alone.
 */
export function useEscapeKey(active: boolean, onEscape: () => void): void {
  useEffect(() => {
    if (!active) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !event.defaultPrevented) onEscape();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [active, onEscape]);
}
