// Parses blocks of Markdown off the page's thread: the trees of a long answer's blocks are
// ready by the time its frames draw them (see parseAhead.ts). Trees are sent back in batches,
// without their source positions, which nothing that draws them reads.
import type { Nodes, Root } from "hast";
import { parseBlock } from "./processor";

export interface ParsedBatch {
  texts: string[];
  trees: Root[];
}

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<string[]>) => void) | null;
  postMessage(batch: ParsedBatch): void;
};

/** A batch goes back once it took this long to parse, so the first trees arrive early. */
const BATCH_MS = 8;

function withoutPositions(node: Nodes) {
  delete node.position;
  if ("children" in node) for (const child of node.children) withoutPositions(child);
}

const queue: string[] = [];
let parsing = false;

function parseSome() {
  const batch: ParsedBatch = { texts: [], trees: [] };
  const started = performance.now();
  while (queue.length > 0 && performance.now() - started < BATCH_MS) {
    const text = queue.shift()!;
    let tree: Root;
    try {
      tree = parseBlock(text);
    } catch {
      continue; // parsed, and failed, where it is drawn
    }
    withoutPositions(tree);
    batch.texts.push(text);
    batch.trees.push(tree);
  }
  scope.postMessage(batch);
  // A task per batch: texts sent meanwhile join the queue.
  if (queue.length > 0) setTimeout(parseSome, 0);
  else parsing = false;
}

scope.onmessage = (event) => {
  queue.push(...event.data);
  if (!parsing) {
    parsing = true;
    setTimeout(parseSome, 0);
  }
};
