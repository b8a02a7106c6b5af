import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { releaseEngineMemorySoon, resetEngineMemory } from "./engineMemory";

describe("releaseEngineMemorySoon", () => {
  const released = vi.fn();
  beforeEach(() => {
    vi.useFakeTimers();
    window.__calyraReleaseMemory = released;
  });
  afterEach(() => {
    resetEngineMemory();
    released.mockReset();
    delete window.__calyraReleaseMemory;
    vi.useRealTimers();
  });

  it("asks once, after the answer has had time to be drawn, and never twice within ten seconds", () => {
    releaseEngineMemorySoon();
    releaseEngineMemorySoon();
    vi.advanceTimersByTime(1999);
    expect(released).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(released).toHaveBeenCalledTimes(1);
    // Turns that end right after wait for the spacing, and are asked for once between them.
    releaseEngineMemorySoon();
    vi.advanceTimersByTime(3000);
    releaseEngineMemorySoon();
    vi.advanceTimersByTime(6999);
    expect(released).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1);
    expect(released).toHaveBeenCalledTimes(2);
    vi.advanceTimersByTime(60000);
    expect(released).toHaveBeenCalledTimes(2);
  });

  it("waits while the reader scrolls or types by hand, not for the page's own moves", () => {
    releaseEngineMemorySoon();
    vi.advanceTimersByTime(1500);
    window.dispatchEvent(new WheelEvent("wheel"));
    window.dispatchEvent(new Event("scroll"));
    vi.advanceTimersByTime(900);
    expect(released).not.toHaveBeenCalled();
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "PageUp" }));
    vi.advanceTimersByTime(999);
    expect(released).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(released).toHaveBeenCalledTimes(1);
  });

  it("after an open, waits until the view has been still for 8 s, unless a turn ends meanwhile", () => {
    releaseEngineMemorySoon("open");
    vi.advanceTimersByTime(1900);
    document.body.dispatchEvent(new Event("scroll"));
    vi.advanceTimersByTime(7999);
    expect(released).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(released).toHaveBeenCalledTimes(1);

    vi.advanceTimersByTime(10000);
    releaseEngineMemorySoon("open");
    vi.advanceTimersByTime(1500);
    window.dispatchEvent(new Event("scroll"));
    releaseEngineMemorySoon("turn");
    vi.advanceTimersByTime(500);
    expect(released).toHaveBeenCalledTimes(2);
  });

  it("does nothing where the engine offers no release (a browser)", () => {
    delete window.__calyraReleaseMemory;
    releaseEngineMemorySoon();
    vi.advanceTimersByTime(60000);
    expect(released).not.toHaveBeenCalled();
  });
});
