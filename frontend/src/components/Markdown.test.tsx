import { act, render } from "@testing-library/react";
import { renderToStaticMarkup } from "react-dom/server";
import ReactMarkdown, { defaultUrlTransform } from "react-markdown";
import { describe, expect, it, vi } from "vitest";
import { markdownElements } from "./markdown/elements";
import { ConversationScrollBox } from "./markdown/highlightWhenSeen";
import { Markdown } from "./Markdown";
import { tailForm } from "./markdown/StreamingTail";

const draw = (text: string) => render(<Markdown text={text} />).container;

describe("Markdown: HTML is never interpreted", () => {
  it.each([
    "<b>bold</b> inline",
    "<script>alert(1)</script>",
    '<img src="http://example.com/x.png" onerror="alert(1)">',
    "<div>\n<em>block</em>\n</div>",
    "<!-- a comment -->",
    'text <a href="javascript:alert(1)">x</a>',
  ])("%s shows as its own text", (html) => {
    const markdown = draw(html).querySelector('[data-slot="markdown"]')!;
    expect([...markdown.querySelectorAll("*")].map((e) => e.tagName).filter((tag) => tag !== "P")).toEqual([]);
    expect(markdown.textContent).toBe(html);
  });
});

describe("Markdown: link and image addresses", () => {
  it.each([
    ["https://example.com/a?b#c", "https://example.com/a?b#c"],
    ["HTTP://EXAMPLE.COM", "HTTP://EXAMPLE.COM"],
    ["irc://irc.example.net/chan", "irc://irc.example.net/chan"],
    ["ircs://irc.example.net", "ircs://irc.example.net"],
    ["mailto:me@example.com", "mailto:me@example.com"],
    ["XMPP:me@example.com", "XMPP:me@example.com"],
    ["relative/page.md", "relative/page.md"],
    ["#section", "#section"],
    ["/docs/a:b", "/docs/a:b"],
    ["javascript:alert(1)", ""],
    ["JaVaScRiPt:alert(1)", ""],
    ["javascript&#58;alert(1)", ""],
    ["data:text/html;base64,PHNjcmlwdD4=", ""],
    ["vbscript:msgbox", ""],
    ["file:///etc/passwd", ""],
    ["ftp://example.com/x", ""],
  ])("[x](%s) keeps %j", (address, kept) => {
    const link = draw(`[x](${address}) and ![pic](${address})`).querySelectorAll("a");
    expect([...link].map((a) => a.getAttribute("href"))).toEqual([kept, kept]);
  });

  it("opens links outside the page and draws images as links that load nothing", () => {
    const drawn = draw('[site](https://example.com) ![a chart](https://example.com/c.png "Chart") ![](https://x.test/i.png)');
    expect(drawn.querySelector("img")).toBeNull();
    const [site, chart, bare] = [...drawn.querySelectorAll("a")];
    expect([site!.target, site!.rel]).toEqual(["_blank", "noreferrer noopener"]);
    expect([chart!.textContent, chart!.title, chart!.rel]).toEqual(["a chart", "Chart", "noreferrer noopener"]);
    expect(bare!.textContent).toBe("https://x.test/i.png");
  });
});

describe("Markdown: code", () => {
  const block = (drawn: HTMLElement) => drawn.querySelector<HTMLElement>('[data-slot="code-block"]');

  it("highlights a fenced block for the word characters after language-, in a block that is not pre", () => {
    const drawn = draw("```c++\nint main() { return 0; }\n\n```\n");
    const div = block(drawn)!;
    expect(div.tagName).toBe("DIV");
    expect(div.closest("pre")).toBeNull();
    expect(div.querySelector("code")!.className).toBe("language-c");
    expect(div.querySelectorAll(".token").length).toBeGreaterThan(5);
    // One trailing line feed removed, the rest kept.
    expect(div.textContent).toBe("int main() { return 0; }\n");
    // The header above gives the top corners; the code takes the page's monospace font.
    expect(div.style).toMatchObject({ margin: "0px", borderRadius: "0 0 0.375rem 0.375rem", fontSize: "0.8125rem", padding: "1em" });
    expect(div.style.fontFamily).toBe("var(--font-mono)");
  });

  it("names the language in a header that holds the copy button, and marks tokens by class, not style", () => {
    const drawn = draw("```python\nx = 1  # note\n```");
    const header = drawn.querySelector('[data-slot="code-block-header"]')!;
    expect(header.textContent).toBe("python");
    expect(header.querySelector('[data-slot="copy-button"]')!.getAttribute("aria-label")).toBe("Copy code");
    const comment = [...drawn.querySelectorAll<HTMLElement>(".token")].find((t) => t.textContent === "# note")!;
    // Its readable colour comes from the tokens' stylesheet (tokenStyles.ts).
    expect(comment.className).toBe("token comment");
    expect(comment.getAttribute("style")).toBeNull();
  });

  it("shows a language Prism lacks unhighlighted in the same dark block", () => {
    const drawn = draw("```no-such-lang\nlet x = 1;\n```");
    const div = block(drawn)!;
    expect(div.querySelector("code")!.className).toBe("language-no");
    expect(div.querySelectorAll(".token")).toHaveLength(0);
    expect(div.textContent).toBe("let x = 1;");
    expect(div.style.background).toBe(block(draw("```c\nx\n```"))!.style.background);
  });

  it("draws inline code and fenced code without a language as inline code", () => {
    const drawn = draw("Use `npm ci` here.\n\n```\nline one\nline two\n```");
    expect(block(drawn)).toBeNull();
    const inline = [...drawn.querySelectorAll('[data-slot="inline-code"]')];
    expect(inline.map((c) => [c.parentElement!.tagName, c.textContent])).toEqual([
      ["P", "npm ci"],
      ["PRE", "line one\nline two\n"],
    ]);
    expect(inline[0]!.className).toContain("bg-code-block");
  });
});

describe("Markdown: the GitHub extensions", () => {
  it("draws tables in a scrolling box with a copy button, strikethrough, task lists and bare addresses as links", () => {
    const drawn = draw("| a | b |\n|---|---:|\n| 1 | 2 |\n\n~~gone~~\n\n- [ ] open\n- [x] done\n\nsee https://example.com");
    const frame = drawn.querySelector('[data-slot="table-frame"]')!;
    expect(frame.querySelector(".overflow-x-auto > table")).toBeTruthy();
    expect([...frame.querySelectorAll("th")].map((c) => c.textContent)).toEqual(["a", "b"]);
    expect([...frame.querySelectorAll("tbody td")].map((c) => c.textContent)).toEqual(["1", "2"]);
    expect(frame.querySelector('[data-slot="copy-button"]')!.getAttribute("aria-label")).toBe("Copy table");
    expect(drawn.querySelector("del")!.textContent).toBe("gone");
    const boxes = [...drawn.querySelectorAll<HTMLInputElement>('input[type="checkbox"]')];
    expect(boxes.map((b) => [b.checked, b.disabled])).toEqual([
      [false, true],
      [true, true],
    ]);
    expect(drawn.querySelector("a")!.getAttribute("href")).toBe("https://example.com");
  });

  it("keeps the safety rules inside the extensions: HTML in a cell is text, unsafe addresses are emptied", () => {
    const drawn = draw(
      '| <b>x</b> | [y](javascript:alert(1)) |\n|---|---|\n| <img src=x onerror=alert(1)> | ~~<script>s</script>~~ |\n\nwww.example.com and javascript:alert(2)',
    );
    expect(drawn.querySelectorAll("b, img, script")).toHaveLength(0);
    expect(drawn.querySelector("th")!.textContent).toBe("<b>x</b>");
    expect(drawn.querySelector("del")!.textContent).toBe("<script>s</script>");
    expect([...drawn.querySelectorAll("a")].map((a) => [a.textContent, a.getAttribute("href")])).toEqual([
      ["y", ""],
      ["www.example.com", "http://www.example.com"],
    ]);
  });

  it("copies a table as tab-separated rows", async () => {
    const { tableText } = await import("./markdown/elements");
    const drawn = draw("| name | size |\n|---|---|\n| a b | 1 |\n| `c` | 22 |");
    expect(tableText(drawn.querySelector("table")!)).toBe("name\tsize\na b\t1\nc\t22");
  });
});

describe("Markdown while streaming", () => {
  it("marks the drawn text as streaming for the cursor", () => {
    const { container, rerender } = render(<Markdown text="Hel" streaming />);
    expect(container.querySelector('[data-slot="markdown"]')!.hasAttribute("data-streaming")).toBe(true);
    rerender(<Markdown text="Hello" />);
    expect(container.querySelector('[data-slot="markdown"]')!.hasAttribute("data-streaming")).toBe(false);
  });
});

describe("Markdown: the growing end of a streaming answer", { timeout: 60_000 }, () => {
  const code = Array.from({ length: 1000 }, (_, i) => `  const value${i} = compute(${i}, "text"); // line ${i}`).join("\n");
  const nextFrames = async (count: number) => {
    for (let i = 0; i < count; i++) await act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));
  };

  it.each<[string, string, ReturnType<typeof tailForm>]>([
    ["a short open block", "```ts\nconst a = 1;\n", { kind: "code", language: "ts", code: "const a = 1;\n" }],
    ["a closed block", "```ts\n" + "x\n".repeat(5000) + "```\n", { kind: "markdown" }],
    ["a long open block", "```c++ main\n" + "x\n".repeat(5000), { kind: "code", language: "c", code: "x\n".repeat(5000) }],
    ["a long open block without language", "~~~\n" + "x\n".repeat(5000), { kind: "code", language: null, code: "x\n".repeat(5000) }],
    ["an indented long open block", "  ```py\n" + "   x\n".repeat(3000), { kind: "code", language: "py", code: " x\n".repeat(3000) }],
    ["a long line of prose", "word ".repeat(3000), { kind: "line", text: "word ".repeat(3000) }],
    ["a long heading", "# " + "word ".repeat(3000), { kind: "markdown" }],
    ["long prose over several lines", "word ".repeat(2000) + "\n" + "word ".repeat(2000), { kind: "markdown" }],
  ])("%s", (_what, text, form) => {
    expect(tailForm(text)).toEqual(form);
  });

  it("draws a long open code block in groups of lines, then whole and highlighted once complete", async () => {
    const intro = "Here is the module:\n\n";
    const { container, rerender } = render(<Markdown text={intro + "```ts\n" + code} streaming />);
    await nextFrames(3);
    const tail = container.querySelector('[data-slot="streaming-tail"]')!;
    expect(tail.textContent).toBe(code);
    expect(tail.querySelector("code.language-ts")!.children.length).toBeGreaterThan(1);

    const complete = intro + "```ts\n" + code + "\n```";
    rerender(<Markdown text={complete} />);
    await nextFrames(3);
    expect(container.querySelector('[data-slot="streaming-tail"]')).toBeNull();
    // As the same text drawn complete from the start.
    const whole = render(<Markdown text={complete} />).container;
    await nextFrames(3);
    expect(container.querySelector('[data-slot="markdown"]')!.innerHTML).toBe(
      whole.querySelector('[data-slot="markdown"]')!.innerHTML,
    );
  });

  it("draws a long line in pieces while it grows, as Markdown once complete", async () => {
    const line = Array.from({ length: 12_000 }, (_, i) => (i === 5 ? "**bold**" : `w${i}`)).join(" ");
    const { container, rerender } = render(<Markdown text={line} streaming />);
    const tail = container.querySelector('[data-slot="streaming-tail"]')!;
    expect(tail.textContent).toBe(line);
    expect(tail.children.length).toBeGreaterThan(1);
    rerender(<Markdown text={line} />);
    expect(container.querySelector("strong")!.textContent).toBe("bold");
    expect(container.querySelector('[data-slot="markdown"]')!.textContent).toBe(line.replace("**bold**", "bold"));
  });
});

// Many frames of jsdom: slow on a busy machine.
describe("Markdown of many blocks", { timeout: 30_000 }, () => {
  it("draws the first blocks at once, the rest in the following frames, and ends as the text drawn whole", async () => {
    const text = Array.from({ length: 30 }, (_, i) => `Paragraph *${i}*.\n\n- item ${i}\n- more\n\n> quote <b>${i}</b>`).join("\n\n");
    const markdown = draw(text).querySelector('[data-slot="markdown"]')!;
    const quotes = () => markdown.querySelectorAll(":scope > blockquote").length;
    expect(quotes()).toBeGreaterThan(0);
    expect(quotes()).toBeLessThan(30);
    for (let frame = 0; frame < 300 && quotes() < 30; frame++) {
      await act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));
    }
    const whole = renderToStaticMarkup(
      <ReactMarkdown components={markdownElements} urlTransform={defaultUrlTransform}>
        {text}
      </ReactMarkdown>,
    );
    expect(markdown.innerHTML).toBe(whole);
  });

  it("draws the blocks before the end of a streaming burst once no more come for a moment", async () => {
    const blocks = Array.from({ length: 60 }, (_, i) => `Paragraph ${i}.\n\n> quote ${i}`);
    const { container, rerender } = render(<Markdown text="Paragraph" streaming />);
    const markdown = container.querySelector('[data-slot="markdown"]')!;
    const quotes = () => markdown.querySelectorAll(":scope > blockquote").length;
    rerender(<Markdown text={blocks.join("\n\n")} streaming />);
    expect(markdown.textContent).toContain("quote 59");
    expect(quotes()).toBeLessThan(10);
    for (let wait = 0; wait < 400 && quotes() < 60; wait++) {
      await act(() => new Promise<void>((resolve) => setTimeout(resolve, 30)));
    }
    expect(quotes()).toBe(60);
    expect(markdown.hasAttribute("data-streaming")).toBe(true);
  });

  it("draws the end of an answer that grew by a burst first, then the rest, and ends as the text drawn whole", async () => {
    const blocks = Array.from({ length: 60 }, (_, i) => `Paragraph *${i}*.\n\n- item ${i}\n- more\n\n> quote <b>${i}</b>`);
    const text = blocks.join("\n\n");
    const { container, rerender } = render(<Markdown text="Paragraph" streaming />);
    const markdown = container.querySelector('[data-slot="markdown"]')!;
    const quotes = () => [...markdown.querySelectorAll(":scope > blockquote")].map((q) => q.textContent!.trim());
    // The rest arrives at once, while streaming and then as the finished answer: its end shows.
    rerender(<Markdown text={text.slice(0, -4)} streaming />);
    expect(markdown.textContent).toContain("quote <b>5");
    rerender(<Markdown text={text} />);
    expect(quotes()).toContain("quote <b>59</b>");
    expect(quotes().length).toBeLessThan(60);
    for (let frame = 0; frame < 300 && quotes().length < 60; frame++) {
      await act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));
    }
    expect(quotes()).toEqual(blocks.map((_, i) => `quote <b>${i}</b>`));
    const whole = renderToStaticMarkup(
      <ReactMarkdown components={markdownElements} urlTransform={defaultUrlTransform}>
        {text}
      </ReactMarkdown>,
    );
    expect(markdown.innerHTML).toBe(whole);
  });
});

describe("Markdown: code of an answer that grew by a burst", { timeout: 30_000 }, () => {
  it("is highlighted at once at the end the view follows, and once seen above it", async () => {
    // Stands in for the engine's IntersectionObserver: the test says which blocks are near.
    const watched = new Map<Element, (entries: IntersectionObserverEntry[]) => void>();
    let observedIn: Element | null = null;
    class Fake {
      constructor(
        private callback: (entries: IntersectionObserverEntry[]) => void,
        options: IntersectionObserverInit,
      ) {
        observedIn = options.root as Element;
      }
      observe = (target: Element) => watched.set(target, this.callback);
      unobserve = (target: Element) => watched.delete(target);
      disconnect = () => {};
    }
    vi.stubGlobal("IntersectionObserver", Fake);
    try {
      const box = document.createElement("div");
      const section = (i: number) => `Step ${i}.\n\n\`\`\`ts\nconst step${i} = ${i};\n\`\`\``;
      const draw = (text: string, streaming: boolean) => (
        <ConversationScrollBox.Provider value={{ current: box }}>
          <Markdown text={text} streaming={streaming} />
        </ConversationScrollBox.Provider>
      );
      // The first section streams in piece by piece, then the rest comes at once.
      const { container, rerender } = render(draw("Step 0.", true));
      rerender(draw(`${section(0)}\n\n`, true));
      rerender(draw(`${section(0)}\n\nStep`, true));
      const text = Array.from({ length: 30 }, (_, i) => section(i)).join("\n\n");
      rerender(draw(text, false));
      const frames = () => [...container.querySelectorAll<HTMLElement>('[data-slot="code-block-frame"]')];
      for (let frame = 0; frame < 300 && frames().length < 30; frame++) {
        await act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));
      }
      const highlighted = () => frames().map((f) => f.querySelectorAll(".token").length > 0);
      // The code that streamed in and the last blocks' code (drawn at once at the end); the
      // code between, drawn out of view above it, shows plain and waits to be seen.
      expect(highlighted()).toEqual(Array.from({ length: 30 }, (_, i) => i === 0 || i >= 24));
      expect(observedIn).toBe(box);
      expect(frames().map((f) => watched.has(f))).toEqual(Array.from({ length: 30 }, (_, i) => i > 0 && i < 24));
      expect(container.textContent).toContain("const step12 = 12;");

      const seen = frames()[12]!;
      act(() => watched.get(seen)!([{ target: seen, isIntersecting: true } as unknown as IntersectionObserverEntry]));
      await act(() => new Promise<void>((resolve) => setTimeout(resolve, 300)));
      expect(highlighted().filter(Boolean)).toHaveLength(8);
      expect(highlighted()[12]).toBe(true);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
