import { useEffect } from "react";
import { currentZoom, DEFAULT_ZOOM, markWidth, nextZoom, setZoom } from "../lib/pageZoom";

/**
 * What a zoom key asks for: in (Ctrl+= and Ctrl++, on the main keys or the keypad), out
 * (Ctrl+-) or back to 100 % (Ctrl+0); null for any other key.
 */
export function zoomKey(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey">): "in" | "out" | "reset" | null {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return null;
  switch (event.key) {
    case "=":
    case "+":
      return "in";
    case "-":
    case "_":
      return "out";
    case "0":
      return "reset";
    default:
      return null;
  }
}

/**
 * Ctrl+=, Ctrl+- and Ctrl+0 zoom the page; the level is kept for the next start. The window's
 * width class follows its size.
 */
export function usePageZoom(): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const asked = zoomKey(event);
      if (asked === null) return;
      event.preventDefault();
      const shown = currentZoom();
      setZoom(asked === "reset" ? DEFAULT_ZOOM : nextZoom(shown, asked === "in" ? 1 : -1));
    };
    window.addEventListener("keydown", onKeyDown);
    window.addEventListener("resize", markWidth);
    return () => {
      window.removeEventListener("keydown", onKeyDown);
      window.removeEventListener("resize", markWidth);
    };
  }, []);
}
