// Local paths named in a message: "~/" or one of the roots /Users/, /home/ and /tmp/, then
// everything up to the next whitespace, punctuation included. No boundary is needed in front,
// so a root inside a longer word matches from the root on. `\s` and `\S` are the whitespace
// class of ECMAScript (Unicode space separators, line and paragraph separators, BOM included).
export const PATH_PATTERN = /(~\/\S+|(?:\/Users\/|\/home\/|\/tmp\/)\S+)/g;

/** The distinct paths named in `text`, in order of first appearance (exact comparison). */
export function extractPaths(text: string): string[] {
  return [...new Set(text.match(PATH_PATTERN) ?? [])];
}
