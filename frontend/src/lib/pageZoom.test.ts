import { afterEach, describe, expect, it } from "vitest";
import { zoomKey } from "../hooks/usePageZoom";
import { applyZoom, currentZoom, nextZoom, readStoredZoom, setZoom, ZOOM_STORAGE_KEY } from "./pageZoom";

afterEach(() => {
  localStorage.clear();
  applyZoom(100);
});

describe("nextZoom", () => {
  it.each([
    [100, 1, 110],
    [100, -1, 90],
    [67, -1, 50],
    [175, 1, 200],
    [200, 1, 200],
    [50, -1, 50],
    // A level between the steps moves to the next step in its direction.
    [105, 1, 110],
    [105, -1, 100],
  ] as const)("from %i going %i gives %i", (from, direction, to) => {
    expect(nextZoom(from, direction)).toBe(to);
  });
});

describe("readStoredZoom", () => {
  it.each([
    [null, 100],
    ["150", 150],
    ["50", 50],
    ["200", 200],
    ["250", 100],
    ["105", 100],
    ["1.5", 100],
    [" 150", 100],
    ["", 100],
    ["abc", 100],
  ])("stored %j opens at %i", (stored, percent) => {
    if (stored !== null) localStorage.setItem(ZOOM_STORAGE_KEY, stored);
    expect(readStoredZoom()).toBe(percent);
  });
});

describe("setZoom", () => {
  it("zooms the root element, keeps the level, and forgets it again at 100 %", () => {
    setZoom(150);
    expect(document.documentElement.style.zoom).toBe("1.5");
    expect(currentZoom()).toBe(150);
    expect(localStorage.getItem(ZOOM_STORAGE_KEY)).toBe("150");

    setZoom(100);
    expect(document.documentElement.style.zoom).toBe("");
    expect(currentZoom()).toBe(100);
    expect(localStorage.getItem(ZOOM_STORAGE_KEY)).toBeNull();
  });
});

describe("zoomKey", () => {
  const key = (k: string, mods: Partial<KeyboardEvent> = {}) =>
    zoomKey({ key: k, ctrlKey: true, metaKey: false, altKey: false, ...mods });
  it.each([
    ["=", "in"],
    ["+", "in"],
    ["-", "out"],
    ["_", "out"],
    ["0", "reset"],
    ["n", null],
    ["1", null],
  ])("Ctrl+%s asks %s", (k, asked) => {
    expect(key(k)).toBe(asked);
  });
  it("needs Ctrl (or Cmd) and no Alt", () => {
    expect(key("=", { ctrlKey: false })).toBeNull();
    expect(key("=", { ctrlKey: false, metaKey: true })).toBe("in");
    expect(key("0", { altKey: true })).toBeNull();
  });
});

describe("markWidth", () => {
  const shownWidth = window.innerWidth;
  afterEach(() => {
    Object.defineProperty(window, "innerWidth", { configurable: true, value: shownWidth });
  });
  it.each([
    [1024, 100, undefined],
    [800, 100, undefined],
    [800, 110, undefined],
    [800, 125, "compact"],
    [800, 150, "compact"],
    [800, 200, "compact narrow"],
    [600, 100, "compact"],
    [1280, 200, "compact"],
  ])("a window %i px wide at %i %% is %s", (innerWidth, percent, width) => {
    Object.defineProperty(window, "innerWidth", { configurable: true, value: innerWidth });
    applyZoom(percent);
    expect(document.documentElement.dataset.width).toBe(width);
  });
});
