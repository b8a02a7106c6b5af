import { lazyModule } from "./lazyModule";

/** The Markdown renderer and the syntax highlighter, loaded when the first answer is shown. */
export const markdownChunk = lazyModule(() => import("../components/Markdown"));

/** The settings dialog, loaded when it is first opened. */
export const settingsChunk = lazyModule(() => import("../components/SettingsDialog"));

/** A project's "⋯" menu, loaded once the project list is drawn. */
export const projectMenuChunk = lazyModule(() => import("../components/ProjectMenu"));
