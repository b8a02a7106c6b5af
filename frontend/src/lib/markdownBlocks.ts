// Splits CommonMark text into top-level blocks that render one by one exactly as the whole text
// renders, so a long answer can be drawn block by block and each finished block parsed once.
//
// A block ends before a line that follows a blank line, starts in the first column and is no
// list item (a later item of a list keeps the list in one block, loose or tight). Nothing in
// CommonMark carries over such a boundary except a fenced code block and the HTML blocks that
// end on a closing marker rather than a blank line; inside those there is no boundary. Link
// reference definitions reach across the whole text, so a text that holds one stays whole.
import { keptByText } from "./keptByText";

const BLANK = /^[ \t]*$/;
const FENCE = /^ {0,3}(`{3,}|~{3,})(.*)$/;
const LIST_ITEM = /^(?:[-+*]|\d{1,9}[.)])(?:[ \t]|$)/;
const LINK_DEFINITION = /^ {0,3}\[(?:[^\\\]]|\\.)+\]:/m;
const HTML_UNTIL_MARKER: [RegExp, RegExp][] = [
  [/^ {0,3}<(?:script|pre|style|textarea)(?:[ \t>]|$)/i, /<\/(?:script|pre|style|textarea)>/i],
  [/^ {0,3}<!--/, /-->/],
  [/^ {0,3}<\?/, /\?>/],
  [/^ {0,3}<![A-Za-z]/, />/],
  [/^ {0,3}<!\[CDATA\[/, /\]\]>/],
];

export function splitMarkdownBlocks(text: string): string[] {
  if (LINK_DEFINITION.test(text)) return [text];
  const blocks: string[] = [];
  let blockStart = 0;
  let previousBlank = false;
  let fence: { marker: string; length: number } | null = null;
  let htmlEnd: RegExp | null = null;

  for (let lineStart = 0; lineStart < text.length; ) {
    const newline = text.indexOf("\n", lineStart);
    const lineEnd = newline === -1 ? text.length : newline;
    const line = text.slice(lineStart, lineEnd).replace(/\r$/, "");

    if (fence) {
      const close = FENCE.exec(line);
      if (close && close[1]![0] === fence.marker && close[1]!.length >= fence.length && BLANK.test(close[2]!)) fence = null;
    } else if (htmlEnd) {
      if (htmlEnd.test(line)) htmlEnd = null;
    } else {
      const blank = BLANK.test(line);
      if (previousBlank && !blank && !/^[ \t]/.test(line) && !LIST_ITEM.test(line) && lineStart > blockStart) {
        blocks.push(text.slice(blockStart, lineStart));
        blockStart = lineStart;
      }
      previousBlank = blank;
      const open = FENCE.exec(line);
      if (open && !(open[1]![0] === "`" && open[2]!.includes("`"))) {
        fence = { marker: open[1]![0]!, length: open[1]!.length };
      } else {
        const html = HTML_UNTIL_MARKER.find(([start]) => start.test(line));
        // The closing marker may stand on the opening line, after the opening itself.
        if (html && !html[1].test(line.replace(html[0], ""))) htmlEnd = html[1];
      }
      if (fence || htmlEnd) previousBlank = false;
    }
    lineStart = lineEnd + 1;
  }
  if (blockStart < text.length || blocks.length === 0) blocks.push(text.slice(blockStart));
  return blocks;
}

// The blocks of texts split lately, kept by their text: a message drawn again (its
// conversation opened again, its row drawn again after scrolling) is not scanned again. Short
// texts cost little to scan and would only crowd the long ones out.
const KEPT_MIN_CHARS = 1024;
const keptSplits = keptByText<readonly string[]>(200, 1024 * 1024);

function splitKept(text: string): string[] {
  if (text.length < KEPT_MIN_CHARS) return splitMarkdownBlocks(text);
  const found = keptSplits.get(text);
  if (found) return found as string[];
  const blocks = splitMarkdownBlocks(text);
  keptSplits.keep(text, blocks);
  return blocks;
}

/** How many split texts are kept, for tests. */
export function keptSplitTexts(): { texts: number; chars: number } {
  const { count, chars } = keptSplits.size();
  return { texts: count, chars };
}

/**
 * Splits a text that grows at its end, as `splitMarkdownBlocks` does, scanning again only from
 * the start of the last block: every block before it is finished and keeps its exact text. The
 * lists it returns are shared: they must not be changed.
 */
export function createBlockSplitter() {
  let last: { text: string; blocks: string[]; tailStart: number } | null = null;
  return (text: string): string[] => {
    let blocks: string[];
    if (last && last.blocks.length > 1 && text.startsWith(last.text)) {
      const tail = text.slice(last.tailStart);
      // A link definition reaches across blocks: then the whole text is one block again.
      blocks = LINK_DEFINITION.test(tail) ? [text] : [...last.blocks.slice(0, -1), ...splitMarkdownBlocks(tail)];
    } else {
      blocks = splitKept(text);
    }
    last = { text, blocks, tailStart: text.length - blocks[blocks.length - 1]!.length };
    return blocks;
  };
}
