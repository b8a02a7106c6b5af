import type { ReactNode } from "react";
import type { HitRange } from "../../api/search";

/**
 * `text` with the parts inside `ranges` marked. Built from text nodes only: whatever the text
 * holds (markup included) is shown as the characters it is. Ranges out of order, overlapping
 * or past the end are tolerated.
 */
export function HighlightedText({ text, ranges }: { text: string; ranges: readonly HitRange[] }) {
  const parts: ReactNode[] = [];
  let at = 0;
  const sorted = [...ranges].sort((a, b) => a[0] - b[0]);
  for (const [rawStart, rawEnd] of sorted) {
    const start = Math.max(at, Math.min(rawStart, text.length));
    const end = Math.min(Math.max(rawEnd, start), text.length);
    if (end <= start) continue;
    if (start > at) parts.push(text.slice(at, start));
    parts.push(
      <mark key={start} data-slot="search-match" className="rounded-sm bg-accent/30 text-inherit">
        {text.slice(start, end)}
      </mark>,
    );
    at = end;
  }
  if (at < text.length) parts.push(text.slice(at));
  return <>{parts}</>;
}
