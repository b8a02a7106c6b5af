import { lazyModule } from "./lazyModule";

/** The Markdown renderer and the syntax highlighter, loaded when the first answer is shown. */
export const markdownChunk = lazyModule(() => import("../components/Markdown"));

/** The settings dialog, loaded when it is first opened. */
export const settingsChunk = lazyModule(() => import("../components/SettingsDialog"));

/** A project's "⋯" menu, loaded once the project list is drawn. */
export const projectMenuChunk = lazyModule(() => import("../components/ProjectMenu"));

/** The delete confirmation, loaded when it is first asked for. */
export const confirmDialogChunk = lazyModule(() => import("../components/ConfirmDialog"));

/** The search palette, loaded when it is first opened (or soon after start). */
export const searchPaletteChunk = lazyModule(() => import("../components/search/SearchPalette"));

/** The "Keyboard Shortcuts" panel, loaded when it is first opened (or soon after start). */
export const shortcutsChunk = lazyModule(() => import("../components/ShortcutsPanel"));
