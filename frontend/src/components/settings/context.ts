import { createContext, useContext } from "react";
import { useStore } from "zustand";
import type { SettingsDialogState, SettingsDialogStore } from "./settingsDialogStore";

export const SettingsDialogContext = createContext<SettingsDialogStore | null>(null);

/** Reads one member of the enclosing settings dialog's state. */
export function useSettingsDialog<T>(selector: (state: SettingsDialogState) => T): T {
  const store = useContext(SettingsDialogContext);
  if (!store) throw new Error("useSettingsDialog outside a settings dialog");
  return useStore(store, selector);
}
