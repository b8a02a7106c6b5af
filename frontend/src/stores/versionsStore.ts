import { createStore, useStore } from "zustand";
import type { ProjectSettings } from "../api/versions";

/** What the open project shows besides its messages: versions, the message being edited, settings. */
export interface VersionsState {
  /** The versions of each shown message that has more than one, by message id. */
  versions: Record<string, string[]>;
  /** The user message being edited in place, if any. */
  editingId: string | null;
  /** The open project's instructions and pinned paths, once loaded. */
  settings: ProjectSettings | null;
  /** The Keyboard Shortcuts panel. */
  shortcutsOpen: boolean;
}

export const versionsStore = createStore<VersionsState>()(() => ({
  versions: {},
  editingId: null,
  settings: null,
  shortcutsOpen: false,
}));

export function useVersionsStore<T>(selector: (state: VersionsState) => T): T {
  return useStore(versionsStore, selector);
}
