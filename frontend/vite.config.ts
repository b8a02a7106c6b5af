/// <reference types="vitest/config" />
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { plainFontFamilies } from "./plugins/plainFontFamilies.ts";
import { checkInlineScriptHashes } from "./plugins/checkInlineScriptHashes.ts";
import { codeTokenStyles } from "./plugins/codeTokenStyles.ts";

// The Markdown worker (components/markdown/parseAhead.worker.ts) has no document: named
// character references are decoded there by the package's own build for workers, from its table.
const workerEntities = {
  name: "worker-entities",
  enforce: "pre" as const,
  resolveId: (source: string) =>
    source === "decode-named-character-reference"
      ? fileURLToPath(new URL("./node_modules/decode-named-character-reference/index.js", import.meta.url))
      : null,
};

// The two smallest font subsets travel inside the stylesheet; every other asset stays a file.
const INLINED_ASSETS = ["jetbrains-mono-cyrillic-ext-wght-normal.woff2", "source-code-pro-greek-ext-wght-normal.woff2"];

export default defineConfig({
  base: "./", // relative addresses: the same build works from the desktop scheme and the dev host
  plugins: [plainFontFamilies(), codeTokenStyles(), react(), tailwindcss(), checkInlineScriptHashes()],
  worker: { plugins: () => [workerEntities] },
  build: {
    outDir: "dist",
    assetsDir: "assets",
    emptyOutDir: true,
    cssCodeSplit: false, // one stylesheet
    modulePreload: { polyfill: false }, // the lazily loaded chunks need no preload polyfill
    sourcemap: false,
    chunkSizeWarningLimit: 2048,
    // Must answer false (not undefined) for the rest, or Vite's 4 KiB default applies to them.
    assetsInlineLimit: (file) => INLINED_ASSETS.includes(file.split("/").pop() ?? ""),
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test/setup.ts"],
    // jsdom view tests run several seconds each on a busy two-core machine; the limit only
    // catches a hang.
    testTimeout: 30_000,
  },
});
