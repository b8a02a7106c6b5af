import { createStore, useStore } from "zustand";

export type Mode = "dark" | "light";

export const MODE_STORAGE_KEY = "calyra-mode";
/** Stored in place of a mode: the page follows the desktop's light or dark preference. */
export const FOLLOW_SYSTEM = "system";

export interface ModeState {
  mode: Mode;
  /** The mode follows the desktop's preference (until a mode is set). */
  followsSystem: boolean;
  setMode: (mode: Mode) => void;
  /** Takes the desktop's mode now and whenever it changes; stored, so the next start does too. */
  followSystem: () => void;
  init: () => void;
  toggle: () => void;
}

const LIGHT_PREFERRED = "(prefers-color-scheme: light)";

// The desktop's preference as the web view reports it; dark where it cannot tell.
function systemQuery(): MediaQueryList | null {
  try {
    return typeof matchMedia === "function" ? matchMedia(LIGHT_PREFERRED) : null;
  } catch {
    return null;
  }
}

const systemMode = (): Mode => (systemQuery()?.matches ? "light" : "dark");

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

function writeStoredMode(mode: Mode | typeof FOLLOW_SYSTEM): void {
  try {
    localStorage.setItem(MODE_STORAGE_KEY, mode);
  } catch {
    // see readStoredMode
  }
}

export const modeStore = createStore<ModeState>()((set, get) => {
  let watched: MediaQueryList | null = null;
  const onSystemChange = () => {
    if (!get().followsSystem) return;
    const mode = systemMode();
    applyToDocument(mode);
    set({ mode });
  };
  const follow = () => {
    if (!watched) {
      watched = systemQuery();
      watched?.addEventListener?.("change", onSystemChange);
    }
    const mode = systemMode();
    applyToDocument(mode);
    set({ mode, followsSystem: true });
  };

  return {
    mode: "dark",
    followsSystem: false,
    setMode: (mode) => {
      writeStoredMode(mode);
      applyToDocument(mode);
      set({ mode, followsSystem: false });
    },
    followSystem: () => {
      writeStoredMode(FOLLOW_SYSTEM);
      follow();
    },
    init: () => {
      const stored = readStoredMode();
      if (stored === FOLLOW_SYSTEM) return follow();
      // Only the exact text "light" means light; anything else, or nothing, is dark.
      const mode: Mode = stored === "light" ? "light" : "dark";
      applyToDocument(mode);
      set({ mode });
    },
    toggle: () => get().setMode(get().mode === "dark" ? "light" : "dark"),
  };
});

export function useModeStore<T>(selector: (state: ModeState) => T): T {
  return useStore(modeStore, selector);
}
