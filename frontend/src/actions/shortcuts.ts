import { versionsStore } from "../stores/versionsStore";

/** Opens the "Keyboard Shortcuts" panel (components/ShortcutsPanel.tsx). */
export function openShortcuts(): void {
  versionsStore.setState({ shortcutsOpen: true });
}
