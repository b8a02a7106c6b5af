// The one Markdown processor: CommonMark with the GitHub extensions, turned into an HTML tree
// whose raw HTML nodes are kept for the drawing to make text of (see blockRenderer.ts). Shared
// by the page and the worker that parses long answers ahead (parseAhead.worker.ts).
import type { Root } from "hast";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import remarkRehype from "remark-rehype";
import { unified } from "unified";

// Making a processor combines the syntax extensions anew: once for the page, not once a block.
const processor = unified().use(remarkParse).use(remarkGfm).use(remarkRehype, { allowDangerousHtml: true }).freeze();

/** The HTML tree of one block of Markdown. */
export function parseBlock(text: string): Root {
  return processor.runSync(processor.parse(text)) as Root;
}
