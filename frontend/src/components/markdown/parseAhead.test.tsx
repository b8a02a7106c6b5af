import { act, render } from "@testing-library/react";
import { renderToStaticMarkup } from "react-dom/server";
import ReactMarkdown, { defaultUrlTransform } from "react-markdown";
import remarkGfm from "remark-gfm";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { markdownElements } from "./elements";

// The real worker module, run on the test's own thread behind structured clones, as a worker's
// messages are. Each test loads the modules afresh: the worker and its bookkeeping are per page.
const posted: string[][] = [];
let blocked = false;
let created = 0;

class ThreadWorker {
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: (() => void) | null = null;
  private toWorker: ((event: MessageEvent) => void) | null = null;
  private loading: Promise<unknown>;

  constructor() {
    created++;
    if (blocked) throw new DOMException("Refused to load the worker", "SecurityError");
    const scope = {
      set onmessage(handler: (event: MessageEvent) => void) {
        worker.toWorker = handler;
      },
      postMessage: (batch: unknown) => {
        const copy = structuredClone(batch);
        setTimeout(() => this.onmessage?.({ data: copy } as MessageEvent));
      },
    };
    const worker = this;
    vi.stubGlobal("self", scope);
    this.loading = import("./parseAhead.worker").finally(() => vi.unstubAllGlobals());
  }

  postMessage(texts: string[]) {
    posted.push(texts);
    const copy = structuredClone(texts);
    void this.loading.then(() => this.toWorker?.({ data: copy } as MessageEvent));
  }

  terminate() {}
}

const load = async () => {
  vi.resetModules();
  const [{ Markdown }, parseAhead] = await Promise.all([import("../Markdown"), import("./parseAhead")]);
  return { Markdown, ...parseAhead };
};

// Markup with every inline style written as the document writes it back.
const normal = (html: string) => {
  const drawn = document.createElement("div");
  drawn.innerHTML = html;
  for (const element of drawn.querySelectorAll<HTMLElement>("[style]")) element.setAttribute("style", element.style.cssText);
  return drawn.innerHTML;
};
const whole = (text: string) =>
  normal(
    renderToStaticMarkup(
      <ReactMarkdown components={markdownElements} remarkPlugins={[remarkGfm]} urlTransform={defaultUrlTransform}>
        {text}
      </ReactMarkdown>,
    ),
  );

const frames = async (until: () => boolean) => {
  for (let frame = 0; frame < 400 && !until(); frame++) {
    await act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));
  }
};

beforeEach(() => {
  posted.length = 0;
  blocked = false;
  created = 0;
  (globalThis as { Worker?: unknown }).Worker = ThreadWorker;
});
afterEach(() => {
  delete (globalThis as { Worker?: unknown }).Worker;
});

// Many frames of jsdom: slow on a busy machine.
describe("blocks of a long answer parsed ahead", { timeout: 30_000 }, () => {
  const blocks = Array.from(
    { length: 80 },
    (_, i) =>
      `## Step ${i}\n\nThe **module ${i}** reads \`config\`, see [notes](https://example.com/${i}).\n\n` +
      `- one\n- two ${i}\n\n| a | b |\n|---|--:|\n| ${i} | x |\n\n` +
      (i % 10 === 3 ? "Fish &amp; chips &copy; &#169;\n\n" : "") +
      "```ts\nconst a = " + i + ";\n```",
  );
  const text = blocks.join("\n\n");
  const wholeBlocks = (() => {
    const drawn = document.createElement("div");
    drawn.innerHTML = whole(text);
    return drawn.children.length;
  })();

  it("are drawn from the worker's trees, ending as the text drawn whole", async () => {
    const { Markdown } = await load();
    const { container, rerender } = render(<Markdown text="Step" streaming />);
    const markdown = container.querySelector('[data-slot="markdown"]')!;
    // A burst: most of the answer at once, held back while it streams; then the complete answer.
    rerender(<Markdown text={text.slice(0, -10)} streaming />);
    await act(() => new Promise<void>((resolve) => setTimeout(resolve, 50)));
    rerender(<Markdown text={text} />);
    await frames(() => markdown.children.length === wholeBlocks);
    expect(normal(markdown.innerHTML)).toBe(whole(text));

    const sent = posted.flat();
    expect(created).toBe(1);
    expect(sent.length).toBeGreaterThan(200);
    // Those that may hold a character reference are parsed on the page.
    expect(sent.filter((block) => block.includes("&"))).toEqual([]);
    expect(new Set(sent).size).toBe(sent.length);
  });

  it("are not sent for an answer opened whole, which streams nothing", async () => {
    const { Markdown } = await load();
    const markdown = render(<Markdown text={text} />).container.querySelector('[data-slot="markdown"]')!;
    await frames(() => markdown.children.length === wholeBlocks);
    expect(created).toBe(0);
  });

  it("keep no more than their bound waiting, and take more as blocks are drawn", async () => {
    const { parseAhead, takeParsed } = await load();
    const long = Array.from({ length: 100 }, (_, i) => `${i} ${"word ".repeat(600)}`);
    const taken = parseAhead(long);
    expect(taken).toBeLessThan(long.length);
    expect(posted.flat().join("").length).toBeLessThanOrEqual(128 * 1024);
    expect(parseAhead(long.slice(taken))).toBe(0);
    for (const block of long.slice(0, 10)) takeParsed(block);
    expect(parseAhead(long.slice(taken))).toBeGreaterThan(0);
  });

  it("are parsed where they are drawn when no worker can start", async () => {
    blocked = true;
    const { Markdown } = await load();
    const { container, rerender } = render(<Markdown text="Step" streaming />);
    const markdown = container.querySelector('[data-slot="markdown"]')!;
    rerender(<Markdown text={text.slice(0, -10)} streaming />);
    rerender(<Markdown text={text} />);
    await frames(() => markdown.children.length === wholeBlocks);
    expect(normal(markdown.innerHTML)).toBe(whole(text));
    // Tried once for the page, not again at every frame.
    expect(created).toBe(1);
  });
});
