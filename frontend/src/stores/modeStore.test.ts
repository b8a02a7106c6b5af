import { describe, expect, it } from "vitest";
import { MODE_STORAGE_KEY, modeStore } from "./modeStore";

const root = document.documentElement;
const shown = () => ({ mode: modeStore.getState().mode, attr: root.getAttribute("data-mode"), dark: root.classList.contains("dark") });

describe("modeStore.init", () => {
  it.each([
    { stored: null, mode: "dark" },
    { stored: "light", mode: "light" },
    { stored: "dark", mode: "dark" },
    { stored: "Light", mode: "dark" },
    { stored: "auto", mode: "dark" },
    { stored: "", mode: "dark" },
    { stored: " light", mode: "dark" },
  ])("stored $stored gives $mode, applied to the root without writing storage", ({ stored, mode }) => {
    if (stored !== null) localStorage.setItem(MODE_STORAGE_KEY, stored);
    root.setAttribute("data-mode", mode === "dark" ? "light" : "dark"); // the opposite, to see it replaced
    root.classList.toggle("dark", mode !== "dark");

    modeStore.getState().init();

    expect(shown()).toEqual({ mode, attr: mode, dark: mode === "dark" });
    expect(localStorage.getItem(MODE_STORAGE_KEY)).toBe(stored);
  });
});

describe("modeStore.setMode and toggle", () => {
  it("write the storage key and switch the root's attribute and class both ways", () => {
    modeStore.getState().setMode("light");
    expect(shown()).toEqual({ mode: "light", attr: "light", dark: false });
    expect(localStorage.getItem(MODE_STORAGE_KEY)).toBe("light");

    modeStore.getState().toggle();
    expect(shown()).toEqual({ mode: "dark", attr: "dark", dark: true });
    expect(localStorage.getItem(MODE_STORAGE_KEY)).toBe("dark");

    modeStore.getState().toggle();
    expect(shown()).toEqual({ mode: "light", attr: "light", dark: false });
  });
});

describe("following the desktop", () => {
  it("takes the desktop's mode and its changes, is stored as system, and stops at the next chosen mode", () => {
    const listeners: (() => void)[] = [];
    const query = { matches: true, addEventListener: (_: string, listener: () => void) => listeners.push(listener) };
    const saved = window.matchMedia;
    window.matchMedia = (() => query) as unknown as typeof window.matchMedia;
    try {
      modeStore.getState().followSystem();
      expect(shown()).toEqual({ mode: "light", attr: "light", dark: false });
      expect(localStorage.getItem(MODE_STORAGE_KEY)).toBe("system");
      query.matches = false;
      listeners.forEach((listener) => listener());
      expect(shown()).toEqual({ mode: "dark", attr: "dark", dark: true });

      modeStore.getState().setMode("light");
      query.matches = false;
      listeners.forEach((listener) => listener());
      expect(shown()).toEqual({ mode: "light", attr: "light", dark: false });

      // A start with "system" stored follows the desktop again.
      localStorage.setItem(MODE_STORAGE_KEY, "system");
      modeStore.getState().init();
      expect(shown().mode).toBe("dark");
    } finally {
      window.matchMedia = saved;
    }
  });
});
