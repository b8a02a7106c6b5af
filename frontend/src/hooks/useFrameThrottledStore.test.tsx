import { act, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { createStore } from "zustand/vanilla";
import { useFrameThrottledStore } from "./useFrameThrottledStore";

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function setup(minIntervalMs: number, enabled = true) {
  const store = createStore<{ text: string }>()(() => ({ text: "" }));
  const drawn: string[] = [];
  function View() {
    const text = useFrameThrottledStore(store, (s) => s.text, minIntervalMs, { enabled, fallback: "stored" });
    drawn.push(text);
    return <p>{text || "-"}</p>;
  }
  render(<View />);
  return { store, drawn };
}

describe("useFrameThrottledStore", () => {
  it("with a least interval, redraws a few times for many changes and ends on the latest value", async () => {
    const { store, drawn } = setup(60);
    await act(async () => {
      for (let i = 1; i <= 60; i++) {
        store.setState({ text: `piece ${i}` });
        await pause(5);
      }
    });
    await waitFor(() => expect(screen.getByText("piece 60")).toBeTruthy());
    // About 300 ms of changes: at most one redraw per 60 ms, and never one per change.
    expect(drawn.length).toBeLessThanOrEqual(1 + Math.ceil(300 / 60) + 2);
  });

  it("shows the first change after a quiet spell in the next frame", async () => {
    const { store } = setup(10_000);
    act(() => store.setState({ text: "first" }));
    await waitFor(() => expect(screen.getByText("first")).toBeTruthy(), { timeout: 1000 });
  });

  it("while disabled, gives the fallback and does not follow the store", async () => {
    const { store, drawn } = setup(0, false);
    await act(async () => {
      store.setState({ text: "ignored" });
      await pause(50);
    });
    expect(drawn).toEqual(["stored"]);
  });
});
