import type { HitRange } from "../api/search";

/**
 * Marks of Markdown that an answer's snippet reads better without, each with the parts of its
 * match to drop (its text stays): headings' hashes, bold stars, emphasis stars, code ticks and
 * fences, a link's brackets and address, a table's rule row. The snippet's white space is
 * already one space each, so nothing here looks for the start of a line.
 */
const MARKS: { pattern: RegExp; keep: (match: RegExpExecArray) => [number, number][] }[] = [
  // "## Plan" (after a space or at the start, the hashes and their space)
  { pattern: /(?<=^|\s)#{1,6} (?=\S)/g, keep: () => [] },
  // "**bold**"
  { pattern: /\*\*(?=\S)([^*]*?\S)\*\*/g, keep: (m) => [[2, 2 + m[1]!.length]] },
  // "*emphasis*", not a star between words ("2 * 3")
  { pattern: /(?<=^|[\s(])\*(?=[^\s*])([^*]*?[^\s*])\*(?=$|[\s.,;:!?)])/g, keep: (m) => [[1, 1 + m[1]!.length]] },
  // "```python" opening a block, "```" closing one
  { pattern: /`{3,}[\w+#.-]*(?: |$)/g, keep: () => [] },
  // "`code`"
  { pattern: /`([^`]+)`/g, keep: (m) => [[1, 1 + m[1]!.length]] },
  // "[text](address)" and "![alt](address)"
  { pattern: /!?\[([^\]]+)\]\([^)\s]*\)/g, keep: (m) => [[m[0].indexOf("[") + 1, m[0].indexOf("[") + 1 + m[1]!.length]] },
  // "|---|:--:|" under a table's header
  { pattern: /\|(?: ?:?-+:? ?\|)+/g, keep: () => [] },
];

const overlaps = (from: number, to: number, ranges: readonly HitRange[]) =>
  ranges.some(([start, end]) => start < to && end > from);

/**
 * An assistant's snippet as it reads, with the marks of its Markdown left out, and its matches'
 * ranges moved to match. A mark with a match inside what it would drop is kept, so that every
 * match still shows.
 */
export function readableSnippet(text: string, ranges: readonly HitRange[]): { text: string; ranges: HitRange[] } {
  const drop = new Uint8Array(text.length);
  for (const { pattern, keep } of MARKS) {
    pattern.lastIndex = 0;
    for (let m = pattern.exec(text); m !== null; m = pattern.exec(text)) {
      if (m[0].length === 0) {
        pattern.lastIndex++;
        continue;
      }
      const from = m.index;
      const to = from + m[0].length;
      // Already dropped in part by another mark: left as it is.
      if (drop.subarray(from, to).some((d) => d === 1)) continue;
      const kept = keep(m).map(([a, b]): [number, number] => [from + a, from + b]);
      const dropped: [number, number][] = [];
      let at = from;
      for (const [a, b] of kept) {
        if (a > at) dropped.push([at, a]);
        at = b;
      }
      if (to > at) dropped.push([at, to]);
      if (dropped.some(([a, b]) => overlaps(a, b, ranges))) continue;
      for (const [a, b] of dropped) drop.fill(1, a, b);
    }
  }
  // Where each index of the text lands once the dropped ones are gone.
  const landing = new Uint32Array(text.length + 1);
  let out = "";
  for (let i = 0; i < text.length; i++) {
    landing[i] = out.length;
    // A space that a dropped mark left beside another goes too.
    const doubled = text[i] === " " && (out.length === 0 || out.endsWith(" ")) && !overlaps(i, i + 1, ranges);
    if (!drop[i] && !(doubled && (i === 0 || drop[i - 1] || drop[i + 1]))) out += text[i];
  }
  landing[text.length] = out.length;
  const clamp = (i: number) => landing[Math.max(0, Math.min(text.length, i))]!;
  return { text: out, ranges: ranges.map(([start, end]) => [clamp(start), clamp(end)]) };
}
