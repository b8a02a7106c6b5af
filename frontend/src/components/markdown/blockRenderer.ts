// How one block of Markdown becomes React elements: one processor for the whole page, and the
// elements of blocks drawn lately kept by their text, so that a conversation opened again or a
// row drawn again after scrolling parses nothing.
//
// CommonMark with the GitHub extensions (tables, strikethrough, task lists, bare addresses as
// links, footnotes). Raw HTML becomes literal text: no raw-HTML plugin runs, and every raw node
// left in the tree is turned into a text node, never into elements. The URL transform keeps an
// address that has no scheme or one of http, https, irc, ircs, mailto and xmpp (any case) and
// empties any other, bare addresses included. The elements are those react-markdown draws for
// the same options.
import type { Element, ElementContent, Root, RootContent } from "hast";
import { toJsxRuntime, type Components as RuntimeComponents } from "hast-util-to-jsx-runtime";
import { urlAttributes } from "html-url-attributes";
import type { ReactElement } from "react";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import { defaultUrlTransform } from "react-markdown";
import { keptByText } from "../../lib/keptByText";
import { markdownElements } from "./elements";
import { parseBlock } from "./processor";

// The drawn blocks kept: the most recently drawn first to stay, up to a count and a total length
// of text. Elements of a short block weigh a few kilobytes.
const KEPT_BLOCKS = 1000;
const KEPT_CHARS = 256 * 1024;
const kept = keptByText<ReactElement>(KEPT_BLOCKS, KEPT_CHARS);

function safeAddresses(element: Element) {
  for (const name in urlAttributes) {
    if (!Object.hasOwn(urlAttributes, name) || !Object.hasOwn(element.properties, name)) continue;
    const elements = urlAttributes[name];
    if (elements === null || elements!.includes(element.tagName))
      element.properties[name] = defaultUrlTransform(String(element.properties[name] || ""));
  }
}

function sanitize(children: (RootContent | ElementContent)[]) {
  for (let i = 0; i < children.length; i++) {
    const child = children[i]!;
    if (child.type === "raw") children[i] = { type: "text", value: child.value };
    else if (child.type === "element") {
      safeAddresses(child);
      sanitize(child.children);
    }
  }
}

function render(text: string, parsed: Root | undefined): ReactElement {
  const tree = parsed ?? parseBlock(text);
  sanitize(tree.children);
  return toJsxRuntime(tree, {
    Fragment,
    components: markdownElements as Partial<RuntimeComponents>,
    ignoreInvalidStyle: true,
    jsx,
    jsxs,
    passKeys: true,
    // The drawing components never read the tree's node: kept elements do not hold the tree.
    passNode: false,
  });
}

/**
 * The elements of one block of Markdown; the same object each time while the block is kept.
 * `parsed` is its tree (parseBlock's) when parsed already, elsewhere; it is changed here.
 */
export function drawBlock(text: string, parsed?: Root): ReactElement {
  const found = kept.get(text);
  if (found) return found;
  const element = render(text, parsed);
  kept.keep(text, element);
  return element;
}

/** A block's text changed where it is drawn (a streaming answer grows): its old text is let go. */
export function forgetBlock(text: string) {
  kept.forget(text);
}

/** How much is kept, for tests. */
export function keptBlocks(): { blocks: number; chars: number } {
  const { count, chars } = kept.size();
  return { blocks: count, chars };
}
