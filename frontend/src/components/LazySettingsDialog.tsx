import type { SettingsDialogProps } from "./SettingsDialog";
import { settingsChunk } from "../lazy/chunks";
import { useLazyModule } from "../lazy/lazyModule";

/** The settings dialog, from a chunk of its own loaded when it is first opened; it then stays. */
export function LazySettingsDialog(props: SettingsDialogProps) {
  const chunk = useLazyModule(settingsChunk, props.open);
  return chunk ? <chunk.SettingsDialog {...props} /> : null;
}
