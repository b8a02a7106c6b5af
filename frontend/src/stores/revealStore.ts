import { createStore, useStore } from "zustand";

/** A message to bring into view in the open conversation and mark for a moment. */
export interface RevealTarget {
  messageId: string;
  /** Tells two requests for the same message apart, so a second choice reveals it again. */
  nonce: number;
}

interface RevealState {
  target: RevealTarget | null;
  reveal: (messageId: string) => void;
  clear: () => void;
}

let nonce = 0;

export const revealStore = createStore<RevealState>()((set) => ({
  target: null,
  reveal: (messageId) => set({ target: { messageId, nonce: ++nonce } }),
  clear: () => set({ target: null }),
}));

export function useRevealStore<T>(selector: (state: RevealState) => T): T {
  return useStore(revealStore, selector);
}
