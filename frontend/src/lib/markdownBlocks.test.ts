import { createElement } from "react";
import ReactMarkdown from "react-markdown";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { createBlockSplitter, keptSplitTexts, splitMarkdownBlocks } from "./markdownBlocks";

describe("splitMarkdownBlocks", () => {
  it.each([
    { name: "empty text", text: "", blocks: [""] },
    { name: "paragraphs", text: "one\n\ntwo\nmore\n\n# three", blocks: ["one\n\n", "two\nmore\n\n", "# three"] },
    { name: "a list stays whole, loose or not", text: "- a\n\n- b\n\n  still b\n\nafter", blocks: ["- a\n\n- b\n\n  still b\n\n", "after"] },
    { name: "an ordered list too", text: "1. a\n\n2) b\n\nend", blocks: ["1. a\n\n2) b\n\n", "end"] },
    { name: "indented lines continue", text: "para\n\n    code\n\n\tmore\n\nnext", blocks: ["para\n\n    code\n\n\tmore\n\n", "next"] },
    { name: "fenced code holds blank lines", text: "```js\na\n\nb\n```\n\nc", blocks: ["```js\na\n\nb\n```\n\n", "c"] },
    { name: "a shorter fence does not close", text: "````\na\n\n```\n\nb\n````\n\nc", blocks: ["````\na\n\n```\n\nb\n````\n\n", "c"] },
    { name: "an unclosed fence runs to the end", text: "~~~\na\n\nb", blocks: ["~~~\na\n\nb"] },
    { name: "a backtick line with backticks in its info is no fence", text: "``` a`b\n\nc", blocks: ["``` a`b\n\n", "c"] },
    { name: "an HTML comment holds blank lines", text: "<!--\n\nx\n\n-->\n\ny", blocks: ["<!--\n\nx\n\n-->\n\n", "y"] },
    { name: "a comment closed on its line", text: "<!-- x -->\n\ny", blocks: ["<!-- x -->\n\n", "y"] },
    { name: "link definitions keep the text whole", text: "[a][1]\n\n[1]: https://x.test", blocks: ["[a][1]\n\n[1]: https://x.test"] },
    { name: "CRLF line ends", text: "a\r\n\r\nb", blocks: ["a\r\n\r\n", "b"] },
  ])("$name", ({ text, blocks }) => {
    expect(splitMarkdownBlocks(text)).toEqual(blocks);
  });

  // Whatever the split, the blocks drawn one after another, each after a line feed as the
  // whole text separates its top-level nodes, are the text drawn whole.
  const html = (text: string) => renderToStaticMarkup(createElement(ReactMarkdown, null, text));
  it.each([
    "# Plan\n\nIntro with *emphasis*.\n\n- one\n- two\n\n  continued\n\n1. first\n\n2. second\n\n> quote\n\n> another\n\n---\n\nend",
    "Code:\n\n```ts\nconst a = 1;\n\n\nconst b = 2;\n```\n\n    indented\n\n    more\n\nafter\n\n***\n\n<div>\nhtml\n\n</div>\n\n<pre>\n\nkept\n\n</pre>\n\ntail",
    "para\n\n- item\n\n      deep code\n\nlazy\n\n* * *\n\n+ x\n\n10. ten\n\n<?php\n\n?>\n\nz",
    "Setext\n===\n\n[x](https://a.test) and <https://b.test>\n\n\n\n\n    \n\nlast line  \nbreak",
  ])("renders the same split or whole (%#)", (text) => {
    const blocks = splitMarkdownBlocks(text);
    expect(blocks.length).toBeGreaterThanOrEqual(3);
    expect(blocks.join("")).toBe(text);
    expect(blocks.map(html).join("\n")).toBe(html(text));
  });

  it("splits a growing text so that finished blocks keep their exact text", () => {
    const text = "First paragraph.\n\n```py\nprint(1)\n\nprint(2)\n```\n\nSecond paragraph, growing.";
    let finished: string[] = [];
    for (let end = 1; end <= text.length; end++) {
      const blocks = splitMarkdownBlocks(text.slice(0, end));
      const done = blocks.slice(0, -1);
      expect(done.slice(0, finished.length)).toEqual(finished);
      finished = done;
    }
    expect(finished).toEqual(["First paragraph.\n\n", "```py\nprint(1)\n\nprint(2)\n```\n\n"]);
  });
});

describe("createBlockSplitter", () => {
  it.each([
    "Intro.\n\n```js\nlet a;\n\nlet b;\n```\n\n- one\n\n- two\n\nEnd <!--\n\nstill\n\n-->\n\nafter",
    "A [ref][1] here.\n\nMore text.\n\n[1]: https://x.test\n\nTail.",
  ])("splits every prefix of a growing text as a whole split does (%#)", (text) => {
    const split = createBlockSplitter();
    for (let end = 0; end <= text.length; end++) {
      expect(split(text.slice(0, end))).toEqual(splitMarkdownBlocks(text.slice(0, end)));
    }
  });

  it("starts afresh for a text that does not continue the last one", () => {
    const split = createBlockSplitter();
    split("a\n\nb\n\nc");
    expect(split("x\n\ny")).toEqual(["x\n\n", "y"]);
  });

  it("gives a long text drawn again its kept blocks, and keeps a bounded number of texts", () => {
    const answer = (n: number) => `# Answer ${n}\n\n` + "A paragraph of the answer.\n\n".repeat(60);
    const first = createBlockSplitter()(answer(0));
    // A second row drawing the same message gets the same list without scanning it again.
    expect(createBlockSplitter()(answer(0))).toBe(first);
    expect(first).toEqual(splitMarkdownBlocks(answer(0)));
    for (let n = 1; n <= 400; n++) createBlockSplitter()(answer(n));
    const { texts, chars } = keptSplitTexts();
    expect(texts).toBeLessThanOrEqual(200);
    expect(chars).toBeLessThanOrEqual(1024 * 1024);
    // The oldest went first; the newest is still kept.
    expect(createBlockSplitter()(answer(0))).not.toBe(first);
    const newest = createBlockSplitter()(answer(400));
    expect(createBlockSplitter()(answer(400))).toBe(newest);
  });
});
