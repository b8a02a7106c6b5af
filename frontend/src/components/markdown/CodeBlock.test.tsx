import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CodeBlock } from "./CodeBlock";
import { HighlightWhenSeen } from "./highlightWhenSeen";

const CODE = "def load(path):\n    return open(path).read()  # whole file";

describe("CodeBlock drawn out of view", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  // Stands in for the engine's IntersectionObserver: the test says when the block is near the view.
  function fakeObserver() {
    const seen: { notify: (near: boolean) => void; root: Element | null } = { notify: () => {}, root: null };
    class Fake {
      constructor(
        private callback: (entries: IntersectionObserverEntry[]) => void,
        options: IntersectionObserverInit,
      ) {
        seen.root = options.root as Element;
      }
      observe = (target: Element) => {
        seen.notify = (near) =>
          act(() => this.callback([{ target, isIntersecting: near } as unknown as IntersectionObserverEntry]));
      };
      unobserve = () => {};
      disconnect = () => {};
    }
    vi.stubGlobal("IntersectionObserver", Fake);
    return seen;
  }

  const draw = (scrollBox: HTMLElement | null) => {
    const root = { current: scrollBox };
    return render(
      <HighlightWhenSeen.Provider value={scrollBox ? root : null}>
        <CodeBlock language="python" code={CODE} />
      </HighlightWhenSeen.Provider>,
    ).container;
  };
  const block = (container: HTMLElement) => container.querySelector<HTMLElement>('[data-slot="code-block"]')!;

  it("shows plain in the highlighted block's box until it stays near the view, and is highlighted then", () => {
    vi.useFakeTimers();
    const observer = fakeObserver();
    const box = document.createElement("div");
    const drawn = draw(box);
    expect(observer.root).toBe(box);
    const plain = block(drawn);
    expect(plain.querySelectorAll(".token")).toHaveLength(0);
    expect(plain.textContent).toBe(CODE);

    // Passed by in a fast scroll: still plain.
    observer.notify(true);
    act(() => vi.advanceTimersByTime(50));
    observer.notify(false);
    act(() => vi.advanceTimersByTime(1000));
    expect(block(drawn).querySelectorAll(".token")).toHaveLength(0);

    observer.notify(true);
    act(() => vi.advanceTimersByTime(1000));
    const highlighted = block(drawn);
    expect(highlighted.querySelectorAll(".token").length).toBeGreaterThan(5);
    expect(highlighted.textContent).toBe(CODE);
    // The same box and code element as the plain one: nothing moves when the colours come.
    expect(highlighted.getAttribute("style")).toBe(plain.getAttribute("style"));
    const [before, after] = [plain, highlighted].map((b) => b.querySelector("code")!);
    expect([after!.className, after!.getAttribute("style")]).toEqual([before!.className, before!.getAttribute("style")]);
  });

  it.each([
    ["outside such rows", null, true],
    ["without IntersectionObserver", document.createElement("div"), false],
  ])("is highlighted at once %s", (_, scrollBox, observed) => {
    if (observed) fakeObserver();
    const drawn = draw(scrollBox);
    expect(block(drawn).querySelectorAll(".token").length).toBeGreaterThan(5);
  });
});
