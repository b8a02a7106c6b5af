// The document's inline scripts (index.html) put the mode and the zoom in place before the
// first paint, ahead of the page's modules; they must leave the root element as those modules
// would.
import { afterEach, describe, expect, it } from "vitest";
import html from "../../index.html?raw";
import { applyZoom, readStoredZoom, ZOOM_STORAGE_KEY } from "./pageZoom";

const inlineScripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]!);

function rootMarks() {
  const root = document.documentElement;
  return { zoom: root.style.zoom, dataZoom: root.dataset.zoom, width: root.dataset.width };
}

function resetRoot() {
  const root = document.documentElement;
  root.style.zoom = "";
  delete root.dataset.zoom;
  delete root.dataset.width;
}

afterEach(() => {
  localStorage.clear();
  resetRoot();
});

describe("the document's early zoom", () => {
  it.each([
    // stored level, window width
    [null, 1024],
    ["150", 1024],
    ["200", 1200],
    ["67", 400],
    ["50", 1024],
    ["105", 1024], // not a step
    ["1e2", 1024],
    ["", 600],
    ["110", 700],
  ])("stored %j in a %i px window: as applyZoom leaves it", (stored, width) => {
    Object.defineProperty(window, "innerWidth", { value: width, configurable: true });
    if (stored !== null) localStorage.setItem(ZOOM_STORAGE_KEY, stored);
    applyZoom(readStoredZoom());
    const expected = rootMarks();
    resetRoot();
    for (const script of inlineScripts) new Function(script)();
    expect(rootMarks()).toEqual(expected);
  });
});
