import { useEffect } from "react";
import { modeStore } from "../stores/modeStore";

/** Applies the stored mode once when the window is first shown. */
export function useThemeMode(): void {
  useEffect(() => modeStore.getState().init(), []);
}
