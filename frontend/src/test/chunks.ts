import { beforeAll } from "vitest";
import { confirmDialogChunk, markdownChunk, projectMenuChunk, searchPaletteChunk, settingsChunk, shortcutsChunk } from "../lazy/chunks";

/**
 * Loads the lazily loaded chunks before a file's tests, so that its views draw them at once
 * (the loading itself is tested on its own). Their first import can take a while on a busy
 * machine: the highlighter brings every language.
 */
export function loadLazyChunksFirst(): void {
  beforeAll(
    () =>
      Promise.all(
        [markdownChunk, settingsChunk, projectMenuChunk, confirmDialogChunk, searchPaletteChunk, shortcutsChunk].map((chunk) =>
          chunk.load(),
        ),
      ),
    120_000,
  );
}
