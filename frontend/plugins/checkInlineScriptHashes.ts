import { createHash } from "node:crypto";
import type { Plugin } from "vite";

// The document's Content-Security-Policy admits its inline scripts by hash. Editing such a
// script without updating the hash would leave the page without its early mode switch, so the
// build stops instead.
export function checkInlineScriptHashes(): Plugin {
  return {
    name: "calyra:check-inline-script-hashes",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html) {
        const csp = html.match(/<meta http-equiv="Content-Security-Policy" content="([^"]*)"/)?.[1];
        if (!csp) throw new Error("index.html: no Content-Security-Policy meta tag");
        for (const [, body] of html.matchAll(/<script(?![^>]*\bsrc=)[^>]*>([\s\S]*?)<\/script>/g)) {
          const hash = `'sha256-${createHash("sha256").update(body!).digest("base64")}'`;
          if (!csp.includes(hash)) throw new Error(`index.html: inline script not admitted by the CSP; add ${hash}`);
        }
        return html;
      },
    },
  };
}
