import { createStore, useStore } from "zustand";

export type Mode = "dark" | "light";

export const MODE_STORAGE_KEY = "calyra-mode";

export interface ModeState {
  mode: Mode;
  setMode: (mode: Mode) => void;
  init: () => void;
  toggle: () => void;
}

/** Puts the mode on the root element: the attribute picks the tokens, the class the dark looks. */
function applyToDocument(mode: Mode): void {
  const root = document.documentElement;
  root.setAttribute("data-mode", mode);
  root.classList.toggle("dark", mode === "dark");
}

// Page storage can be unavailable (a private window, a disabled store); the mode then lives
// only as long as the page.
function readStoredMode(): string | null {
  try {
    return localStorage.getItem(MODE_STORAGE_KEY);
  } catch {
    return null;
  }
}

function writeStoredMode(mode: Mode): void {
  try {
    localStorage.setItem(MODE_STORAGE_KEY, mode);
  } catch {
    // see readStoredMode
  }
}

export const modeStore = createStore<ModeState>()((set, get) => ({
  mode: "dark",
  setMode: (mode) => {
    writeStoredMode(mode);
    applyToDocument(mode);
    set({ mode });
  },
  init: () => {
    // Only the exact text "light" means light; anything else, or nothing, is dark.
    const mode: Mode = readStoredMode() === "light" ? "light" : "dark";
    applyToDocument(mode);
    set({ mode });
  },
  toggle: () => get().setMode(get().mode === "dark" ? "light" : "dark"),
}));

export function useModeStore<T>(selector: (state: ModeState) => T): T {
  return useStore(modeStore, selector);
}
