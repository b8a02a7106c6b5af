/// <reference types="react-syntax-highlighter" />
import type { CSSProperties } from "react";
import oneDark from "react-syntax-highlighter/dist/esm/styles/prism/one-dark";

// One Dark's comments (hsl(220, 10%, 40%)) stand at 2.3:1 on its background; this grey keeps
// their hue and reaches 5:1, above the 4.5:1 that body text needs.
const READABLE_COMMENT = "#959ba6";
const ONE_DARK_COMMENT = "hsl(220, 10%, 40%)";

// The code takes the page's monospace font, the one chosen in the settings.
const PAGE_MONOSPACE = "var(--font-mono)";

/** One Dark with readable comments, in the page's monospace font. */
export const codeTheme: Record<string, CSSProperties> = Object.fromEntries(
  Object.entries(oneDark as Record<string, CSSProperties>).map(([selector, style]) => {
    let themed = style;
    if (style.color === ONE_DARK_COMMENT) themed = { ...themed, color: READABLE_COMMENT };
    if (style.fontFamily) themed = { ...themed, fontFamily: PAGE_MONOSPACE };
    return [selector, themed];
  }),
);
