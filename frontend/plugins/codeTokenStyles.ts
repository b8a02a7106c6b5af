import type { Plugin } from "vite";
import { codeTheme } from "../src/components/markdown/codeTheme.ts";
import { TOKEN_STYLESHEET_ID, tokenStylesheet } from "../src/components/markdown/tokenStyles.ts";

// The code tokens' stylesheet, made from the code theme at every build so that the two cannot
// disagree; it goes into the page's one bundled stylesheet (the policy allows no <style> made at
// run time).
export function codeTokenStyles(): Plugin {
  const resolved = `\0${TOKEN_STYLESHEET_ID}`;
  return {
    name: "calyra:code-token-styles",
    resolveId: (source) => (source === TOKEN_STYLESHEET_ID ? resolved : null),
    load: (id) => (id === resolved ? tokenStylesheet(codeTheme) : null),
  };
}
