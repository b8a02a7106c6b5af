import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { chatStore } from "../stores/chatStore";
import { revealStore } from "../stores/revealStore";
import { message } from "../test/fixtures";
import { ChatPanel } from "./ChatPanel";
import { FIRST_ROWS } from "../hooks/useRevealedMessages";
import { loadLazyChunksFirst } from "../test/chunks";

loadLazyChunksFirst();

const state = () => chatStore.getState();
const nextFrame = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));
const rows = () => [...document.querySelectorAll<HTMLElement>('[data-slot="message-bubble"]')];
const composer = () => screen.getByRole("textbox", { name: "Message" });

function renderPanel(providerReady = true) {
  const onSend = vi.fn();
  const view = render(<ChatPanel onSend={onSend} providerReady={providerReady} />);
  return { onSend, ...view };
}

/** jsdom lays nothing out: the scroll area gets sizes by hand, and scrollTop keeps its value. */
function layOut(area: HTMLElement, size: { scrollHeight: number; clientHeight: number }) {
  let top = 0;
  Object.defineProperties(area, {
    scrollHeight: { get: () => size.scrollHeight, configurable: true },
    clientHeight: { get: () => size.clientHeight, configurable: true },
    scrollTop: {
      get: () => top,
      set: (value: number) => (top = Math.max(0, Math.min(value, size.scrollHeight - size.clientHeight))),
      configurable: true,
    },
  });
  return size;
}

describe("ChatPanel empty states", () => {
  it.each([
    { ready: false, hint: true },
    { ready: true, hint: false },
  ])("without a project: the welcome block, Open Settings only when no provider is ready ($ready)", ({ ready, hint }) => {
    renderPanel(ready);
    expect(screen.getByRole("heading", { name: "Welcome to Calyra" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Open Settings" }) !== null).toBe(hint);
    expect(composer()).toHaveProperty("disabled", true);
  });

  it("with a project and no messages: the prompt to start, and a composer that is enabled only when ready", () => {
    state().setActiveProject("p1");
    const { rerender, onSend } = renderPanel(false);
    expect(screen.getByText("Start a conversation to provision your project.")).toBeTruthy();
    expect(composer()).toHaveProperty("disabled", true);
    rerender(<ChatPanel onSend={onSend} providerReady />);
    expect(composer()).toHaveProperty("disabled", false);
  });
});

describe("ChatPanel rows", () => {
  it("shows user text as typed and assistant text as Markdown, in order", () => {
    state().setActiveProject("p1");
    state().setMessages([message("m1", "p1", "user", "**not bold**\n  indented"), message("m2", "p1", "assistant", "**bold**")]);
    renderPanel();
    const [user, assistant] = rows();
    expect([user!.dataset.role, assistant!.dataset.role]).toEqual(["user", "assistant"]);
    expect(user!.querySelector("strong")).toBeNull();
    expect(user!.textContent).toBe("**not bold**\n  indentedU");
    expect(assistant!.querySelector("strong")!.textContent).toBe("bold");
  });

  it("streams the answer into a bubble with the cursor, at most once per frame, and keeps that row when it finishes", async () => {
    state().setActiveProject("p1");
    state().setMessages([message("m1", "p1", "user", "hi")]);
    renderPanel();
    act(() => state().startTurn("p1"));
    expect(rows()).toHaveLength(1); // waiting: no bubble while nothing arrived
    expect(composer()).toHaveProperty("disabled", true);

    act(() => state().appendStreamChunk("Hel"));
    await nextFrame();
    const bubble = rows()[1]!;
    expect(bubble.textContent).toContain("Hel");
    expect(bubble.querySelector("[data-streaming]")).not.toBeNull();
    expect(bubble.className).not.toContain("animate-slide-up");

    act(() => {
      state().appendStreamChunk("lo ");
      state().appendStreamChunk("there");
    });
    expect(bubble.textContent).not.toContain("there"); // not before the next frame
    await nextFrame();
    expect(bubble.textContent).toContain("Hello there");

    act(() => state().finishTurn(state().streamingAnswer));
    expect(rows()).toHaveLength(2);
    expect(rows()[1]).toBe(bubble); // the same row, not drawn anew
    expect(bubble.querySelector("[data-streaming]")).toBeNull();
    expect(bubble.className).not.toContain("animate-slide-up");
    expect(composer()).toHaveProperty("disabled", false);
  });

  it.each([15, 16, 32])("keeps the answer's row when it finishes after %i messages", async (count) => {
    state().setActiveProject("p1");
    state().setMessages(Array.from({ length: count }, (_, i) => message(`m${i}`, "p1", i % 2 ? "assistant" : "user", `t${i}`)));
    renderPanel();
    act(() => state().startTurn("p1"));
    act(() => state().appendStreamChunk("answer"));
    await nextFrame();
    const bubble = rows().at(-1)!;
    expect(bubble.querySelector("[data-streaming]")).not.toBeNull();
    act(() => state().finishTurn(state().streamingAnswer));
    expect(rows().at(-1)).toBe(bubble);
    expect(rows().at(-1)!.textContent).toContain("answer");
  });

  it("slides in the rows shown on opening, not older ones drawn above as the reader scrolls up", async () => {
    state().setActiveProject("p1");
    state().setMessages(Array.from({ length: 40 }, (_, i) => message(`m${i}`, "p1", "user", `text ${i}`)));
    renderPanel();
    for (let frame = 0; frame < 50 && rows().length < 40; frame++) await nextFrame();
    const sliding = rows().map((r) => r.className.includes("animate-slide-up"));
    expect(sliding).toEqual(Array.from({ length: 40 }, (_, i) => i >= 40 - FIRST_ROWS));
  });

  it("draws the newest rows of a long conversation first and older ones in the following frames", async () => {
    state().setActiveProject("p1");
    const long = Array.from({ length: 40 }, (_, i) => message(`m${i}`, "p1", i % 2 ? "assistant" : "user", `text ${i}`));
    state().setMessages(long);
    renderPanel();
    expect(rows().map((r) => r.textContent!.replace(/^CA|U$/g, ""))).toEqual(
      long.slice(-FIRST_ROWS).map((m) => m.content),
    );
    for (let frame = 0; frame < 50 && rows().length < 40; frame++) await nextFrame();
    expect(rows().map((r) => r.dataset.role)).toEqual(long.map((m) => m.role));
  });
});

describe("ChatPanel following the conversation", () => {
  async function streamingPanel(distanceFromBottom: number) {
    state().setActiveProject("p1");
    state().setMessages([message("m1", "p1", "user", "hi")]);
    renderPanel();
    const area = document.querySelector<HTMLElement>('[data-slot="conversation"]')!;
    const size = layOut(area, { scrollHeight: 1000, clientHeight: 400 });
    act(() => state().startTurn("p1"));
    area.scrollTop = 600 - distanceFromBottom;
    fireEvent.scroll(area);
    size.scrollHeight = 1100;
    act(() => state().appendStreamChunk("more"));
    await nextFrame();
    return { area, size };
  }

  it("follows a growing answer from 79 px above the bottom", async () => {
    const { area } = await streamingPanel(79);
    expect(area.scrollTop).toBe(700);
    expect(screen.queryByRole("button", { name: "Scroll to bottom" })).toBeNull();
  });

  it("goes on following when the scroll event of its own following comes after the answer grew on", async () => {
    const { area, size } = await streamingPanel(0);
    expect(area.scrollTop).toBe(700);
    // Many blocks drawn before the event arrives: the view is 300 px above the new bottom.
    size.scrollHeight = 1400;
    fireEvent.scroll(area);
    expect(area.scrollTop).toBe(1000);
    expect(screen.queryByRole("button", { name: "Scroll to bottom" })).toBeNull();
    // The reader scrolling up still stops it.
    area.scrollTop = 800;
    fireEvent.scroll(area);
    expect(screen.queryByRole("button", { name: "Scroll to bottom" })).not.toBeNull();
  });

  it("stays put from 80 px and shows the jump button, which scrolls down and hides on that scroll", async () => {
    const { area } = await streamingPanel(80);
    expect(area.scrollTop).toBe(520);
    fireEvent.click(screen.getByRole("button", { name: "Scroll to bottom" }));
    expect(area.scrollTop).toBe(700);
    expect(screen.queryByRole("button", { name: "Scroll to bottom" })).not.toBeNull(); // until the scroll event
    fireEvent.scroll(area);
    expect(screen.queryByRole("button", { name: "Scroll to bottom" })).toBeNull();
  });
});

describe("ChatPanel: a turn shows only in its own project", () => {
  it("keeps the pieces out of another project and shows the whole answer again in its own", async () => {
    state().setActiveProject("a");
    state().setMessages([message("q", "a", "user", "question")]);
    renderPanel();
    act(() => {
      state().startTurn("a");
      state().appendStreamChunk("Part one. ");
    });
    await nextFrame();
    expect(rows()[1]!.textContent).toContain("Part one.");

    act(() => state().setActiveProject("b"));
    act(() => state().appendStreamChunk("Part two."));
    await nextFrame();
    expect(rows()).toHaveLength(0);
    expect(screen.getByText("Start a conversation to provision your project.")).toBeTruthy();
    expect(composer()).toHaveProperty("disabled", true); // turns never overlap

    act(() => {
      state().setActiveProject("a");
      state().setMessages([message("q", "a", "user", "question")]);
    });
    await nextFrame();
    expect(rows()[1]!.textContent).toContain("Part one. Part two.");
  });
});

describe("ChatPanel: Regenerate", () => {
  it("is offered on the last answer only, as the conversation grows past a group of rows, and not while a turn runs", async () => {
    state().setActiveProject("p1");
    // Sixteen rows make a group: the last answer is the first group's last row.
    state().setMessages(Array.from({ length: 16 }, (_, i) => message(`m${i}`, "p1", i % 2 ? "assistant" : "user", `text ${i}`)));
    renderPanel();
    for (let frame = 0; frame < 20 && rows().length < 16; frame++) await nextFrame();
    const offeredOn = () =>
      screen
        .queryAllByRole("button", { name: "Regenerate" })
        .map((b) => b.closest('[data-slot="message-row"]')!.querySelector<HTMLElement>("[data-message-id]")!.dataset.messageId);
    expect(offeredOn()).toEqual(["m15"]);

    act(() => state().addMessage(message("m16", "p1", "user", "next question")));
    expect(offeredOn()).toEqual([]);
    act(() => state().startTurn("p1"));
    act(() => state().finishTurn("next answer"));
    expect(offeredOn()).toHaveLength(1);
    expect(offeredOn()[0]).not.toBe("m15");
    act(() => state().startTurn("p1"));
    expect(offeredOn()).toEqual([]);
  });
});

describe("ChatPanel: groups of rows far from the view", () => {
  // Stands in for the engine's IntersectionObserver: the test says which groups are near.
  function fakeObserver() {
    let notify: (entries: IntersectionObserverEntry[]) => void = () => {};
    const watched = new Set<Element>();
    class Fake {
      constructor(callback: (entries: IntersectionObserverEntry[]) => void) {
        notify = callback;
      }
      observe = (element: Element) => watched.add(element);
      unobserve = (element: Element) => watched.delete(element);
      disconnect = () => watched.clear();
    }
    vi.stubGlobal("IntersectionObserver", Fake);
    const group = (g: number) => document.querySelector<HTMLElement>(`[data-slot="row-group"][data-group="${g}"]`)!;
    const seen = (g: number, near: boolean, height = 0) =>
      act(() =>
        notify([{ target: group(g), isIntersecting: near, boundingClientRect: { height } } as unknown as IntersectionObserverEntry]),
      );
    return { group, seen };
  }

  it("gives way to a spacer of their height, keeps the end drawn, and draws them again quietly, also for a search", async () => {
    const { group, seen } = fakeObserver();
    try {
      state().setActiveProject("p1");
      state().setMessages(Array.from({ length: 48 }, (_, i) => message(`m${i}`, "p1", "user", `text ${i}`)));
      renderPanel();
      for (let frame = 0; frame < 50 && rows().length < 48; frame++) await nextFrame();
      expect(rows()).toHaveLength(48);

      seen(0, false, 640);
      seen(2, false, 900);
      expect(group(0).style.height).toBe("640px");
      expect(rows().map((r) => r.dataset.messageId)).toEqual(Array.from({ length: 32 }, (_, i) => `m${i + 16}`));

      seen(0, true);
      expect(rows()).toHaveLength(48);
      expect(group(0).getAttribute("aria-live")).toBe("off");
      expect(group(1).getAttribute("aria-live")).toBeNull();

      seen(1, false, 700);
      const placed = vi.fn();
      Element.prototype.scrollIntoView = placed;
      act(() => revealStore.getState().reveal("m20"));
      expect(placed.mock.contexts[0]).toBe(rows().find((r) => r.dataset.messageId === "m20"));
      expect(revealStore.getState().target).toBeNull();
    } finally {
      vi.unstubAllGlobals();
      delete (Element.prototype as Partial<Element>).scrollIntoView;
    }
  });
});
