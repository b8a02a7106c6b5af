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
  ["bash", 'echo "$HOME" | grep -c x'],
  ["nosuchlanguage", "plain <text> & more"],
];

describe("cachedTokenRenderer", () => {
  const draw = (language: string, code: string, renderer?: ReturnType<typeof cachedTokenRenderer>) =>
    renderToStaticMarkup(
      <SyntaxHighlighter language={language} style={oneDark} PreTag="div" renderer={renderer} wrapLines={false}>
        {code}
      </SyntaxHighlighter>,
    );
  it.each(SAMPLES)("draws %s as the library's own renderer, with classes for the tokens' styles", (language, code) => {
    const renderer = cachedTokenRenderer(oneDark);
    const drawn = draw(language, code, renderer);
    const own = new DOMParser().parseFromString(draw(language, code), "text/html");
    const mine = new DOMParser().parseFromString(drawn, "text/html");
    const ownTokens = [...own.querySelectorAll("code span")];
    const myTokens = [...mine.querySelectorAll("code span")];
    expect(myTokens.length).toBe(ownTokens.length);
    myTokens.forEach((token, i) => {
      expect(token.hasAttribute("style")).toBe(false);
      // The library's classes are all kept; the theme's come instead of the style.
      for (const name of ownTokens[i]!.classList) expect(token.classList).toContain(name);
      ownTokens[i]!.removeAttribute("style");
      ownTokens[i]!.removeAttribute("class");
      token.removeAttribute("class");
    });
    expect(mine.body.innerHTML).toBe(own.body.innerHTML);
    expect(draw(language, code, renderer)).toBe(drawn); // and again from its cache
  });
});
