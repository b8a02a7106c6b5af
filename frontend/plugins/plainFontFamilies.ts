import type { Plugin } from "vite";

// Fontsource's variable packages name their families "JetBrains Mono Variable" and so on. The
// page and the font settings use the plain names, so the packages' @font-face rules (files and
// unicode ranges untouched) are renamed as they are bundled.
export function plainFontFamilies(): Plugin {
  return {
    name: "calyra:plain-font-families",
    enforce: "pre",
    transform(code, id) {
      if (!/[\\/]@fontsource-variable[\\/][^?]+\.css(\?|$)/.test(id)) return null;
      return { code: code.replace(/font-family: '([^']+) Variable'/g, "font-family: '$1'"), map: null };
    },
  };
}
