// What the backend could not write to the user's data (a message, a draft of an answer): the
// latest such failure, shown until dismissed or until a later write reports again.
import { createStore, useStore } from "zustand";

export interface StorageNoticeState {
  /** What was not saved and why, as one line; "" when there is nothing to say. */
  text: string;
  report: (what: string, cause: unknown) => void;
  dismiss: () => void;
}

/** The cause as the backend worded it: bridge errors arrive as strings. */
export function causeText(cause: unknown): string {
  return cause instanceof Error ? cause.message : String(cause);
}

export const storageNoticeStore = createStore<StorageNoticeState>()((set) => ({
  text: "",
  report: (what, cause) => set({ text: `${what}: ${causeText(cause)}` }),
  dismiss: () => set({ text: "" }),
}));

export function useStorageNotice<T>(selector: (state: StorageNoticeState) => T): T {
  return useStore(storageNoticeStore, selector);
}
