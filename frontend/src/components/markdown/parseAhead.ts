// The blocks of a long answer waiting to be drawn (held back while a burst of it comes, or paced
// over the frames after) are parsed meanwhile in a worker, so that the frames that draw them
// only turn trees into elements. Where no worker can run, or it has not got to a block yet, the
// block is parsed where it is drawn, as before: the trees are the same either way.
import type { Root } from "hast";
import type { ParsedBatch } from "./parseAhead.worker";

/** Text sent to the worker and not drawn yet, at most: a burst that never ends costs no more. */
const AHEAD_CHARS = 128 * 1024;
/** The worker ends once it has had nothing to do for this long; its trees not taken go with it. */
const IDLE_MS = 3000;

let worker: Worker | null = null;
let unavailable = typeof Worker === "undefined";
// Texts sent, by text: the tree once it is back, null until then.
const sent = new Map<string, Root | null>();
let sentChars = 0;
let idle: ReturnType<typeof setTimeout> | undefined;

function stop() {
  clearTimeout(idle);
  worker?.terminate();
  worker = null;
  sent.clear();
  sentChars = 0;
}

function started(): Worker | null {
  if (worker || unavailable) return worker;
  try {
    worker = new Worker(new URL("./parseAhead.worker.ts", import.meta.url), { type: "module" });
  } catch {
    unavailable = true;
    return null;
  }
  worker.onmessage = (event: MessageEvent<ParsedBatch>) => {
    const { texts, trees } = event.data;
    // A block drawn meanwhile was parsed where it was drawn: its tree is not kept.
    texts.forEach((text, i) => sent.has(text) && sent.set(text, trees[i]!));
    stayAwhile();
  };
  // Blocked or failed to load: every block is parsed where it is drawn.
  worker.onerror = () => {
    unavailable = true;
    stop();
  };
  return worker;
}

function stayAwhile() {
  clearTimeout(idle);
  idle = setTimeout(stop, IDLE_MS);
}

/** Starts the worker, when a long answer is on its way: it is ready by the time its blocks are. */
export function prepareParseAhead(): void {
  if (started()) stayAwhile();
}

/**
 * Has the worker parse `texts`, blocks to be drawn in the next moments, in their order: how
 * many of them it has now (the rest, over its bound, can be asked for again once some are drawn).
 */
export function parseAhead(texts: readonly string[]): number {
  const batch: string[] = [];
  let taken = 0;
  for (const text of texts) {
    // The worker decodes named character references from a table, the page with its document:
    // a block that may hold one is parsed on the page, so that every tree is the page's own.
    if (!sent.has(text) && !text.includes("&")) {
      if (sentChars + text.length > AHEAD_CHARS) break;
      batch.push(text);
      sent.set(text, null);
      sentChars += text.length;
    }
    taken++;
  }
  if (batch.length === 0) return taken;
  const parser = started();
  if (!parser) {
    stop();
    return texts.length;
  }
  parser.postMessage(batch);
  stayAwhile();
  return taken;
}

/** The tree of `text` if the worker has parsed it; the text is no longer waited for either way. */
export function takeParsed(text: string): Root | undefined {
  const tree = sent.get(text);
  if (tree === undefined) return undefined;
  sent.delete(text);
  sentChars -= text.length;
  return tree ?? undefined;
}
