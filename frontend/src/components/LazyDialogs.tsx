// Dialogs from chunks of their own (lazy/chunks.ts): each draws nothing until it is first
// opened, then loads, opens, and stays.
import type { ConfirmDialogProps } from "./ConfirmDialog";
import type { SearchPaletteProps } from "./search/SearchPalette";
import { confirmDialogChunk, searchPaletteChunk, shortcutsChunk } from "../lazy/chunks";
import { useLazyModule } from "../lazy/lazyModule";
import { useVersionsStore } from "../stores/versionsStore";

export function LazyConfirmDialog(props: ConfirmDialogProps) {
  const chunk = useLazyModule(confirmDialogChunk, props.open);
  return chunk ? <chunk.ConfirmDialog {...props} /> : null;
}

export function LazySearchPalette(props: SearchPaletteProps) {
  const chunk = useLazyModule(searchPaletteChunk, props.open);
  return chunk ? <chunk.SearchPalette {...props} /> : null;
}

export function LazyShortcutsPanel() {
  const open = useVersionsStore((s) => s.shortcutsOpen);
  const chunk = useLazyModule(shortcutsChunk, open);
  return chunk ? <chunk.ShortcutsPanel /> : null;
}
