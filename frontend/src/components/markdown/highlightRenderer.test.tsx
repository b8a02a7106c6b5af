/// <reference types="react-syntax-highlighter" />
import { renderToStaticMarkup } from "react-dom/server";
import SyntaxHighlighter from "react-syntax-highlighter/dist/esm/prism";
import oneDark from "react-syntax-highlighter/dist/esm/styles/prism/one-dark";
import { describe, expect, it } from "vitest";
import { cachedTokenRenderer } from "./highlightRenderer";

const SAMPLES: [string, string][] = [
  ["c", '#include <stdio.h>\nint main(void) { printf("%d\\n", 42); return 0; }'],
  ["tsx", "export const App = () => <div className={`x-${1}`}>{items.map((i) => i * 2)}</div>;"],
  ["css", ".a > .b:hover { color: #fff; background: url(x.png) !important; }"],
  ["markdown", "# Title\n\n- [link](https://x.test) **bold** `code`\n> quote"],
  ["json", '{ "a": null, "b": [1, 2.5, true] }'],
  ["python", "@decorator\ndef f(x: int) -> str:\n    return f'{x!r}'  # note"],
  ["nosuchlanguage", "plain <text> & more"],
];

describe("cachedTokenRenderer", () => {
  it.each(SAMPLES)("draws %s exactly as the library's own renderer", (language, code) => {
    const renderer = cachedTokenRenderer(oneDark);
    const draw = (own: boolean) =>
      renderToStaticMarkup(
        <SyntaxHighlighter language={language} style={oneDark} PreTag="div" renderer={own ? renderer : undefined} wrapLines={false}>
          {code}
        </SyntaxHighlighter>,
      );
    const drawn = draw(true);
    expect(drawn).toBe(draw(false));
    expect(drawn).toBe(draw(true)); // and again from its cache
  });
});
