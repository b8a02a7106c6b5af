import { render } from "@testing-library/react";
import { renderToStaticMarkup } from "react-dom/server";
import ReactMarkdown, { defaultUrlTransform } from "react-markdown";
import remarkGfm from "remark-gfm";
import { describe, expect, it } from "vitest";
import { Markdown } from "../Markdown";
import { drawBlock, keptBlocks } from "./blockRenderer";
import { markdownElements } from "./elements";

const library = (text: string) =>
  renderToStaticMarkup(
    <ReactMarkdown components={markdownElements} remarkPlugins={[remarkGfm]} skipHtml={false} urlTransform={defaultUrlTransform}>
      {text}
    </ReactMarkdown>,
  );

describe("a block drawn by the shared processor", () => {
  it.each([
    "Some *emphasis*, **strong**, `code` and ~~struck~~ text.",
    "<b>raw</b> inline and <!-- a comment -->",
    "<div onclick=\"x()\">\n*block* html\n</div>",
    "[a](javascript:alert(1)) [b](https://example.com \"T\") <mailto:me@example.com> www.example.com ![i](data:x)",
    "| a | <i>b</i> |\n|:-|-:|\n| [x](vbscript:y) | 2 |",
    "- [ ] task\n- [x] done\n  1. nested\n\n  loose",
    "Text with a note[^1].\n\n[^1]: The note.",
    "```js\nconst a = 1;\n```",
    "```\nplain\n```\n\n    indented",
    "> quote\n> # heading\n\n***",
  ])("is the library's drawing of %j", (text) => {
    expect(renderToStaticMarkup(drawBlock(text))).toBe(library(text));
    // Kept: the second drawing is the same elements.
    expect(drawBlock(text)).toBe(drawBlock(text));
  });

  it("keeps a growing block's last text only, and a bounded number of blocks", () => {
    const before = keptBlocks().blocks;
    const line = "A sentence that grows piece by piece while the answer streams in, ";
    const { rerender } = render(<Markdown text="x" />);
    for (let i = 1; i <= 40; i++) rerender(<Markdown text={`Opening.\n\n${line.repeat(i)}`} />);
    expect(keptBlocks().blocks - before).toBeLessThanOrEqual(3);

    for (let i = 0; i < 3000; i++) drawBlock(`block ${i}`);
    expect(keptBlocks().blocks).toBeLessThanOrEqual(1000);
    expect(keptBlocks().chars).toBeLessThanOrEqual(256 * 1024);
  });
});
